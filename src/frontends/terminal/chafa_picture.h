// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>

#include "terminal/picture.h"

namespace moonform::terminal {

// libchafa's symbol matcher: each cell gets the block, border or dot symbol
// and the two colours that best fit its 8 x 8 pixels. Measured against the
// symbol renderer in bench/terminal_bench.cpp; the program doesn't use it.
std::unique_ptr<PictureRenderer> MakeChafaRenderer();

}  // namespace moonform::terminal
