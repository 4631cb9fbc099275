#pragma once

#include <csignal>

namespace moonform::frontends {

// What an ending signal must not leave behind: the temporary file of a file
// being written. `PosixFileSystem` is one.
class TemporaryFileOwner {
 public:
  // The temporary file's path while one exists, otherwise nullptr. Called
  // inside a signal handler: it may read only memory that stays valid and
  // lock-free atomics, and the path it returns is passed to unlink(2).
  virtual const char* TemporaryPath() const noexcept = 0;

 protected:
  ~TemporaryFileOwner() = default;
};

// What happens when a signal from outside ends a run (SIGTERM, SIGINT, SIGHUP
// or SIGQUIT: a `kill`, a closed terminal, Ctrl-C where the terminal still
// makes signals). While a `SignalCleanup` lives, each of these runs one
// handler chain, in this order:
//
//   1. the restore hook, if one is set: the front-end puts back what it
//      changed outside the process (the terminal front-end its modes and its
//      main screen);
//   2. the temporary file of the guarded file system is removed, if it is
//      writing one. No application file is left behind by an interrupted
//      write, and an earlier file of the same name stays as it was, since the
//      new file only takes the name once it is complete;
//   3. the signal's default action ends the process, so the exit status is
//      128 + n as the shell reports it.
//
// SIGXFSZ is ignored meanwhile: a file-size limit then fails the write with
// EFBIG, which the show reports as error 101, instead of killing the process
// with the temporary file in place.
//
// Signals are process-wide, so at most one object may live at a time; it is
// made on the front-end's main thread before the show starts and destroyed
// after the show, which puts back the dispositions it found. Everything the
// handler touches is a lock-free atomic or async-signal-safe.
//
// How a front-end uses it:
//
//   PosixFileSystem files;             // outlives the cleanup
//   SignalCleanup signals(&files);     // from here on a signal cleans up
//   ... run the show ...
//
// The terminal front-end hands the object to its `TerminalSession`, which
// sets the restore hook. The window front-end must make sure that SDL does
// not take these signals over: set SDL_HINT_NO_SIGNAL_HANDLERS to "1" before
// SDL_Init (SDL would otherwise turn SIGINT and SIGTERM into a quit event and
// the run would not end at once), and create the `SignalCleanup` after
// SDL_Init, so its handlers are the ones in force. A window needs no restore
// hook: the window system closes it with the process.
class SignalCleanup {
 public:
  // The signals whose handler this installs.
  static constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

  // Installs the handlers and ignores SIGXFSZ. `files` (may be null) is the
  // file system whose temporary file a signal removes; it must outlive this
  // object.
  explicit SignalCleanup(const TemporaryFileOwner* files);
  // Puts back the dispositions found at construction.
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // The hook the handler calls first, or nullptr for none. It runs inside a
  // signal handler, so it may call only async-signal-safe functions.
  void SetRestore(void (*restore)()) noexcept;
};

// Holds the ending signals back for as long as it lives (a handler that
// arrives meanwhile runs when it is destroyed), so a short step is never cut in
// half: a temporary file that exists but isn't known yet, a terminal restored
// halfway. Nests.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() noexcept;
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace moonform::frontends
