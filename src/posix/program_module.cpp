// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/program_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <vector>

namespace moonform::posix {
namespace {

// Loads a shared object from beside the running executable, or from a configured folder relative
// to it, and hands back one symbol. The executable's directory comes from the /proc/self/exe link
// and is prefixed to each candidate path. Candidates are tried in order, and a failure moves on to
// the next.
std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  std::string dir(path.data(), static_cast<std::size_t>(n));
  // Keeps the trailing slash, so callers append a name directly: "/opt/bin/app" gives "/opt/bin/".
  return dir.substr(0, dir.rfind('/') + 1);
}

}  // namespace

void* OpenProgramModule(const std::string& file_name, const char* symbol, std::string* why) {
  const std::string program = ProgramDirectory();
  std::vector<std::string> candidates = {program + file_name};
#ifdef MOONFORM_MODULE_DIR_FROM_PROGRAM
  candidates.push_back(program + MOONFORM_MODULE_DIR_FROM_PROGRAM + "/" + file_name);
#endif
  std::string problem;
  for (const std::string& path : candidates) {
    // A missing candidate leaves `problem` alone, so an earlier load error survives and an empty
    // `problem` later means that no candidate was found.
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      problem = e ? e : file_name + " cannot be loaded";
      continue;
    }
    // Never closed: what the module made may still be in use (a video being
    // finished on another thread) until the process ends.
    if (void* entry = ::dlsym(handle, symbol)) return entry;
    problem = file_name + " has no " + symbol;
  }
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
