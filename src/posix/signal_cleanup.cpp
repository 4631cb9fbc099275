#include "posix/signal_cleanup.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace moonform::frontends {
namespace {

constexpr std::size_t kSignalCount = std::size(SignalCleanup::kEndingSignals);

// What the handler needs. A handler can reach nothing but process-wide
// storage, so this is the one place the cleanup keeps its state; the object
// that fills it is unique.
struct CleanupState {
  std::atomic<const TemporaryFileOwner*> files{nullptr};
  std::atomic<void (*)()> restore{nullptr};
  struct sigaction previous[kSignalCount] = {};
  struct sigaction previous_xfsz = {};
};
CleanupState g_cleanup;

static_assert(std::atomic<const TemporaryFileOwner*>::is_always_lock_free &&
                  std::atomic<void (*)()>::is_always_lock_free,
              "the signal handler reads these");

void OnEndingSignal(int sig) {
  const int saved_errno = errno;
  if (void (*restore)() = g_cleanup.restore.load()) restore();
  if (const TemporaryFileOwner* files = g_cleanup.files.load()) {
    if (const char* temporary = files->TemporaryPath()) ::unlink(temporary);
  }
  // End the process the way the signal would have: the default action, taken
  // as soon as this handler returns and unblocks the signal.
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  errno = saved_errno;
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : SignalCleanup::kEndingSignals) sigaddset(&set, sig);
  return set;
}

}  // namespace

SignalCleanup::SignalCleanup(const TemporaryFileOwner* files) {
  g_cleanup.files.store(files);
  g_cleanup.restore.store(nullptr);
  struct sigaction sa {};
  sa.sa_handler = OnEndingSignal;
  // One handler at a time: a second signal waits until the first has ended
  // the process.
  sa.sa_mask = EndingSet();
  sa.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kEndingSignals[i], &sa, &g_cleanup.previous[i]);
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGXFSZ, &ignore, &g_cleanup.previous_xfsz);
}

SignalCleanup::~SignalCleanup() {
  EndingSignalsBlocked blocked;
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kEndingSignals[i], &g_cleanup.previous[i], nullptr);
  }
  ::sigaction(SIGXFSZ, &g_cleanup.previous_xfsz, nullptr);
  g_cleanup.restore.store(nullptr);
  g_cleanup.files.store(nullptr);
}

void SignalCleanup::SetRestore(void (*restore)()) noexcept {
  g_cleanup.restore.store(restore);
}

EndingSignalsBlocked::EndingSignalsBlocked() noexcept {
  const sigset_t set = EndingSet();
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

EndingSignalsBlocked::~EndingSignalsBlocked() {
  ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

}  // namespace moonform::frontends
