// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::testing {

// Asks window `id` (a decimal X window id) on X display `display` to close,
// as a window manager does when its close button is pressed: a
// WM_DELETE_WINDOW message. Kept apart from the tests, as Xlib's macros
// clash with GoogleTest's names.
bool AskWindowToClose(const std::string& display, const std::string& id);

}  // namespace moonform::testing
