// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "form/form.h"

namespace moonform {

// The built-in form as `moonform --print-form` writes it, read back with the
// form file reader (once, on first use).
const Form& GoldenForm();

}  // namespace moonform
