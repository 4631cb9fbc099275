// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::posix {

// Opens one of the program's own modules (`moonform-video.so`,
// `moonform-window.so`): the shared objects it loads only when a run needs
// what they link. Looked for beside the program (the build tree), then in the
// install's folder for them, relative to the program
// (MOONFORM_MODULE_DIR_FROM_PROGRAM). Returns `symbol` of the first one that
// loads and has it, or null with `why` saying in a few words why not. A
// module stays loaded until the process ends.
void* OpenProgramModule(const std::string& file_name, const char* symbol, std::string* why);

}  // namespace moonform::posix
