#include "posix/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace moonform::frontends {
namespace {

// What the handler needs. A handler can reach nothing but process-wide
// storage, so this is the one place the cleanup keeps its state; the object
// that fills it is unique, and the temporary files' places are taken and
// given back by their guards.
struct CleanupState {
  std::atomic<void (*)()> restore{nullptr};
  std::atomic<const char*> temporaries[TemporaryFileGuard::kMaxTemporaries] = {};
  struct sigaction previous[NSIG] = {};
  bool installed[NSIG] = {};
  struct sigaction previous_xfsz = {};
};
CleanupState g_cleanup;

static_assert(std::atomic<const char*>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "the signal handler reads these");

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  if (void (*restore)() = g_cleanup.restore.load()) restore();
  for (const auto& temporary : g_cleanup.temporaries) {
    if (const char* path = temporary.load()) ::unlink(path);
  }
  // End the process the way the signal would have: the default action, taken
  // as soon as this handler returns and unblocks the signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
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

}  // namespace

sigset_t SignalCleanup::EndingSet() noexcept {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kNamedEndingSignals) sigaddset(&set, sig);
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
    if (sigismember(&sa.sa_mask, sig) != 1 || !IsDefault(sig)) continue;
    g_cleanup.installed[sig] = ::sigaction(sig, &sa, &g_cleanup.previous[sig]) == 0;
  }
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
}

void SignalCleanup::SetRestore(void (*restore)()) noexcept {
  g_cleanup.restore.store(restore);
}

void CatchUnlessIgnored(int sig, void (*handler)(int), int flags) noexcept {
  if (IsIgnored(sig)) return;
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  ::sigaction(sig, &sa, nullptr);
}

bool TemporaryFileGuard::Hold(const char* path) noexcept {
  Release();
  for (int i = 0; i < kMaxTemporaries; ++i) {
    const char* expected = nullptr;
    if (g_cleanup.temporaries[i].compare_exchange_strong(expected, path)) {
      slot_ = i;
      return true;
    }
  }
  return false;
}

void TemporaryFileGuard::Release() noexcept {
  if (slot_ < 0) return;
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

}  // namespace moonform::frontends
