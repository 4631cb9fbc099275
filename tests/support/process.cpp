// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/files.h"
#include "support/run_program.h"

// Starts programs with fork and exec, waits for them within a time limit and collects their
// output. `Spawn` does the work in the child for both `Child` and `CommandStream`; it reports a
// failed start only through the exit code. `Child::Wait` polls and remembers the status, and the
// other waits and stops go through it. `RunCommand` builds on `Child`, and `FindWindow` repeats
// `RunCommand` until a window shows. `Xvfb` starts a server the same way and learns its display
// number through a pipe.
extern char** environ;

namespace moonform::testing {

using Clock = std::chrono::steady_clock;

namespace {

// Where the programs a test starts keep their state (the outbox of
// applications that wait to be sent): a folder of this test process's own,
// removed at its end, never the user's.
const std::string& TestStateHome() {
  // Made at the first call and removed when this process exits normally. Children leave through
  // exec or _exit, which run no static destructors, so they never remove it.
  static const TempDir folder("state");
  static const std::string path = folder.path().string();
  return path;
}

}  // namespace

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool drop = false;
    // Each name includes its "=" and must match at the start of the entry, so DISPLAY= does not
    // drop a variable such as DISPLAY_MODE.
    for (const char* name : {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "XDG_RUNTIME_DIR=",
                             "ASAN_OPTIONS=", "XDG_STATE_HOME="}) {
      if (entry.rfind(name, 0) == 0) drop = true;
    }
    if (!drop) env.push_back(entry);
  }
  // Looked up first so the variable isn't listed twice: getenv returns the first match, and the
  // default would hide the caller's value.
  const bool own_state = std::any_of(extra.begin(), extra.end(), [](const std::string& e) {
    return e.rfind("XDG_STATE_HOME=", 0) == 0;
  });
  if (!own_state) env.push_back("XDG_STATE_HOME=" + TestStateHome());
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

void DefaultSignalsInChild() noexcept {
  for (int sig = 1; sig < NSIG; ++sig) {
    // The system lets nobody change the action of these two.
    if (sig != SIGKILL && sig != SIGSTOP) ::signal(sig, SIG_DFL);
  }
  // The signal mask, like an ignored signal, survives exec, so it has to be cleared as well.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

namespace {

// Starts `argv` with its standard input /dev/null and its output and error
// into the files named (discarded when ""), or, when `out_fd` or `err_fd`
// is given, into those descriptors.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& cwd, const std::string& out, const std::string& err, int keep_fd,
            int out_fd = -1, int err_fd = -1) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Done before exec because ignored signals stay ignored in the new program.
    DefaultSignalsInChild();
    // 126 marks a folder that can't be entered, 127 below a program that can't be run. The folder
    // changes before the files are opened, so relative `out` and `err` names are taken from `cwd`.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) _exit(126);
    const int in = ::open("/dev/null", O_RDONLY);
    const int o = out_fd >= 0 ? out_fd
                              : ::open(out.empty() ? "/dev/null" : out.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = err_fd >= 0 ? err_fd
                              : ::open(err.empty() ? "/dev/null" : err.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(in, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // Clears close-on-exec so this descriptor stays open in the program. The child has its own
    // descriptor flags, so the parent's copy keeps the mark.
    if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
    // exec wants null-terminated arrays of non-const pointers. They point into `argv` and `env`,
    // which outlive the call.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    ::execvpe(args[0], args.data(), envp.data());
    // Reached only when exec failed. _exit skips the exit handlers and buffered output copied from
    // the parent, which exit would run and write a second time.
    _exit(127);
  }
  return pid;
}

}  // namespace

Child Child::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   const std::string& cwd, const std::string& out, const std::string& err,
                   int keep_fd) {
  Child child;
  child.pid = Spawn(argv, env, cwd, out, err, keep_fd);
  return child;
}

std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  // A child can be reaped only once, so the status is kept and later calls return it at once.
  while (!status) {
    int s = 0;
    const pid_t r = ::waitpid(pid, &s, WNOHANG);
    if (r == pid) {
      // SIGTERM is 15, so a child it ended gives 143. The deadline is looked at only after
      // waitpid, so a timeout of 0 still notices a child that has ended.
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
    } else if (Clock::now() >= end) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return status;
}

void Child::Stop() {
  // Once the child is reaped its pid may belong to another process, so nothing is sent after
  // `status` is set.
  if (pid > 0 && !status) {
    ::kill(pid, SIGTERM);
    if (!Wait(std::chrono::seconds(5))) {
      ::kill(pid, SIGKILL);
      Wait(std::chrono::seconds(5));
    }
  }
}

// Standard error is discarded. Each call overwrites command.out in `dir`, so two commands must not
// share a folder at the same time. A command stopped at the limit returns -1.
int RunCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& dir, std::string* out) {
  const std::filesystem::path out_file = dir / "command.out";
  Child child = Child::Start(argv, env, "", out_file.string());
  const std::optional<int> code = child.Wait(std::chrono::seconds(30));
  if (!code) child.Stop();
  if (out) *out = ReadFile(out_file);
  return code.value_or(-1);
}

CommandStream::CommandStream(const std::vector<std::string>& argv,
                             const std::vector<std::string>& env) {
  int fds[2];
  // Close-on-exec keeps the spare pipe ends out of the program; the copy dup2 makes as its output
  // stays open. If the pipe fails, `out_` stays -1 and `Read` returns false.
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  // The parent must close its write end right after this, or `Read` would never see the end of the
  // output.
  child_.pid = Spawn(argv, env, "", "", "", -1, fds[1], STDERR_FILENO);
  ::close(fds[1]);
  out_ = fds[0];
}

CommandStream::~CommandStream() {
  // Closed before the wait: a writer blocked on a full pipe would otherwise not end by itself.
  if (out_ >= 0) ::close(out_);
  if (child_.pid > 0 && !child_.Wait(std::chrono::seconds(5))) child_.Stop();
}

bool CommandStream::Read(void* data, std::size_t size) {
  auto* at = static_cast<char*>(data);
  while (out_ >= 0 && size > 0) {
    // A pipe may hand over less than asked: for 10 bytes, reads of 4 and 6 move `at` along and
    // bring `size` to 0.
    const ssize_t n = ::read(out_, at, size);
    if (n < 0 && errno == EINTR) continue;
    // On an early end `data` may already be partly filled.
    if (n <= 0) return false;
    at += n;
    size -= static_cast<std::size_t>(n);
  }
  return out_ >= 0;
}

std::string FindWindow(const std::vector<std::string>& match, const std::vector<std::string>& env,
                       const std::filesystem::path& dir, std::chrono::milliseconds timeout,
                       const std::function<bool()>& gone) {
  std::vector<std::string> argv = {"xdotool", "search", "--onlyvisible"};
  argv.insert(argv.end(), match.begin(), match.end());
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::string out;
    // xdotool prints one window id per line; only the first is returned.
    if (RunCommand(argv, env, dir, &out) == 0 && !out.empty()) return out.substr(0, out.find('\n'));
    // Asked after a search, so a window is still reported if the program ended meanwhile.
    if (gone && gone()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return "";
}

Xvfb::Xvfb(const std::string& screen, const std::filesystem::path& log) {
  // Xvfb picks a free display and names it on a pipe. -noreset: by default
  // an X server resets when its last client goes, closing and reopening its
  // sockets, and a client that connects in that moment is refused (a test
  // that starts the program again right after ending it, with nothing else
  // connected, then sees "no display" now and then).
  int fds[2];
  if (::pipe(fds) != 0) return;
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
  // The server is told the number of the pipe's write end, and the same descriptor goes in as
  // `keep_fd` so that it is open there.
  server_ = Child::Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                          "-nolisten", "tcp", "-noreset"},
                         Environment({}), "", "", log.string(), fds[1]);
  ::close(fds[1]);
  std::string number;
  // The wait is up to 10 s for each byte. With the parent's write end closed, a server that dies
  // early ends the read instead of using up the wait.
  pollfd p{fds[0], POLLIN, 0};
  char ch = 0;
  while (::poll(&p, 1, 10000) > 0 && ::read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
  ::close(fds[0]);
  // "99" and a newline on the pipe give ":99"; no digits leave `display_` empty.
  if (!number.empty()) display_ = ":" + number;
}

}  // namespace moonform::testing
