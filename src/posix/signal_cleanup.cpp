// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/signal_cleanup.h"

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace moonform::posix {
namespace {

// What the handlers need. A handler can reach nothing but process-wide
// storage, so this is the one place the program keeps state outside an
// object: the cleanup that fills it is unique, the temporary files' places
// are taken and given back by their guards, and the terminal's part is the
// unique terminal session's.
struct CleanupState {
  TerminalRecord terminal;
  std::atomic<void (*)()> restore{nullptr};
  std::atomic<const char*> saved{nullptr};
  std::atomic<const char*> temporaries[TemporaryFileGuard::kMaxTemporaries] = {};
  // The name a temporary takes on a signal, or nullptr to remove it.
  std::atomic<const char*> keep_as[TemporaryFileGuard::kMaxTemporaries] = {};
  struct sigaction previous[NSIG] = {};
  bool installed[NSIG] = {};
  struct sigaction previous_xfsz = {};
  // The connection whose loss SIGPIPE may report (EndOnLostConnection).
  std::atomic<int> connection_fd{-1};
  std::atomic<const char*> connection_lost{nullptr};
  std::atomic<int> connection_exit{0};
};
CleanupState g_cleanup;

static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free,
              "the signal handler reads these");

// Steps 1 and 2 of the chain: the terminal back, the temporaries gone.
void CleanUp() {
  if (void (*restore)() = g_cleanup.restore.load()) restore();
  for (int i = 0; i < TemporaryFileGuard::kMaxTemporaries; ++i) {
    const char* path = g_cleanup.temporaries[i].load();
    if (path == nullptr) continue;
    if (const char* keep = g_cleanup.keep_as[i].load()) {
      ::rename(path, keep);
    } else {
      ::unlink(path);
    }
  }
}

// Step 3: `line` and a line end on standard error; best effort, as standard
// error may be gone with the terminal.
void WriteLine(char* line, std::size_t size) {
  std::size_t length = 0;
  while (length + 1 < size && line[length] != '\0') ++length;
  line[length++] = '\n';
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, length);
}

std::size_t Append(char* out, std::size_t at, std::size_t size, const char* text) {
  while (*text != '\0' && at + 1 < size) out[at++] = *text++;
  return at;
}

// "moonform: CAUSE; NAME was saved" or "...; nothing was saved".
void FormatEndLine(const char* cause, const char* saved, char* out, std::size_t size) {
  if (size == 0) return;
  std::size_t at = Append(out, 0, size, "moonform: ");
  at = Append(out, at, size, cause);
  at = Append(out, at, size, "; ");
  if (saved != nullptr) {
    at = Append(out, at, size, saved);
    at = Append(out, at, size, " was saved");
  } else {
    at = Append(out, at, size, "nothing was saved");
  }
  out[at] = '\0';
}

// Whether the watched connection is hung up: its peer closed it or it broke.
bool ConnectionLost() {
  const int fd = g_cleanup.connection_fd.load();
  if (fd < 0 || g_cleanup.connection_lost.load() == nullptr) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR)) != 0;
}

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGPIPE && ConnectionLost()) {
    EndRunNow(g_cleanup.connection_lost.load(), g_cleanup.connection_exit.load());
  }
  CleanUp();
  char line[320];
  FormatEndedLine(sig, g_cleanup.saved.load(), line, sizeof line - 1);
  WriteLine(line, sizeof line);
  // End the process the way the signal would have: the default action, taken
  // as soon as this handler returns and unblocks the signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

// A fault of the program itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL): the
// terminal is put back, and the signal's default action (a core dump) ends
// the process; the temporaries stay for the next run to find.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void OnFaultSignal(int sig) {
  if (void (*restore)() = g_cleanup.restore.load()) restore();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

bool IsIgnored(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == SIG_IGN;
}

bool IsDefault(int sig) {
  struct sigaction now {};
  return ::sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == SIG_DFL;
}

// Installs `sa` for `sig` where the signal has its default action, keeping
// what stood there for the destructor.
void InstallIfDefault(int sig, const struct sigaction& sa) {
  g_cleanup.installed[sig] = IsDefault(sig) && ::sigaction(sig, &sa, &g_cleanup.previous[sig]) == 0;
}

}  // namespace

sigset_t SignalCleanup::EndingSet() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (const NamedSignal& named : kNamedEndingSignals) sigaddset(&set, named.sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&set, sig);
  return set;
}

SignalCleanup::SignalCleanup() {
  g_cleanup.restore.store(nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  // One handler at a time: a second signal waits until the first has ended
  // the process.
  sa.sa_mask = EndingSet();
  sa.sa_flags = SA_RESTART;
  for (int sig = 1; sig < NSIG; ++sig) {
    g_cleanup.installed[sig] = false;
    if (sigismember(&sa.sa_mask, sig) == 1) InstallIfDefault(sig, sa);
  }
  // The faults: only where nobody else handles them (the sanitizers do).
  struct sigaction fault {};
  fault.sa_handler = OnFaultSignal;
  fault.sa_mask = EndingSet();
  for (int sig : kFaultSignals) InstallIfDefault(sig, fault);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_cleanup.previous_xfsz);
}

SignalCleanup::~SignalCleanup() {
  EndingSignalsBlocked blocked;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (g_cleanup.installed[sig]) ::sigaction(sig, &g_cleanup.previous[sig], nullptr);
    g_cleanup.installed[sig] = false;
  }
  ::sigaction(SIGXFSZ, &g_cleanup.previous_xfsz, nullptr);
  g_cleanup.restore.store(nullptr);
  g_cleanup.connection_fd.store(-1);
}

void SignalCleanup::EndOnLostConnection(int fd, const char* what, int exit_code) noexcept {
  g_cleanup.connection_lost.store(what);
  g_cleanup.connection_exit.store(exit_code);
  g_cleanup.connection_fd.store(fd);
}

void SignalCleanup::SetRestore(void (*restore)()) noexcept {
  g_cleanup.restore.store(restore);
}

TerminalRecord& SignalCleanup::terminal_record() noexcept {
  return g_cleanup.terminal;
}

void SignalCleanup::NoteSaved(const char* name) noexcept {
  g_cleanup.saved.store(name);
}

void FormatEndedLine(int sig, const char* saved, char* out, std::size_t size) noexcept {
  char cause[40];
  std::size_t at = 0;
  const auto put = [&](const char* text) { at = Append(cause, at, sizeof cause, text); };
  const auto put_number = [&](int n) {
    char digits[12];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n > 0 && count < 11);
    while (count > 0 && at + 1 < sizeof cause) cause[at++] = digits[--count];
  };
  put("ended by ");
  const char* name = nullptr;
  for (const SignalCleanup::NamedSignal& n : SignalCleanup::kNamedEndingSignals) {
    if (n.sig == sig) name = n.name;
  }
  if (name != nullptr) {
    put(name);
  } else if (sig == SIGRTMAX) {
    put("SIGRTMAX");
  } else if (sig >= SIGRTMIN && sig < SIGRTMAX) {
    put("SIGRTMIN+");
    put_number(sig - SIGRTMIN);
  } else {
    put("signal ");
    put_number(sig);
  }
  cause[at] = '\0';
  FormatEndLine(cause, saved, out, size);
}

void EndRunNow(const char* what, int exit_code) noexcept {
  EndingSignalsBlocked blocked;
  CleanUp();
  char line[320];
  FormatEndLine(what, g_cleanup.saved.load(), line, sizeof line - 1);
  WriteLine(line, sizeof line);
  ::_exit(exit_code);
}

void CatchUnlessIgnored(int sig, void (*handler)(int), int flags) noexcept {
  if (IsIgnored(sig)) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

bool TemporaryFileGuard::Hold(const char* path, const char* keep_as) noexcept {
  Release();
  for (int i = 0; i < kMaxTemporaries; ++i) {
    const char* expected = nullptr;
    if (g_cleanup.temporaries[i].compare_exchange_strong(expected, path)) {
      g_cleanup.keep_as[i].store(keep_as);
      slot_ = i;
      return true;
    }
  }
  return false;
}

void TemporaryFileGuard::Release() noexcept {
  if (slot_ < 0) return;
  g_cleanup.keep_as[slot_].store(nullptr);
  g_cleanup.temporaries[slot_].store(nullptr);
  slot_ = -1;
}

EndingSignalsBlocked::EndingSignalsBlocked() noexcept {
  const sigset_t set = SignalCleanup::EndingSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace moonform::posix
