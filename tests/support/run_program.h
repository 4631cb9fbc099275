// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Helpers for tests that run the built program.

#include <filesystem>
#include <string>
#include <vector>

namespace moonform::testing {

struct ProgramResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs the built moonform with `args` (no shell), standard input from
// /dev/null, in `cwd` if given, and waits for it.
ProgramResult RunMoonform(const std::vector<std::string>& args, const std::string& cwd = "");

// A fresh directory under the system's temporary directory (TMPDIR), named
// "moonform-<what>-<random>", removed with the object unless kept.
class TempDir {
 public:
  explicit TempDir(const std::string& what = "test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  // Writes a text file inside the directory and returns its path.
  std::string Write(const std::string& name, const std::string& text) const;
  // Leaves the directory behind, for a look after a failure.
  void Keep() { keep_ = true; }

 private:
  std::filesystem::path path_;
  bool keep_ = false;
};

// A run of the built moonform that goes on while the test acts on it (sends
// it a signal, say): started like `RunMoonform`, after `in_child` has run in
// the child process just before the program starts (to set a resource limit;
// only async-signal-safe calls). `wrapper`, if given, is a program line that
// runs moonform (strace and its options, say; looked up on PATH), whose last
// word is followed by moonform's path and `args`. A run still going when the
// object is destroyed is killed.
class RunningMoonform {
 public:
  explicit RunningMoonform(const std::vector<std::string>& args, const std::string& cwd = "",
                           void (*in_child)() = nullptr,
                           const std::vector<std::string>& wrapper = {});
  ~RunningMoonform();
  RunningMoonform(const RunningMoonform&) = delete;
  RunningMoonform& operator=(const RunningMoonform&) = delete;

  int pid() const { return pid_; }
  // Waits for the end; the exit code is 128 + n after signal n.
  ProgramResult Wait();

 private:
  int pid_ = -1;
  TempDir io_dir_;  // its standard output and error
};

}  // namespace moonform::testing
