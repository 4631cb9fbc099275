// SPDX-License-Identifier: GPL-2.0-or-later
#include "window_loader.h"

#include <sys/stat.h>

#include <cstdlib>

#include "posix/program_module.h"

namespace moonform::frontends {
namespace {

// Loads the window module on first request and keeps the result, entry or reason, for later
// callers. Whether a window system is there is told apart from that, by environment variables and
// a socket file, without loading the module.
struct Loaded {
  const window::WindowEntry* entry = nullptr;
  std::string why;
};

Loaded Load() {
  std::string why;
  const auto* entry = posix::OpenModuleEntry<window::WindowEntry>(window::kWindowModuleName,
                                                                  window::kWindowEntryName, &why);
  if (!entry) return {nullptr, why};
  if (!window::Matches(*entry)) {
    return {nullptr, std::string(window::kWindowModuleName) + " is of another build (" +
                         entry->version + ") than the program (" + cli::kVersion + ")"};
  }
  return {entry, ""};
}

// The variable's value; empty when it isn't set.
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

const window::WindowEntry* WindowModule(std::string* why) {
  // Runs `Load` once per process; a failure is kept too, so later calls get the same reason
  // without another try.
  static const Loaded loaded = Load();
  if (!loaded.entry && why) *why = loaded.why;
  return loaded.entry;
}

bool WindowSystemNamed() {
  // SDL_VIDEODRIVER counts even when set to nothing, DISPLAY only when it holds something.
  if (std::getenv("SDL_VIDEODRIVER") != nullptr || !Variable("DISPLAY").empty()) return true;
  const std::string runtime = Variable("XDG_RUNTIME_DIR");
  if (runtime.empty()) return false;  // the window never tries Wayland then
  std::string name = Variable("WAYLAND_DISPLAY");
  if (name.empty()) name = "wayland-0";
  // /run/user/1000 and wayland-0 give /run/user/1000/wayland-0; an absolute name is taken as it
  // stands.
  const std::string socket = name.front() == '/' ? name : runtime + "/" + name;
  struct stat st {};
  return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace moonform::frontends
