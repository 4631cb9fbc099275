// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

namespace moonform::posix {
namespace {

// Loads a module from beside the running program, or from the build's module directory when one is
// defined, and hands out its entry only if version and size both equal the caller's. Candidates
// are tried in order; one that is present but unusable leaves its reason and the search goes on,
// so a failure reports the last reason.
std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  std::string dir(path.data(), static_cast<std::size_t>(n));
  // Keeps the final slash, so a file name can be appended directly: /opt/x/prog gives /opt/x/.
  return dir.substr(0, dir.rfind('/') + 1);
}

}  // namespace

const ModuleEntryHead* OpenProgramModule(const std::string& file_name, const char* symbol,
                                         std::uint32_t abi_version, std::size_t entry_size,
                                         std::string* why) {
  const std::string program = ProgramDirectory();
  std::vector<std::string> candidates = {program + file_name};
#ifdef MOONFORM_MODULE_DIR_FROM_PROGRAM
  candidates.push_back(program + MOONFORM_MODULE_DIR_FROM_PROGRAM + "/" + file_name);
#endif
  std::string problem;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    // RTLD_NOW resolves the module's functions here, so a missing one fails the load and not a
    // later call.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      problem = e ? e : file_name + " cannot be loaded";
      continue;
    }
    // Never closed: what the module made may still be in use (a video being
    // finished on another thread) until the process ends.
    const auto* entry = static_cast<const ModuleEntryHead*>(::dlsym(handle, symbol));
    if (entry == nullptr) {
      problem = file_name + " has no " + symbol;
    } else if (entry->abi_version != abi_version) {
      problem = path + " is of entry version " + std::to_string(entry->abi_version) +
                ", the program needs " + std::to_string(abi_version);
    } else if (entry->size != entry_size) {
      problem = path + "'s entry is " + std::to_string(entry->size) + " bytes, the program's " +
                std::to_string(entry_size);
    } else {
      return entry;
    }
  }
  // Still empty only when no candidate existed, since each one found but not usable has set a
  // reason.
  if (problem.empty()) {
    problem = "no " + file_name + " beside the program";
#ifdef MOONFORM_MODULE_DIR_FROM_PROGRAM
    problem += " or in " + program + MOONFORM_MODULE_DIR_FROM_PROGRAM;
#endif
  }
  if (why) *why = problem;
  return nullptr;
}

}  // namespace moonform::posix
