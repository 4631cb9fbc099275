// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Child processes for tests and benchmarks that drive other programs: the
// built moonform, X clients, an X server of their own.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"

namespace moonform::testing {

// This process's environment without the variables that would point a child
// at the user's display, sanitizer settings or state (DISPLAY,
// WAYLAND_DISPLAY, SDL_VIDEODRIVER, XDG_RUNTIME_DIR, ASAN_OPTIONS,
// XDG_STATE_HOME), plus `extra`. XDG_STATE_HOME, unless `extra` gives one,
// is a folder of this test process's own, so no run reads or fills the
// user's outbox.
std::vector<std::string> Environment(const std::vector<std::string>& extra);

// In a child after fork(): every signal back to its default action and none
// blocked, as a shell or a desktop starts a program, whatever the test
// runner itself was started with (a runner started in the background has
// SIGINT ignored, and the program keeps a signal that is ignored at start).
// Async-signal-safe.
void DefaultSignalsInChild() noexcept;

// A child process; its standard output and error go to files (or are
// discarded), its standard input is /dev/null. `keep_fd` stays open in the
// child.
struct Child {
  pid_t pid = -1;
  std::optional<int> status;

  static Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     const std::string& cwd = "", const std::string& out = "",
                     const std::string& err = "", int keep_fd = -1);

  // The exit code (128 + n after signal n) once the child has ended within
  // `timeout`; nothing if it is still running.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  // SIGTERM, then SIGKILL after 5 s; waits for the end.
  void Stop();
};

// Runs a command to its end (at most 30 s); returns its exit code and, when
// asked, its standard output (kept in `dir`).
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& dir, std::string* out = nullptr);

// A command whose standard output is read while it runs (a decoder's
// frames, one at a time); its standard error goes to the test's own, so its
// complaints show beside a failure. Ended with the object: its output closed
// (a writer still going gets SIGPIPE), then SIGTERM if it has not ended
// within 5 s.
class CommandStream {
 public:
  CommandStream(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  ~CommandStream();
  CommandStream(const CommandStream&) = delete;
  CommandStream& operator=(const CommandStream&) = delete;

  // Reads exactly `size` bytes into `data`; false when the output ends (or
  // the command could not start) first.
  bool Read(void* data, std::size_t size);

 private:
  Child child_;
  int out_ = -1;
};

// What finds the show's window: its title starts "moonform".
inline const std::vector<std::string> kShowWindow = {"--name", "^moonform( - |$)"};

// The first visible window `xdotool search` finds by `match` (`kShowWindow`,
// or {"--pid", N}), asked every 100 ms for up to `timeout`; "" if none came
// by then or as soon as `gone` (may be empty) says the program has ended.
std::string FindWindow(const std::vector<std::string>& match, const std::vector<std::string>& env,
                       const std::filesystem::path& dir, std::chrono::milliseconds timeout,
                       const std::function<bool()>& gone = nullptr);

// A virtual X server of the caller's own, on a display number it picks
// itself, with one screen of `screen` ("1280x1024x24"); its log goes to
// `log`. Stopped with the object.
class Xvfb {
 public:
  // The screen the window and terminal tests run on.
  static constexpr const char* kScreen = "1280x1024x24";

  Xvfb(const std::string& screen, const std::filesystem::path& log);
  ~Xvfb() { server_.Stop(); }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or "" when the server did not start.
  const std::string& display() const { return display_; }
  // The environment of a program on this server (`Environment` with DISPLAY
  // and `extra`). Leak checking is off in it under the sanitizers: the X and
  // OpenGL libraries a window loads leak a few bytes and are unloaded before
  // the check, so their leaks can't be told apart or suppressed by name; the
  // program's own code is leak-checked by every other test.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> all = {"DISPLAY=" + display_, "ASAN_OPTIONS=detect_leaks=0"};
    all.insert(all.end(), extra.begin(), extra.end());
    return Environment(all);
  }
  // The server's process, for measuring it.
  pid_t pid() const { return server_.pid; }

 private:
  Child server_;
  std::string display_;
};

}  // namespace moonform::testing
