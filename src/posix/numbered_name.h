// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string>

namespace moonform::posix {

// The numbers the files saved on the user's keys take (the window's
// screenshots, its Ctrl+F12 videos): DIR/moonform-0001 to DIR/moonform-9999,
// each with its ending.
inline constexpr int kMaxNumberedName = 9999;

// Finds the first free number and takes it. `claim(stem)` is handed
// "DIR/moonform-NNNN" for NNNN from 0001 on and takes the name itself, in a
// way that fails for a name already there (an exclusive create, a rename
// that replaces nothing), so two programs saving at once never share one:
// it returns 0 once it has taken the name, EEXIST when the name is taken
// (the next number is tried), or another error number, which ends the
// search. Returns `claim`'s last answer: 0 with the stem in `stem`, EEXIST
// when every number is taken, or the error.
int ClaimNumberedName(const std::string& dir, const std::function<int(const std::string&)>& claim,
                      std::string* stem);

}  // namespace moonform::posix
