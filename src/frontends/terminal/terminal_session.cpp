// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "posix/signal_cleanup.h"

namespace moonform::terminal {
namespace {

// The title saved on the terminal's title stack (the show may put its hint
// there), alternate screen, hidden cursor, colours reset, screen cleared,
// bracketed paste on.
constexpr char kEnter[] = "\x1b[22;0t\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J\x1b[?2004h";
// Back to the main screen. CAN first: it ends an escape sequence that a
// picture cut short may have left open; then the end of a synchronised update
// such a picture began, or the terminal would hold back what follows; last
// the title as it was.
constexpr char kLeave[] = "\x18\x1b[?2026l\x1b[?2004l\x1b[0m\x1b[?25h\x1b[?1049l\x1b[23;0t";
// The end of the run: colours reset, cursor shown in the terminal's default
// shape.
constexpr char kFinish[] = "\x1b[0m\x1b[0 q\x1b[?25h";

enum Phase : int { kNone = 0, kGraphics = 1, kStopped = 2, kText = 3 };

// What a signal handler needs to put the terminal back, in the signal
// clean-up's one process-wide record.
posix::TerminalRecord& Record() noexcept {
  return posix::SignalCleanup::terminal_record();
}

// Writes without ever blocking: a terminal that is slow to take the bytes
// gets `kRestoreWaitMs` in all (in short polls), and what it hasn't taken by
// then is lost, so a stopped terminal can't keep the process alive.
// Async-signal-safe.
constexpr int kRestoreWaitMs = 300;
void WriteNoWait(const char* bytes, std::size_t n) {
  const bool nonblocking = Record().nonblocking_fd >= 0;
  const int fd = nonblocking ? Record().nonblocking_fd : Record().out_fd;
  int waited = 0;
  while (n > 0) {
    const ssize_t w = ::write(fd, bytes, n);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && errno == EAGAIN && nonblocking && waited < kRestoreWaitMs) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
      waited += 10;
      continue;
    }
    if (w <= 0) return;
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: only tcsetattr, tcflush, poll and write.
void RestoreFromSignal() {
  const int phase = Record().phase;
  if (phase == kNone) return;
  Record().phase = kNone;
  if (phase == kGraphics) {
    // Pictures the terminal hasn't read yet are of no use now, and they would
    // stand between it and the restore: they go.
    ::tcflush(Record().out_fd, TCOFLUSH);
    WriteNoWait(kLeave, sizeof kLeave - 1);
  }
  WriteNoWait(kFinish, sizeof kFinish - 1);
  ::tcflush(Record().in_fd, TCIFLUSH);
  ::tcsetattr(Record().in_fd, TCSANOW, &Record().saved);
}

void Install(int sig, void (*handler)(int));

void OnStop(int) {
  const int saved_errno = errno;
  const int phase = Record().phase;
  if (phase == kGraphics) {
    WriteNoWait(kLeave, sizeof kLeave - 1);
    ::tcsetattr(Record().in_fd, TCSANOW, &Record().saved);
    Record().phase = kStopped;  // to be entered again on SIGCONT
  } else if (phase == kText) {
    ::tcsetattr(Record().in_fd, TCSANOW, &Record().saved);
  }
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  if (Record().phase == kStopped) {
    ::tcsetattr(Record().in_fd, TCSANOW, &Record().raw);
    WriteNoWait(kEnter, sizeof kEnter - 1);
    Record().phase = kGraphics;
    Record().continued = 1;
  } else if (Record().phase == kText) {
    ::tcsetattr(Record().in_fd, TCSANOW, &Record().quiet);
  }
  posix::CatchUnlessIgnored(SIGTSTP, OnStop);
  errno = saved_errno;
}

void OnResize(int) {
  Record().resized = 1;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

// Holds back the ending signals and a stop while the phase changes, so a
// handler never restores halfway with us.
class PhaseChange {
 public:
  PhaseChange() {
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTSTP);
    sigaddset(&block, SIGCONT);
    ::pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~PhaseChange() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  PhaseChange(const PhaseChange&) = delete;
  PhaseChange& operator=(const PhaseChange&) = delete;

 private:
  posix::EndingSignalsBlocked ending_;
  sigset_t old_;
};

bool GoneErrno(int e) {
  return e == EIO || e == EPIPE || e == EBADF || e == ENXIO;
}

}  // namespace

TerminalSession::TerminalSession(posix::SignalCleanup& signals, int in_fd, int out_fd)
    : signals_(signals), in_fd_(in_fd), out_fd_(out_fd) {
  Record().in_fd = in_fd;
  Record().out_fd = out_fd;
  Record().nonblocking_fd = -1;
  Record().active = 1;
  Record().phase = kNone;
  Record().resized = 0;
  Record().continued = 0;
  signals_.SetRestore(RestoreFromSignal);
  posix::CatchUnlessIgnored(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
}

TerminalSession::~TerminalSession() {
  Finish();
  signals_.SetRestore(nullptr);
  Record().active = 0;
  ::signal(SIGTSTP, SIG_DFL);
  ::signal(SIGCONT, SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
  if (Record().nonblocking_fd >= 0) {
    ::close(Record().nonblocking_fd);
    Record().nonblocking_fd = -1;
  }
}

bool TerminalSession::Available() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

TerminalSize TerminalSession::QuerySize() const {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(out_fd_, TIOCGWINSZ, &ws) == 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      size.width_px = ws.ws_xpixel;
      size.height_px = ws.ws_ypixel;
      const double aspect = (static_cast<double>(ws.ws_ypixel) / ws.ws_row) /
                            (static_cast<double>(ws.ws_xpixel) / ws.ws_col);
      if (aspect >= 1.0 && aspect <= 3.0) size.cell_aspect = aspect;
    }
  }
  return size;
}

bool TerminalSession::EnterGraphics(std::string* error) {
  if (Record().phase == kGraphics) return true;
  termios t{};
  if (::tcgetattr(in_fd_, &t) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  // Pictures go through a file description of their own, opened
  // non-blocking; the shell's stays as it is.
  if (Record().nonblocking_fd < 0) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", out_fd_);
    int fd = ::open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || !::isatty(fd)) {
      if (fd >= 0) ::close(fd);
      const char* name = ::ttyname(out_fd_);
      fd = name ? ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
    }
    if (fd < 0) {
      *error = std::string("cannot open the terminal for writing: ") + std::strerror(errno);
      return false;
    }
    Record().nonblocking_fd = fd;
  }
  PhaseChange change;
  Record().saved = t;
  termios quiet = t;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  Record().quiet = quiet;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  Record().raw = t;
  // From here on a signal finds the saved modes and puts them back.
  Record().phase = kGraphics;
  finished_ = false;
  if (::tcsetattr(in_fd_, TCSANOW, &t) != 0) {
    Record().phase = kNone;
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  WriteAll(kEnter, 1000);
  return true;
}

void TerminalSession::LeaveGraphics() {
  if (Record().phase != kGraphics) return;
  {
    PhaseChange change;
    Record().phase = kText;
    ::tcsetattr(in_fd_, TCSANOW, &Record().quiet);
  }
  WriteAll(kLeave, 1000);
}

bool TerminalSession::in_graphics() const {
  return Record().phase == kGraphics;
}

void TerminalSession::Finish() {
  if (finished_) return;
  finished_ = true;
  if (Record().phase == kGraphics) LeaveGraphics();
  if (Record().phase != kText) return;
  WriteAll(kFinish, 1000);
  PhaseChange change;
  Record().phase = kNone;
  // Whatever was typed meanwhile goes, and the terminal's own modes return.
  ::tcsetattr(in_fd_, TCSAFLUSH, &Record().saved);
}

bool TerminalSession::TakeResize() {
  if (!Record().resized) return false;
  Record().resized = 0;
  return true;
}

bool TerminalSession::TakeContinued() {
  if (!Record().continued) return false;
  Record().continued = 0;
  return true;
}

std::size_t TerminalSession::WriteSome(std::string_view bytes) {
  const int fd = Record().nonblocking_fd;
  std::size_t done = 0;
  while (fd >= 0 && done < bytes.size() && !gone_) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && GoneErrno(errno)) gone_ = true;
    break;  // EAGAIN: the terminal takes no more now
  }
  return done;
}

bool TerminalSession::WaitWritable(std::int64_t timeout_ns) {
  const int fd = Record().nonblocking_fd;
  if (fd < 0 || gone_) return false;
  if (timeout_ns < 0) timeout_ns = 0;
  pollfd p{fd, POLLOUT, 0};
  const timespec timeout{static_cast<time_t>(timeout_ns / 1'000'000'000),
                         static_cast<long>(timeout_ns % 1'000'000'000)};
  return ::ppoll(&p, 1, &timeout, nullptr) > 0;
}

bool TerminalSession::WriteAll(std::string_view bytes, int timeout_ms) {
  const int fd = Record().nonblocking_fd;
  if (fd < 0) return false;
  int waited = 0;
  while (!bytes.empty() && !gone_) {
    bytes.remove_prefix(WriteSome(bytes));
    if (bytes.empty() || gone_) break;
    if (waited >= timeout_ms) return false;
    pollfd p{fd, POLLOUT, 0};
    ::poll(&p, 1, 10);
    waited += 10;
  }
  return bytes.empty();
}

std::string TerminalSession::Ask(std::string_view ask, bool (*done)(std::string_view),
                                 int timeout_ms) {
  std::string answer;
  if (!WriteAll(ask, timeout_ms)) return answer;
  timespec start{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  char buf[256];
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const long waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (waited >= timeout_ms || gone_) break;
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout_ms - waited)) <= 0) continue;
    const std::size_t n = ReadWaiting(buf, sizeof buf);
    answer.append(buf, n);
    if (done(answer)) break;
  }
  return answer;
}

std::size_t TerminalSession::ReadWaiting(char* buf, std::size_t size) {
  if (gone_) return 0;
  pollfd p{in_fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
    const ssize_t n = ::read(in_fd_, buf, size);
    if (n > 0) return static_cast<std::size_t>(n);
    // In raw mode with VMIN 0 a read of nothing after POLLIN is the end of
    // the terminal: its other side has closed.
    if (n == 0 || (n < 0 && GoneErrno(errno))) gone_ = true;
  }
  return 0;
}

}  // namespace moonform::terminal
