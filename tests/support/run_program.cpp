// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "support/files.h"
#include "support/process.h"

// Makes temporary folders and runs the built program with its output caught in files there.
// `RunMoonform` spawns it and blocks until it ends; `RunningMoonform` forks and returns at once,
// leaving the end to `Wait` or to the destructor. Both read the files back only after the process
// has ended. Using files and not pipes lets the program write any amount while nobody reads.
extern char** environ;

namespace moonform::testing {
namespace {

const auto& Slurp = ReadFile;

}  // namespace

TempDir::TempDir(const std::string& what) {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto p = base / ("moonform-" + what + "-" + std::to_string(rd()));
    // Returns false when the name is taken, and the loop tries another number; other errors throw.
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  // Ends the test run rather than going on with an empty `path_`.
  std::abort();
}

TempDir::~TempDir() {
  if (keep_) return;
  // The error code keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
  const auto p = path_ / name;
  // The temporary stream closes at the end of this statement, so the text is in the file before
  // the path is returned.
  std::ofstream(p, std::ios::binary) << text;
  return p.string();
}

ProgramResult RunMoonform(const std::vector<std::string>& args, const std::string& cwd) {
  TempDir io;
  const std::string out_path = io / "stdout";
  const std::string err_path = io / "stderr";

  std::vector<std::string> argv_strings = {MOONFORM_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  // These pointers lead into `argv_strings`, which must not change from here on.
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Actions run in the order they were added, so the folder changes after the output files are
  // open.
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  // Every signal at its default and none blocked, as a shell starts it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Without these flags the two signal sets above would be ignored.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  ProgramResult result;
  pid_t pid = 0;
  // The program gets this process's environment unfiltered, unlike one from `Environment`. If the
  // spawn fails, `exit_code` stays -1.
  if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A crash by SIGSEGV (11) gives 139.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  result.out = Slurp(out_path);
  result.err = Slurp(err_path);
  return result;
}

RunningMoonform::RunningMoonform(const std::vector<std::string>& args, const std::string& cwd,
                                 void (*in_child)(), const std::vector<std::string>& wrapper) {
  const std::string out_path = io_dir_ / "stdout";
  const std::string err_path = io_dir_ / "stderr";
  // A wrapper {"strace", "-f"} makes the line strace -f, moonform's path, `args`. `pid_` is then
  // the wrapper's process.
  std::vector<std::string> argv_strings = wrapper;
  argv_strings.push_back(MOONFORM_BINARY);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The argument array is built before the fork, as allocating memory in the child is not
  // async-signal-safe.
  pid_ = ::fork();
  if (pid_ == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(127);
    // Comes before `in_child`, so signal settings made there are kept.
    DefaultSignalsInChild();
    if (in_child) in_child();
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

RunningMoonform::~RunningMoonform() {
  // False when the fork failed or `Wait` has already reaped the process. `io_dir_` is removed
  // after this body, once the process is gone.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

ProgramResult RunningMoonform::Wait() {
  ProgramResult result;
  int status = 0;
  if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) {
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Keeps the destructor from killing a process that has since been given the same pid. A second
  // call reads the output again but returns exit code -1.
  pid_ = -1;
  result.out = Slurp(io_dir_ / "stdout");
  result.err = Slurp(io_dir_ / "stderr");
  return result;
}

}  // namespace moonform::testing
