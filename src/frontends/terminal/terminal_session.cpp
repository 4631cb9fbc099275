#include "terminal/terminal_session.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "posix/signal_cleanup.h"

namespace moonform::frontends {
namespace {

constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr char kLeave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
// After graphics the closing screen may have hidden the cursor and set a
// colour; a signal then still gives both back.
constexpr char kText[] = "\x1b[0m\x1b[?25h";

// What a signal handler needs to put the terminal back. A handler can reach
// nothing but process-wide storage, so this is the one place the front-end
// keeps state outside an object; the session that owns it is unique.
struct SignalState {
  termios saved{};
  termios raw{};
  volatile sig_atomic_t active = 0;  // a session exists
  volatile sig_atomic_t in_graphics = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
};
SignalState g_signal_state;

void WriteRaw(const char* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, bytes, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;  // the terminal is gone
    }
    bytes += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Async-signal-safe: only tcsetattr and write.
void RestoreFromSignal() {
  if (g_signal_state.in_graphics) {
    g_signal_state.in_graphics = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_signal_state.saved);
    WriteRaw(kLeave, sizeof kLeave - 1);
  } else if (g_signal_state.active) {
    WriteRaw(kText, sizeof kText - 1);
  }
}

void OnStop(int) {
  const int saved_errno = errno;
  const bool was_in_graphics = g_signal_state.in_graphics;
  RestoreFromSignal();
  g_signal_state.in_graphics = was_in_graphics ? 2 : 0;  // 2: to be re-entered on SIGCONT
  ::signal(SIGTSTP, SIG_DFL);
  ::raise(SIGTSTP);
  errno = saved_errno;
}

void Install(int sig, void (*handler)(int));

void OnContinue(int) {
  const int saved_errno = errno;
  if (g_signal_state.in_graphics == 2) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_signal_state.raw);
    WriteRaw(kEnter, sizeof kEnter - 1);
    g_signal_state.in_graphics = 1;
    g_signal_state.continued = 1;
  }
  Install(SIGTSTP, OnStop);
  errno = saved_errno;
}

void OnResize(int) {
  g_signal_state.resized = 1;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(sig, &sa, nullptr);
}

}  // namespace

TerminalSession::TerminalSession(SignalCleanup& signals) : signals_(signals) {
  g_signal_state.active = 1;
  g_signal_state.in_graphics = 0;
  g_signal_state.resized = 0;
  g_signal_state.continued = 0;
  signals_.SetRestore(RestoreFromSignal);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
  Install(SIGWINCH, OnResize);
}

TerminalSession::~TerminalSession() {
  LeaveGraphics();
  signals_.SetRestore(nullptr);
  g_signal_state.active = 0;
  ::signal(SIGTSTP, SIG_DFL);
  ::signal(SIGCONT, SIG_DFL);
  ::signal(SIGWINCH, SIG_DFL);
}

bool TerminalSession::Available() {
  if (!::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

TerminalSize TerminalSession::QuerySize() {
  TerminalSize size;
  winsize ws{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
    size.cols = ws.ws_col;
    size.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && ws.ws_col > 0 && ws.ws_row > 0) {
      const double aspect = (static_cast<double>(ws.ws_ypixel) / ws.ws_row) /
                            (static_cast<double>(ws.ws_xpixel) / ws.ws_col);
      if (aspect >= 1.0 && aspect <= 3.0) size.cell_aspect = aspect;
    }
  }
  return size;
}

bool TerminalSession::EnterGraphics(std::string* error) {
  if (g_signal_state.in_graphics) return true;
  termios t{};
  if (::tcgetattr(STDIN_FILENO, &t) != 0) {
    *error = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  g_signal_state.saved = t;
  t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                      IXON | IXOFF);
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  g_signal_state.raw = t;
  // From here on a signal finds the saved modes and puts them back.
  g_signal_state.in_graphics = 1;
  if (::tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) {
    g_signal_state.in_graphics = 0;
    *error = std::string("cannot set the terminal's modes: ") + std::strerror(errno);
    return false;
  }
  Write(kEnter);
  return true;
}

void TerminalSession::LeaveGraphics() {
  if (!g_signal_state.in_graphics) return;
  // Block the ending signals (and a stop) so a handler doesn't restore
  // halfway with us.
  EndingSignalsBlocked ending;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &block, &old);
  if (g_signal_state.in_graphics) {
    g_signal_state.in_graphics = 0;
    Write(kLeave);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &g_signal_state.saved);
  }
  ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

bool TerminalSession::in_graphics() const {
  return g_signal_state.in_graphics != 0;
}

bool TerminalSession::TakeResize() {
  if (!g_signal_state.resized) return false;
  g_signal_state.resized = 0;
  return true;
}

bool TerminalSession::TakeContinued() {
  if (!g_signal_state.continued) return false;
  g_signal_state.continued = 0;
  return true;
}

void TerminalSession::Write(std::string_view bytes) {
  WriteRaw(bytes.data(), bytes.size());
}

std::size_t TerminalSession::ReadWaiting(char* buf, std::size_t size) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return 0;
  const ssize_t n = ::read(STDIN_FILENO, buf, size);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace moonform::frontends
