// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

namespace moonform::posix {

// What happens when a signal from outside ends a run: a `kill`, a closed
// terminal, Ctrl-C where the terminal still makes signals, a CPU-time limit, a
// timer nobody set, a closed pipe. The ending signals are every signal whose
// default action ends the process and that a program may catch, except the
// four that report a fault of the program itself (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL), which are left to the sanitizers and the core dump:
//
//   SIGTERM SIGINT SIGHUP SIGQUIT SIGUSR1 SIGUSR2 SIGALRM SIGPIPE SIGXCPU
//   SIGVTALRM SIGPROF SIGIO (SIGPOLL) SIGPWR SIGSYS SIGTRAP SIGABRT SIGSTKFLT
//   and the real-time signals SIGRTMIN to SIGRTMAX.
//
// While a `SignalCleanup` lives, each of these runs one handler chain, in this
// order:
//
//   1. the restore hook, if one is set: the front-end puts back what it
//      changed outside the process (the terminal front-end its modes and its
//      main screen);
//   2. every registered temporary file (`TemporaryFileGuard`) is removed: the
//      application file, a picture or the screen file being written aside. No
//      partial file is left behind by an interrupted write, and an earlier
//      file of the same name stays as it was, since the new file only takes
//      the name once it is complete. A recording, written and flushed as it
//      goes, takes its name instead, so what was recorded up to the signal
//      stays;
//   3. one line on standard error says what ended the run and whether the
//      application file was saved (`NoteSaved`): "moonform: ended by SIGTERM;
//      Night_Ow.APP was saved" or "...; nothing was saved";
//   4. the signal's default action ends the process, so the exit status is
//      128 + n as the shell reports it.
//
// A signal that is ignored when the object is made (`nohup`, `trap '' INT`,
// a parent that ignores SIGPIPE) stays ignored: the user asked for that. One
// that already has a handler (a profiler's SIGPROF) keeps it.
//
// The four that report a fault of the program itself only put the terminal
// back (the restore hook) before their default action dumps the core, so a
// crash never leaves the terminal raw; they are left alone where a handler
// is set already (the sanitizers'). Their temporary files stay; the next run
// removes them.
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
//   SignalCleanup signals;             // from here on a signal cleans up
//   PosixFileSystem files;             // registers its temporary file
//   ... run the show ...
//
// The native run (`native::NativeRun`) makes it before the front-end starts
// its display. The terminal front-end hands the object to its
// `TerminalSession`, which sets the restore hook. The window front-end makes
// sure that SDL does not take these signals over: it sets
// SDL_HINT_NO_SIGNAL_HANDLERS to "1" before SDL_Init (SDL would otherwise
// turn SIGINT and SIGTERM into a quit event and the run would not end at
// once; it also leaves alone a signal that has a handler already). A window
// needs no restore hook: the window system closes it with the process.
// What a terminal front-end's handlers (a stop, a continue, the restore
// hook, a resize) need to put its terminal back: the modes found and set,
// the descriptors, the phase the session is in. A handler can reach nothing
// but process-wide storage, so it lives in the clean-up's one process-wide
// record (`SignalCleanup::terminal_record`); the terminal session that fills
// it is unique. Its meaning is the session's.
struct TerminalRecord {
  termios saved{};
  termios raw{};
  termios quiet{};
  int in_fd = 0;
  int out_fd = 1;
  volatile sig_atomic_t nonblocking_fd = -1;  // the pictures' own description
  volatile sig_atomic_t active = 0;           // a session exists
  volatile sig_atomic_t phase = 0;
  volatile sig_atomic_t resized = 0;
  volatile sig_atomic_t continued = 0;
};

class SignalCleanup {
 public:
  // The named ending signals, each with its name as shells and kill(1)
  // spell it (the ending line uses it); the real-time signals come on top
  // (`EndingSet`).
  struct NamedSignal {
    int sig;
    const char* name;
  };
  static constexpr NamedSignal kNamedEndingSignals[] = {
      {SIGTERM, "SIGTERM"},     {SIGINT, "SIGINT"},   {SIGHUP, "SIGHUP"},
      {SIGQUIT, "SIGQUIT"},     {SIGUSR1, "SIGUSR1"}, {SIGUSR2, "SIGUSR2"},
      {SIGALRM, "SIGALRM"},     {SIGPIPE, "SIGPIPE"}, {SIGXCPU, "SIGXCPU"},
      {SIGVTALRM, "SIGVTALRM"}, {SIGPROF, "SIGPROF"}, {SIGIO, "SIGIO"},
      {SIGPWR, "SIGPWR"},       {SIGSYS, "SIGSYS"},   {SIGTRAP, "SIGTRAP"},
      {SIGABRT, "SIGABRT"},
#ifdef SIGSTKFLT
      {SIGSTKFLT, "SIGSTKFLT"},
#endif
  };

  // Every ending signal, the real-time ones included.
  static sigset_t EndingSet() noexcept;

  // Installs the handlers (only where a signal has its default action) and
  // ignores SIGXFSZ.
  SignalCleanup();
  // Puts back the dispositions found at construction.
  ~SignalCleanup();
  SignalCleanup(const SignalCleanup&) = delete;
  SignalCleanup& operator=(const SignalCleanup&) = delete;

  // The hook the handler calls first, or nullptr for none. It runs inside a
  // signal handler, so it may call only async-signal-safe functions.
  void SetRestore(void (*restore)()) noexcept;

  // The terminal's part of the process-wide record, for the terminal
  // session and its handlers.
  static TerminalRecord& terminal_record() noexcept;

  // A broken connection to a server the run depends on (the window's X
  // server) shows first as SIGPIPE, when the run writes to it, before the
  // connection's own error report. From now until `fd` is forgotten (-1), a
  // SIGPIPE while `fd` is hung up ends the run as `EndRunNow(what,
  // exit_code)` would, not as an ending signal: "moonform: the display went
  // away; ...". A SIGPIPE while `fd` is well (a closed standard output, a
  // `kill`) ends the run as before. `what` must stay unchanged while it is
  // watched.
  static void EndOnLostConnection(int fd, const char* what, int exit_code) noexcept;

  // The application file now stands under `name` (UTF-8, without its
  // directory), or, with nullptr, no longer counts as this run's. The name
  // lives in the caller's fixed buffer, which must stay unchanged until it is
  // forgotten.
  static void NoteSaved(const char* name) noexcept;
};

// The line an ending signal `sig` prints, without its line end, written into
// `out` (at most `size` bytes, always terminated): "moonform: ended by SIGTERM;
// NAME was saved" with `saved` as NAME, or "...; nothing was saved" for
// nullptr. Async-signal-safe.
void FormatEndedLine(int sig, const char* saved, char* out, std::size_t size) noexcept;

// Ends the run at once from a place that can't go back to the run sequence
// (the window system's connection lost inside its library): the same
// clean-up as an ending signal's (the restore hook, every registered
// temporary removed), then one line "moonform: WHAT; NAME was saved" (or
// "...; nothing was saved") on standard error, then the process exits with
// `exit_code` at once. Async-signal-safe.
[[noreturn]] void EndRunNow(const char* what, int exit_code) noexcept;

// Installs `handler` for `sig` unless `sig` is ignored now, which it then
// stays; for handlers besides the ending signals' (a stop, a resize).
void CatchUnlessIgnored(int sig, void (*handler)(int), int flags = SA_RESTART) noexcept;

// Registers a temporary file that an ending signal removes (step 2 above) for
// as long as the guard holds it. The path lives in the caller's fixed buffer,
// which must stay unchanged while it is held. At most `kMaxTemporaries` files
// are held at once in the whole process.
class TemporaryFileGuard {
 public:
  static constexpr int kMaxTemporaries = 8;

  TemporaryFileGuard() = default;
  ~TemporaryFileGuard() { Release(); }
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

  // Holds `path` from now on; false when every place is taken. With
  // `keep_as` (a fixed buffer too), an ending signal renames the file to that
  // name instead of removing it.
  bool Hold(const char* path, const char* keep_as = nullptr) noexcept;
  // Forgets the path (the file was renamed or removed). Does nothing when no
  // path is held.
  void Release() noexcept;
  bool holding() const noexcept { return slot_ >= 0; }

 private:
  int slot_ = -1;
};

// Holds the ending signals back for as long as it lives (a handler that
// arrives meanwhile runs when it is destroyed), so a short step is never cut in
// half: a temporary file that exists but isn't registered yet, a terminal
// restored halfway. Nests.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() noexcept;
  ~EndingSignalsBlocked();
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

}  // namespace moonform::posix
