// SPDX-License-Identifier: GPL-2.0-or-later
// Whole headless runs of the built program under signals and file-system
// faults, one case a row: what disturbs the run, the exit code and message
// expected, and what each output is afterwards (the earlier file untouched,
// the new file whole, or nothing), with never a temporary file left.
//
// The disturbances that must hit the middle of a write are injected by strace
// at an exact system call: a signal on entering the fifth write(2) (line 5 of
// the application file) or the first write of a picture, or an error or a
// signal at an fsync(2), which each file but a shot gets once it is complete
// and before it takes its name (the shots are synced once, at the end of the
// run). So every case is synchronised on the write itself, not on time.
// Cases skip where strace is missing or may not trace.
//
// Under the sanitizers the runtime makes write(2) calls of its own (it probes
// memory through a pipe), so counting writes would miss the file; there a
// case injected at a write is injected at the file's fsync instead, or at a
// shot's rename: the same fault, with every byte written but before the file
// takes its name.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "posix/signal_cleanup.h"
#include "support/answers.h"
#include "support/files.h"
#include "support/image.h"
#include "support/run_program.h"
#include "support/sanitizers.h"

namespace moonform {
namespace {

namespace fs = std::filesystem;
using testing::RunningMoonform;
using testing::TempDir;

const std::string kEarlierApp = "an earlier application\r\n";
const std::string kEarlierShot = "an earlier picture";
const std::string kEarlierScreen = "an earlier screen";

// The scripts, each with the outputs it asks for.
enum class Script {
  kCourier,       // a whole Courier application: Night_Ow.APP
  kLeave,         // a shot of the menu, then Leave: shots/menu.png, screen.json
  kLeaveAndMore,  // Leave, then entries the show never reaches
  kTooLongWait,   // waits that add up to more than a script may wait
  kBomAndTabs,    // Leave written with a byte-order mark and tabs
};

struct ScriptText {
  std::string text;
  bool outputs;  // the run is given --shots and --screen-out
};

ScriptText TextOf(Script script) {
  switch (script) {
    case Script::kCourier:
      return {"key Down\nkey Enter\n" + testing::NightOwlKeys(), false};
    case Script::kLeave:
      return {"wait 70\nshot menu\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n", true};
    case Script::kLeaveAndMore:
      return {
          "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n# after Leave\nshot final\n"
          "key Enter\n",
          true};
    case Script::kTooLongWait:
      return {"wait 999999\nkey Down\nwait 2\n", false};
    case Script::kBomAndTabs:
      return {"\xEF\xBB\xBFkey\tDown\n\tkey  Down\nkey\t Down\nkey Down\t\nwait\t1\nkey\tEnter\n",
              false};
  }
  return {"", false};
}

// What an output is after the run.
enum class After {
  kAbsent,   // no file of that name
  kEarlier,  // the earlier file, byte for byte
  kWhole,    // a whole new file: the golden application, a PNG that reads
             // back, a screen file ending in its closing brace
  kLink,     // the symbolic link that stood there, still pointing at the
             // untouched victim file
};

struct Case {
  std::string name;
  Script script = Script::kCourier;
  // strace's fault, `SYSCALL:...` as its -e inject= takes it; empty for a
  // plain run.
  std::string inject = "";
  // Runs in the child before strace and the program start: ignores a
  // signal, sets a limit. Cores are always off.
  void (*in_child)() = nullptr;
  // Puts earlier files, links and modes into the run's directory.
  std::function<void(const fs::path& cwd)> prepare = nullptr;
  int exit_code = 0;
  std::string message = "";  // a part of standard error; empty: nothing checked
  After app = After::kAbsent;
  After shot = After::kAbsent;
  After screen = After::kAbsent;
  // A second, plain run follows (after a kill outright); the outputs are
  // checked after it.
  bool run_again = false;
  mode_t app_mode = 0;    // the application file's mode bits, if not 0
  bool frames = false;    // the run saves every frame into frames/
  int frames_saved = -1;  // how many frames stand afterwards, if not -1
};

using testing::ReadFile;

void EarlierApp(const fs::path& cwd) {
  std::ofstream(cwd / "Night_Ow.APP", std::ios::binary) << kEarlierApp;
}

void EarlierOutputs(const fs::path& cwd) {
  fs::create_directory(cwd / "shots");
  std::ofstream(cwd / "shots" / "menu.png", std::ios::binary) << kEarlierShot;
  std::ofstream(cwd / "screen.json", std::ios::binary) << kEarlierScreen;
}

void NoCores() {
  const rlimit none{0, 0};
  ::setrlimit(RLIMIT_CORE, &none);
}

std::string SignalAtWrite(int sig, int when) {
  return "write:signal=" + std::to_string(sig) + ":when=" + std::to_string(when);
}

std::string Name(int sig) {
  const char* abbrev = sigabbrev_np(sig);
  if (abbrev) return abbrev;
  return sig == SIGRTMIN ? "RTMIN" : "RTMAX";
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  // Every ending signal during the application file's fifth line: the
  // earlier file stays, no temporary file is left, the status is 128 + n.
  // The signals come from the clean-up's own list; their names in the line
  // are checked against the C library's.
  std::vector<int> ending;
  for (const posix::SignalCleanup::NamedSignal& named : posix::SignalCleanup::kNamedEndingSignals) {
#ifdef SIGSTKFLT
    // Sent by nothing today; the clean-up's own test has it.
    if (named.sig == SIGSTKFLT) continue;
#endif
    ending.push_back(named.sig);
  }
  ending.push_back(SIGRTMIN);
  ending.push_back(SIGRTMAX);
  for (int sig : ending) {
    Case c{"Sig" + Name(sig) + "DuringTheApplication", Script::kCourier, SignalAtWrite(sig, 5)};
    c.prepare = EarlierApp;
    c.exit_code = 128 + sig;
    c.app = After::kEarlier;
    // The end is said in one line; the real-time signals by their place.
    const std::string name = sig == SIGRTMIN   ? "SIGRTMIN+0"
                             : sig == SIGRTMAX ? "SIGRTMAX"
                             : sig == SIGIO    ? "SIGIO"
                                               : "SIG" + Name(sig);
    c.message = "moonform: ended by " + name + "; nothing was saved\n";
    cases.push_back(c);
  }
  {
    Case c{"SigtermWithTheApplicationWholeButNotYetNamed", Script::kCourier,
           "fsync:signal=" + std::to_string(SIGTERM) + ":when=1"};
    c.prepare = EarlierApp;
    c.exit_code = 128 + SIGTERM;
    c.app = After::kEarlier;
    c.message = "moonform: ended by SIGTERM; nothing was saved\n";
    cases.push_back(c);
  }
  {
    // At the directory's flush, after the rename: the new file stands, and
    // the line says so.
    Case c{"SigtermOnceTheApplicationIsNamed", Script::kCourier,
           "fsync:signal=" + std::to_string(SIGTERM) + ":when=2"};
    c.prepare = EarlierApp;
    c.exit_code = 128 + SIGTERM;
    c.app = After::kWhole;
    c.message = "moonform: ended by SIGTERM; Night_Ow.APP was saved\n";
    cases.push_back(c);
  }
  {
    // Killed outright: nothing can clean up, the temporary file stays; the
    // next run of the same name removes it and writes its file whole.
    Case c{"SigkillLeavesATemporaryThatTheNextRunRemoves", Script::kCourier,
           SignalAtWrite(SIGKILL, 5)};
    c.prepare = EarlierApp;
    c.exit_code = 128 + SIGKILL;
    c.app = After::kWhole;
    c.run_again = true;
    cases.push_back(c);
  }
  // Signals ignored at the start (nohup, trap '' INT) stay ignored: the run
  // goes on to its end.
  {
    Case c{"SighupIgnoredAsUnderNohup", Script::kCourier, SignalAtWrite(SIGHUP, 5),
           [] { std::signal(SIGHUP, SIG_IGN); }};
    c.prepare = EarlierApp;
    c.app = After::kWhole;
    cases.push_back(c);
  }
  {
    Case c{"SigintIgnoredByTheShell", Script::kCourier, SignalAtWrite(SIGINT, 5),
           [] { std::signal(SIGINT, SIG_IGN); }};
    c.app = After::kWhole;
    cases.push_back(c);
  }
  {
    Case c{"SigpipeIgnoredByTheParent", Script::kCourier, SignalAtWrite(SIGPIPE, 5),
           [] { std::signal(SIGPIPE, SIG_IGN); }};
    c.app = After::kWhole;
    cases.push_back(c);
  }
  // File-system faults of the application file.
  {
    Case c{"AFileSizeLimitIsAFullDisk", Script::kCourier, "", [] {
             const rlimit small{600, 600};
             ::setrlimit(RLIMIT_FSIZE, &small);
           }};
    c.prepare = EarlierApp;
    c.exit_code = 101;
    c.message = "Runtime error 101 at ";
    c.app = After::kEarlier;
    cases.push_back(c);
  }
  {
    Case c{"AFailedFlushIsADiskError", Script::kCourier, "fsync:error=EIO:when=1"};
    c.prepare = EarlierApp;
    c.exit_code = 101;
    c.message = "Runtime error 101 at ";
    c.app = After::kEarlier;
    cases.push_back(c);
  }
  {
    Case c{"AFullDiskAtALine", Script::kCourier, "write:error=ENOSPC:when=9"};
    c.exit_code = 101;
    c.message = "Runtime error 101 at ";
    cases.push_back(c);
  }
  {
    // Only the permission bits pass on; as root the owner and group too.
    Case c{"AReplacedFileKeepsOnlyItsPermissionBits", Script::kCourier};
    c.prepare = [](const fs::path& cwd) {
      EarlierApp(cwd);
      if (::geteuid() == 0) {
        ASSERT_EQ(::chown((cwd / "Night_Ow.APP").c_str(), 1234, 2345), 0);
      }
      fs::permissions(cwd / "Night_Ow.APP", fs::perms(04755));
    };
    c.app = After::kWhole;
    c.app_mode = 0755;
    cases.push_back(c);
  }
  // Pictures and the screen file: written whole or not at all.
  {
    Case c{"AFullDiskWritingAPicture", Script::kLeave, "write:error=ENOSPC:when=1"};
    c.prepare = EarlierOutputs;
    c.exit_code = 74;
    c.message = "shots/menu.png: No space left on device";
    c.shot = After::kEarlier;
    c.screen = After::kWhole;  // the final screen is saved after a halt too
    cases.push_back(c);
  }
  {
    Case c{"SigusrOneWritingAPicture", Script::kLeave, SignalAtWrite(SIGUSR1, 1)};
    c.prepare = EarlierOutputs;
    c.exit_code = 128 + SIGUSR1;
    c.shot = After::kEarlier;
    c.screen = After::kEarlier;
    cases.push_back(c);
  }
  {
    Case c{"APictureNeverGoesThroughALink", Script::kLeave};
    c.prepare = [](const fs::path& cwd) {
      fs::create_directory(cwd / "shots");
      std::ofstream(cwd / "victim", std::ios::binary) << kEarlierShot;
      fs::create_symlink("../victim", cwd / "shots" / "menu.png");
    };
    c.exit_code = 74;
    c.message = "shots/menu.png: a symbolic link stands there, and links are not followed";
    c.shot = After::kLink;
    c.screen = After::kWhole;
    cases.push_back(c);
  }
  {
    Case c{"AReadOnlyPictureIsNotReplaced", Script::kLeave};
    c.prepare = [](const fs::path& cwd) {
      EarlierOutputs(cwd);
      fs::permissions(cwd / "shots" / "menu.png", fs::perms(0444));
    };
    c.exit_code = 74;
    c.message = "shots/menu.png: the file is read-only";
    c.shot = After::kEarlier;
    c.screen = After::kWhole;
    cases.push_back(c);
  }
  {
    // The shot and its directory are flushed first, then the screen file.
    Case c{"AFullDiskWritingTheScreenFile", Script::kLeave, "fsync:error=ENOSPC:when=1"};
    c.prepare = EarlierOutputs;
    c.exit_code = 74;
    c.message = "--screen-out: cannot write screen.json: No space left on device";
    c.shot = After::kWhole;
    c.screen = After::kEarlier;
    cases.push_back(c);
  }
  {
    Case c{"SigtermWritingTheScreenFile", Script::kLeave,
           "fsync:signal=" + std::to_string(SIGTERM) + ":when=1"};
    c.prepare = EarlierOutputs;
    c.exit_code = 128 + SIGTERM;
    c.shot = After::kWhole;
    c.screen = After::kEarlier;
    cases.push_back(c);
  }
  {
    Case c{"PicturesAndTheScreenFileReplaceEarlierOnes", Script::kLeave};
    c.prepare = EarlierOutputs;
    c.shot = After::kWhole;
    c.screen = After::kWhole;
    cases.push_back(c);
  }
  {
    // Temporary files of runs killed outright, one of the application file
    // and one of a frame; process numbers above the kernel's largest are
    // never alive.
    Case c{"StaleTemporariesOfKilledRunsAreRemoved", Script::kCourier};
    c.prepare = [](const fs::path& cwd) {
      fs::create_directory(cwd / "frames");
      std::ofstream(cwd / ".Night_Ow.APP.99999999-0.tmp") << "part of an application";
      std::ofstream(cwd / "frames" / ".000007.png.99999999-0.tmp") << "part of a picture";
    };
    c.app = After::kWhole;
    c.frames = true;
    cases.push_back(c);
  }
  {
    // Every frame takes its name by a rename; the third fails.
    Case c{"AFailedFrameLeavesTheFramesBeforeIt", Script::kLeave, "rename:error=ENOSPC:when=3"};
    c.exit_code = 74;
    c.message = "frames/000003.png: No space left on device";
    c.frames = true;
    c.frames_saved = 2;
    c.screen = After::kWhole;
    cases.push_back(c);
  }
  // Key scripts.
  {
    Case c{"EntriesAfterTheShowsEndAreReported", Script::kLeaveAndMore};
    c.message = "keys: the show ended before line 7; that line and the ones after it were not used";
    c.screen = After::kWhole;
    cases.push_back(c);
  }
  {
    Case c{"WaitsBeyondTheBoundAreRefusedAtReadTime", Script::kTooLongWait};
    c.exit_code = 2;
    c.message = "keys: key script line 3: the waits add up to 1000001 frames";
    cases.push_back(c);
  }
  {
    Case c{"AByteOrderMarkAndTabsAreRead", Script::kBomAndTabs};
    cases.push_back(c);
  }
  return cases;
}

using testing::kSanitized;

// The fault as strace is to inject it in this build (see the top).
std::string Injected(const std::string& inject, Script script) {
  if (!kSanitized || !inject.starts_with("write:")) return inject;
  // A script with outputs writes its shot first, which has no fsync of its
  // own but a rename; strace's signal comes as the call returns, so the
  // rename is failed too and the file doesn't take its name.
  const bool shot = TextOf(script).outputs;
  std::string what = inject.substr(6);
  if (shot && what.starts_with("signal=")) what = "error=EINTR:" + what;
  std::string fault = (shot ? "rename:" : "fsync:") + what;
  return fault.substr(0, fault.rfind(":when=")) + ":when=1";
}

// Whether strace can run a program here; the reason when it can't.
bool StraceWorks(std::string* why) {
  if (std::system("strace -o /dev/null true >/dev/null 2>&1") != 0) {
    *why = "strace is missing or may not trace here (apt-get install strace)";
    return false;
  }
  return true;
}

// A failing case names itself, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class ReliabilityTest : public ::testing::TestWithParam<Case> {};

// The names in `dir` and its shots folder that a run may leave; a hidden one
// is a temporary file left behind.
std::set<std::string> Hidden(const fs::path& dir) {
  std::set<std::string> hidden;
  for (const fs::path& d : {dir, dir / "shots", dir / "frames"}) {
    if (!fs::is_directory(d)) continue;
    for (const auto& e : fs::directory_iterator(d)) {
      const std::string name = e.path().filename().string();
      if (name[0] == '.') hidden.insert(name);
    }
  }
  return hidden;
}

void ExpectAfter(const fs::path& p, After after, const std::string& earlier, Script script) {
  SCOPED_TRACE(p.filename().string());
  switch (after) {
    case After::kAbsent:
      EXPECT_FALSE(fs::exists(fs::symlink_status(p)));
      break;
    case After::kEarlier:
      EXPECT_EQ(ReadFile(p), earlier);
      break;
    case After::kWhole:
      if (p.extension() == ".APP") {
        EXPECT_EQ(ReadFile(p), ReadFile(fs::path(MOONFORM_FIXTURES) / "appfile" / "Night_Ow.APP"));
      } else if (p.extension() == ".png") {
        EXPECT_TRUE(testing::ReadIndexedPng(p.string()).ok);
      } else {
        const std::string text = ReadFile(p);
        EXPECT_EQ(text.rfind("{\n", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with("}\n")) << text;
      }
      break;
    case After::kLink:
      EXPECT_TRUE(fs::is_symlink(fs::symlink_status(p)));
      EXPECT_EQ(ReadFile(p.parent_path().parent_path() / "victim"), earlier);
      break;
  }
  (void)script;
}

TEST_P(ReliabilityTest, EndsAsPromisedAndLeavesNoPartialFile) {
  const Case& c = GetParam();
  std::string why;
  if (!c.inject.empty() && !StraceWorks(&why)) GTEST_SKIP() << why;

  TempDir dir;
  const ScriptText script = TextOf(c.script);
  const std::string keys = dir.Write("keys", script.text);
  const fs::path cwd = dir.path() / "cwd";
  fs::create_directory(cwd);
  if (c.prepare) c.prepare(cwd);
  if (::testing::Test::HasFatalFailure()) return;

  std::vector<std::string> args = {"--headless", "--keys", keys, "--seed", "7"};
  if (script.outputs) {
    for (const char* a : {"--shots", "shots", "--screen-out", "screen.json"}) args.push_back(a);
  }
  if (c.frames) {
    args.push_back("--frames");
    args.push_back("frames");
  }
  std::vector<std::string> wrapper;
  const std::string inject = Injected(c.inject, c.script);
  if (!inject.empty()) {
    // LeakSanitizer can't check a traced process; the sanitizer build's other
    // checks stay on.
    const char* asan = std::getenv("ASAN_OPTIONS");
    wrapper = {
        "strace",
        "-o",
        "/dev/null",
        "-E",
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0",
        "-e",
        "trace=" + inject.substr(0, inject.find(':')),
        "-e",
        "inject=" + inject};
  }
  static void (*in_child)() = nullptr;
  in_child = c.in_child;
  RunningMoonform run(
      args, cwd.string(),
      [] {
        NoCores();
        if (in_child) in_child();
      },
      wrapper);
  const auto r = run.Wait();
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  if (!c.message.empty()) {
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  if (c.run_again) {
    EXPECT_EQ(Hidden(cwd).size(), 1u) << "a kill outright leaves the temporary file";
    RunningMoonform again(args, cwd.string(), NoCores);
    const auto r2 = again.Wait();
    EXPECT_EQ(r2.exit_code, 0) << r2.err;
  }

  EXPECT_EQ(Hidden(cwd), std::set<std::string>{}) << "a temporary file was left";
  ExpectAfter(cwd / "Night_Ow.APP", c.app, kEarlierApp, c.script);
  ExpectAfter(cwd / "shots" / "menu.png", c.shot, kEarlierShot, c.script);
  ExpectAfter(cwd / "screen.json", c.screen, kEarlierScreen, c.script);
  if (c.frames_saved >= 0) {
    std::set<std::string> frames;
    for (int n = 1; n <= c.frames_saved; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "%06d.png", n);
      frames.insert(name);
      EXPECT_TRUE(testing::ReadIndexedPng((cwd / "frames" / name).string()).ok) << name;
    }
    EXPECT_EQ(testing::Entries(cwd / "frames"), frames);
  }
  if (c.app_mode != 0) {
    struct stat st {};
    ASSERT_EQ(::stat((cwd / "Night_Ow.APP").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.app_mode);
    if (::geteuid() == 0) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 2345u);
    }
  }
}

std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ReliabilityTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace moonform
