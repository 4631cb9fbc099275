// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/signal_cleanup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "appfile/app_file.h"
#include "platform/halt.h"
#include "posix/atomic_file.h"
#include "posix/posix_file_system.h"
#include "support/builtin.h"
#include "support/files.h"
#include "support/run_program.h"

namespace moonform::posix {
namespace {

namespace fs = std::filesystem;

const std::string kEarlier = "an earlier application\r\n";
constexpr std::uintmax_t kCourierSize = 1246;
// The Courier file: the create, 31 lines, the close.
constexpr int kCourierClose = 33;

// Passes every call on to the real file system, and raises a signal in the
// middle of the write: just before operation `at` (1 is the create, then
// every line, then the close), or after the last one when `at` is past it.
class InterruptedFiles final : public platform::FileSystem {
 public:
  InterruptedFiles(PosixFileSystem& files, int at, int sig) : files_(files), at_(at), sig_(sig) {}
  int Create(std::string_view name) override {
    Next();
    return files_.Create(name);
  }
  int Write(std::span<const std::uint8_t> bytes) override {
    Next();
    return files_.Write(bytes);
  }
  int Close() override {
    Next();
    const int error = files_.Close();
    Next();
    return error;
  }

 private:
  void Next() {
    if (++operations_ == at_) std::raise(sig_);
  }
  PosixFileSystem& files_;
  int at_;
  int sig_;
  int operations_ = 0;
};

// The child's report to the test: the restore hook runs first in the handler
// chain and says whether the temporary file was still there when it ran.
const PosixFileSystem* g_files = nullptr;
int g_report_fd = -1;
void ReportRestore() {
  const char* temporary = g_files->TemporaryPath();
  const char c = temporary != nullptr && ::access(temporary, F_OK) == 0 ? 'T' : '-';
  if (::write(g_report_fd, &c, 1) < 0) ::_exit(92);
}

// Everything the pipe's other end writes until it closes; closes `fd`.
std::string ReadToEnd(int fd) {
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  return out;
}

struct Ending {
  bool signalled = false;
  int sig = 0;
  std::string report;  // what the restore hook saw
};

// Writes a Courier application into `dir` in a child process with the
// cleanup installed, and raises `sig` before operation `at`.
Ending WriteInterrupted(const std::string& dir, int at, int sig) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    PosixFileSystem files(dir);
    SignalCleanup signals;
    g_files = &files;
    g_report_fd = fds[1];
    signals.SetRestore(ReportRestore);
    InterruptedFiles interrupted(files, at, sig);
    Answers answers;
    for (int n = 1; n <= 8; ++n) answers[n] = n == 1 ? "Night Owl" : "fine";
    for (int n = 1; n <= 8; ++n) answers[n].resize(40, ' ');
    try {
      AppFile file(interrupted, answers, BuiltinForm());
      file.OpenAppFile();
      file.WriteRoleSection(testing::kCourier);
      file.CloseAppFile();
    } catch (const platform::ShowHalted&) {
      ::_exit(93);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  Ending ending;
  ending.report = ReadToEnd(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ending.signalled = WIFSIGNALED(status);
  ending.sig = ending.signalled ? WTERMSIG(status) : -WEXITSTATUS(status);
  return ending;
}

// The named ending signals and the first and last real-time signal.
std::vector<int> EveryEndingSignal() {
  std::vector<int> signals;
  for (const SignalCleanup::NamedSignal& named : SignalCleanup::kNamedEndingSignals) {
    signals.push_back(named.sig);
  }
  signals.push_back(SIGRTMIN);
  signals.push_back(SIGRTMAX);
  return signals;
}

using testing::Entries;
const auto& Slurp = testing::ReadFile;

class SignalCleanupTest : public ::testing::Test {
 protected:
  testing::TempDir temp;
  std::string dir = temp.path().string();
};

TEST_F(SignalCleanupTest, ASignalDuringTheWriteKeepsTheEarlierFileAndRemovesTheTemporary) {
  const struct {
    int at;
    const char* when;
  } points[] = {
      {2, "after the create"},
      {3, "after the first line"},
      {19, "halfway through"},
      {kCourierClose, "with every line written, before the close"},
  };
  for (int sig : EveryEndingSignal()) {
    for (const auto& p : points) {
      for (bool earlier : {true, false}) {
        SCOPED_TRACE(::testing::Message()
                     << "signal " << sig << " " << p.when << (earlier ? ", earlier file" : ""));
        const fs::path app = fs::path(dir) / "Night_Ow.APP";
        fs::remove(app);
        if (earlier) std::ofstream(app, std::ios::binary) << kEarlier;

        const Ending e = WriteInterrupted(dir, p.at, sig);
        EXPECT_TRUE(e.signalled) << "the child ended with " << -e.sig;
        EXPECT_EQ(e.sig, sig);
        EXPECT_EQ(e.report, "T") << "the restore hook runs first, while the temporary is there";
        if (earlier) {
          EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
          EXPECT_EQ(Slurp(app), kEarlier);
        } else {
          EXPECT_EQ(Entries(dir), std::set<std::string>{});
        }
      }
    }
  }
}

TEST_F(SignalCleanupTest, ASignalOnceTheFileIsClosedLeavesTheNewFile) {
  std::ofstream(fs::path(dir) / "Night_Ow.APP", std::ios::binary) << kEarlier;
  const Ending e = WriteInterrupted(dir, kCourierClose + 1, SIGTERM);
  EXPECT_TRUE(e.signalled);
  EXPECT_EQ(e.sig, SIGTERM);
  EXPECT_EQ(e.report, "-") << "no temporary once the file stands under its name";
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
  EXPECT_EQ(fs::file_size(fs::path(dir) / "Night_Ow.APP"), kCourierSize);
}

// A signal ignored when the cleanup starts (nohup, `trap '' INT`, a parent
// that ignores SIGPIPE) stays ignored: raising it changes nothing, and the
// write goes on to the end.
TEST_F(SignalCleanupTest, ASignalIgnoredAtTheStartStaysIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGPIPE, SIGUSR1, SIGTERM}) {
    SCOPED_TRACE(::testing::Message() << "signal " << sig);
    const fs::path app = fs::path(dir) / "Night_Ow.APP";
    fs::remove(app);
    struct sigaction ignore {
    }, before{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(sig, &ignore, &before);  // inherited by the child
    const Ending e = WriteInterrupted(dir, 19, sig);
    ::sigaction(sig, &before, nullptr);
    EXPECT_FALSE(e.signalled) << "ended by signal " << e.sig;
    EXPECT_EQ(e.sig, 0) << "the child's exit code";
    EXPECT_EQ(e.report, "") << "the restore hook never ran";
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
    EXPECT_EQ(fs::file_size(app), kCourierSize);
  }
}

// Every temporary file held at the moment is removed, not just the
// application file's: a screenshot keeps two.
TEST_F(SignalCleanupTest, ASignalRemovesEveryTemporaryFileHeld) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    SignalCleanup signals;
    AtomicFile first, second;
    if (first.Open(dir + "/one.png") != 0 || second.Open(dir + "/two.png") != 0 ||
        first.Write(std::string_view("half a pict")) != 0 || Entries(dir).size() != 2)
      ::_exit(90);
    std::raise(SIGUSR2);
    ::_exit(91);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGUSR2);
  EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

TEST_F(SignalCleanupTest, TheDispositionsFoundComeBackAfterwards) {
  struct sigaction before {};
  ::sigaction(SIGTERM, nullptr, &before);
  struct sigaction xfsz_before {};
  ::sigaction(SIGXFSZ, nullptr, &xfsz_before);
  {
    SignalCleanup signals;
    struct sigaction during {};
    ::sigaction(SIGXFSZ, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
  }
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
  for (int sig : EveryEndingSignal()) {
    ::sigaction(sig, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL) << "signal " << sig;
  }
  ::sigaction(SIGXFSZ, nullptr, &after);
  EXPECT_EQ(after.sa_handler, xfsz_before.sa_handler);
}

// A fault of the program itself (a division by zero on a pane of no rows,
// say) puts the terminal back before the core dump: the restore hook runs,
// and the process still dies by that signal. Where something else handles
// the fault (the sanitizers), its handler stays; the child sets the
// dispositions a plain build starts with.
void ReportFault() {
  const char c = 'R';
  if (::write(g_report_fd, &c, 1) < 0) ::_exit(92);
}

TEST_F(SignalCleanupTest, AFaultOfTheProgramPutsTheTerminalBackFirst) {
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    SCOPED_TRACE(::testing::Message() << "signal " << sig);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      ::signal(sig, SIG_DFL);
      SignalCleanup signals;
      g_report_fd = fds[1];
      signals.SetRestore(ReportFault);
      std::raise(sig);
      ::_exit(91);
    }
    ::close(fds[1]);
    const std::string report = ReadToEnd(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(report, "R") << "the restore hook ran once, before the end";
  }
}

// A server's connection that breaks shows first as SIGPIPE on the next write
// to it (the window's X server gone): while the connection is watched, that
// SIGPIPE ends the run as the loss does, with its own line and exit code. A
// SIGPIPE from elsewhere (a closed pipe on standard output) while the watched
// connection is well still ends the run as the signal, and so does one once
// the connection is forgotten.
TEST_F(SignalCleanupTest, ASigpipeFromALostConnectionEndsTheRunAsTheLoss) {
  enum class Broken { kWatched, kOther };
  const struct {
    const char* name;
    Broken broken;  // which peer is gone when the child writes to it
    bool forget;    // the watch is ended before the write
    bool as_loss;   // exit 66 with the loss's line, else SIGPIPE
  } cases[] = {
      {"the watched connection broken", Broken::kWatched, false, true},
      {"another pipe broken, the watched one well", Broken::kOther, false, false},
      {"the watched connection broken once forgotten", Broken::kWatched, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(err[0]);
      ::dup2(err[1], STDERR_FILENO);
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      int server[2], other[2];
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, server) != 0 || ::pipe(other) != 0) ::_exit(90);
      SignalCleanup signals;
      SignalCleanup::EndOnLostConnection(server[0], "the display went away", 66);
      if (c.forget) SignalCleanup::EndOnLostConnection(-1, nullptr, 0);
      const int target = c.broken == Broken::kWatched ? server[0] : other[1];
      ::close(c.broken == Broken::kWatched ? server[1] : other[0]);
      const char byte = 'x';
      [[maybe_unused]] const ssize_t n = ::write(target, &byte, 1);
      ::_exit(91);
    }
    ::close(err[1]);
    const std::string said = ReadToEnd(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (c.as_loss) {
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
      EXPECT_EQ(WEXITSTATUS(status), 66);
      EXPECT_EQ(said, "moonform: the display went away; nothing was saved\n");
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), SIGPIPE);
      EXPECT_EQ(said, "moonform: ended by SIGPIPE; nothing was saved\n");
    }
  }
}

// The line an ending signal prints, made without allocating (it runs in the
// handler): the signal's name, or its place among the real-time ones, and the
// saved file's name; cut short, never overrun, when the buffer is small.
TEST(FormatEndedLineTest, NamesTheSignalAndTheSavedFile) {
  const struct {
    int sig;
    const char* saved;
    std::size_t size;
    std::string line;
  } cases[] = {
      {SIGTERM, nullptr, 200, "moonform: ended by SIGTERM; nothing was saved"},
      {SIGHUP, "Night_Ow.APP", 200, "moonform: ended by SIGHUP; Night_Ow.APP was saved"},
      {SIGRTMIN + 3, nullptr, 200, "moonform: ended by SIGRTMIN+3; nothing was saved"},
      {SIGRTMAX, nullptr, 200, "moonform: ended by SIGRTMAX; nothing was saved"},
      {SIGPIPE, "J\xc3\xbcrg\xc3\x86n__.APP", 200,
       "moonform: ended by SIGPIPE; J\xc3\xbcrg\xc3\x86n__.APP was saved"},
      {SIGTERM, nullptr, 20, "moonform: ended by "},
      {SIGTERM, nullptr, 1, ""},
  };
  for (const auto& c : cases) {
    char out[256];
    std::memset(out, 'x', sizeof out);
    FormatEndedLine(c.sig, c.saved, out, c.size);
    EXPECT_EQ(std::string(out), c.line) << c.sig;
    EXPECT_EQ(out[c.size], 'x') << "nothing is written past the buffer";
  }
}

}  // namespace
}  // namespace moonform::posix
