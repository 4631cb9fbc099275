// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace moonform::posix {

// What every module's entry begins with. A module exports one entry, a
// constant struct of C functions named `symbol`, whose first member is this
// head: the version of the entry's layout and the size the module built it
// at. The program checks both before it calls anything in the entry.
extern "C" struct ModuleEntryHead {
  std::uint32_t abi_version;
  std::uint32_t size;
};

// A module's functions report what failed into a buffer of the caller's
// (`kModuleErrorBytes` long; a C string, cut short if need be), so that no
// object of the C++ library crosses between the program and its modules.
inline constexpr std::size_t kModuleErrorBytes = 512;
inline void PutModuleError(std::string_view what, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  const std::size_t n = what.size() < size ? what.size() : size - 1;
  what.copy(buffer, n);
  buffer[n] = '\0';
}

// Opens one of the program's own modules (`moonform-video.so`,
// `moonform-window.so`): the shared objects it loads only when a run needs
// what they link. Looked for beside the program (the build tree), then in the
// install's folder for them, relative to the program
// (MOONFORM_MODULE_DIR_FROM_PROGRAM). Returns the entry `symbol` of the first
// one that loads and has it, when its head says `abi_version` and
// `entry_size`; otherwise null with `why` saying in one line why not (a
// module of another entry version or size is refused, never called). A
// module stays loaded until the process ends.
const ModuleEntryHead* OpenProgramModule(const std::string& file_name, const char* symbol,
                                         std::uint32_t abi_version, std::size_t entry_size,
                                         std::string* why);

// The same for an entry struct `Entry` (standard layout, its head first,
// its version `Entry::kAbiVersion`).
template <typename Entry>
const Entry* OpenModuleEntry(const std::string& file_name, const char* symbol, std::string* why) {
  static_assert(offsetof(Entry, head) == 0, "the entry's head comes first");
  return reinterpret_cast<const Entry*>(
      OpenProgramModule(file_name, symbol, Entry::kAbiVersion, sizeof(Entry), why));
}

}  // namespace moonform::posix
