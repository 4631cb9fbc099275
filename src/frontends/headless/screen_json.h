// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/text_screen.h"

namespace moonform::headless {

// The text screen as JSON, for `--screen-out`:
//   {"columns": 80, "rows": 25,
//    "text": [one string per row, `columns` characters, code page 437 shown
//             as Unicode],
//    "fg": [one string per row, each cell's foreground colour as one hex
//           digit 0..f],
//    "cursor": {"x": column, "y": row, "visible": true or false}}
// Keys in that order, two-space indent, UTF-8, ending with a line end.
std::string ScreenJson(const platform::TextScreen& screen);

// Writes `ScreenJson(screen)` to the file at `path` whole (`WriteFileWhole`),
// replacing a regular file of that name. False, with the reason in `*error`,
// when the file cannot be written; nothing partial is left then.
bool WriteScreenJson(const platform::TextScreen& screen, const std::string& path,
                     std::string* error);

}  // namespace moonform::headless
