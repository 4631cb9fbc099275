// SPDX-License-Identifier: GPL-2.0-or-later
// The SSH door: the terminal front-end for one caller, in a folder of the
// caller's own that a waiting parent removes whatever ends the show.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "posix/private_folder.h"
#include "posix/signal_cleanup.h"
#include "runner/exit_codes.h"
#include "terminal/terminal_frontend.h"

namespace moonform::terminal {
namespace {

// `path` made absolute against the folder the door started in, which the
// caller's run leaves for its own.
std::string AgainstStart(const std::string& start, const std::string& path) {
  if (path.empty() || path.front() == '/') return path;
  return start + "/" + path;
}

// The child's run: in the private folder, the form's path kept to the file
// the account named.
int PlayIn(const std::string& folder, const cli::CommandLine& cmd) {
  char start[4096];
  if (getcwd(start, sizeof start) == nullptr) {
    std::cerr << "moonform: --door can't tell its own folder: " << std::strerror(errno) << "\n";
    return runner::kExitUnavailable;
  }
  cli::CommandLine in_folder = cmd;
  in_folder.form_file = AgainstStart(start, cmd.form_file);
  if (chdir(folder.c_str()) != 0) {
    std::cerr << "moonform: --door can't enter its folder: " << std::strerror(errno) << "\n";
    return runner::kExitUnavailable;
  }
  // A caller who hangs up ends the show as a terminal that has gone away
  // does, not by the signal: the run then still sends what it saved.
  signal(SIGHUP, SIG_IGN);
  return RunTerminal(in_folder);
}

}  // namespace

int RunDoor(const cli::CommandLine& cmd) {
  posix::PrivateFolder folder;
  if (folder.path().empty()) {
    std::cerr << "moonform: --door " << folder.error() << "\n";
    return runner::kExitUnavailable;
  }
  std::cout << std::flush;
  std::cerr << std::flush;
  // A hang-up or a kill ends the show in the child; this process stays to
  // clear up after it, with the ending signals held back from before the
  // child exists until then.
  const sigset_t ending = posix::SignalCleanup::EndingSet();
  sigset_t found;
  sigprocmask(SIG_BLOCK, &ending, &found);
  const pid_t child = fork();
  if (child < 0) {
    sigprocmask(SIG_SETMASK, &found, nullptr);
    std::cerr << "moonform: --door can't start the show: " << std::strerror(errno) << "\n";
    return runner::kExitUnavailable;
  }
  if (child == 0) {
    sigprocmask(SIG_SETMASK, &found, nullptr);
    return PlayIn(folder.path(), cmd);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!folder.Remove()) {
    std::cerr << "moonform: --door could not remove " << folder.path() << "\n";
  }
  if (WIFSIGNALED(status)) return runner::kExitSignalBase + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : runner::kExitUnavailable;
}

}  // namespace moonform::terminal
