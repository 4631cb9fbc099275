// SPDX-License-Identifier: GPL-2.0-or-later
// The recordings (`--record`, `--record-keys`, Ctrl+F12's numbered video)
// are written as the pictures are: aside and named whole, never through a
// link, never into a FIFO, a directory or a read-only file, every name a
// file name (never one of FFmpeg's addresses), and a recording that fails
// costs nothing but itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "capture/key_recorder.h"
#include "capture/session_capture.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/answers.h"
#include "support/fakes.h"
#include "support/files.h"
#include "support/on_path.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform {
namespace {

namespace fs = std::filesystem;
using testing::Entries;
using testing::ReadFile;
using testing::RunMoonform;
using testing::TempDir;

constexpr const char* kLeaveScript = "wait 40\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";

// The Courier application whose file is the golden Night_Ow.APP.
const std::string kCourierScript = "key Down\nkey Enter\n" + testing::NightOwlKeys();

const std::string kEarlier = "an earlier file";

bool IsAvi(const fs::path& path) {
  const std::string head = ReadFile(path).substr(0, 12);
  return head.size() == 12 && head.starts_with("RIFF") && head.substr(8) == "AVI ";
}

// Which recording a row names.
enum class Option { kRecord, kRecordKeys };

struct NameCase {
  std::string name;
  Option option;
  std::string file;  // the name given, relative to the run's directory
  std::function<void(const fs::path& cwd)> prepare = nullptr;
  int exit_code = 0;
  std::string message = "";  // all of standard error
  std::function<void(const fs::path& cwd)> check = nullptr;
};

void Victim(const fs::path& cwd) {
  testing::WriteFile(cwd / "care.txt", kEarlier);
}

std::vector<NameCase> NameCases() {
  std::vector<NameCase> cases;
  // What stands under the name, for either option: refused before the show
  // (and before any terminal is looked at), one line, exit code 74, nothing
  // touched.
  struct Standing {
    const char* what;
    std::function<void(const fs::path& file)> make;
    const char* message;
    std::function<void(const fs::path& file)> check;
  };
  const Standing standing[] = {
      {"ALink",
       [](const fs::path& f) {
         Victim(f.parent_path());
         fs::create_symlink("care.txt", f);
       },
       "a symbolic link stands there, and links are not followed",
       [](const fs::path& f) {
         EXPECT_TRUE(fs::is_symlink(fs::symlink_status(f)));
         EXPECT_EQ(ReadFile(f.parent_path() / "care.txt"), kEarlier);
       }},
      {"AReadOnlyFile",
       [](const fs::path& f) {
         testing::WriteFile(f, kEarlier);
         fs::permissions(f, fs::perms(0444));
       },
       "the file is read-only", [](const fs::path& f) { EXPECT_EQ(ReadFile(f), kEarlier); }},
      {"AFifo", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); },
       "something other than a regular file stands there",
       [](const fs::path& f) { EXPECT_TRUE(fs::is_fifo(f)); }},
      {"ADirectory", [](const fs::path& f) { fs::create_directory(f); }, "Is a directory",
       [](const fs::path& f) { EXPECT_TRUE(fs::is_empty(f)); }},
      {"AMissingDirectory", nullptr, "No such file or directory", nullptr},
  };
  for (const Standing& s : standing) {
    for (const Option option : {Option::kRecord, Option::kRecordKeys}) {
      const bool video = option == Option::kRecord;
      const std::string file = std::string(s.make ? "" : "no/such/") + (video ? "v.avi" : "k.keys");
      NameCase c{(video ? "VideoOn" : "KeysOn") + std::string(s.what), option, file};
      if (s.make) c.prepare = [make = s.make, file](const fs::path& cwd) { make(cwd / file); };
      c.exit_code = 74;
      c.message = std::string(video ? "moonform: --record " : "moonform: --record-keys ") + file +
                  ": " + s.message + "\n";
      if (s.check) c.check = [check = s.check, file](const fs::path& cwd) { check(cwd / file); };
      cases.push_back(c);
    }
  }
  // Names that FFmpeg would take for one of its addresses are file names:
  // the video lands under exactly that name, nothing goes to standard output
  // or to a socket.
  const struct {
    const char* name;
    const char* file;
    const char* directory;  // made first
  } addresses[] = {
      {"PipeIsAFileName", "pipe:1.avi", nullptr},
      {"FileIsAFileName", "file:v.avi", nullptr},
      {"AColonIsAFileName", "12:30.avi", nullptr},
      {"TcpIsAFileName", "tcp://127.0.0.1:47123/x.avi", "tcp:/127.0.0.1:47123"},
  };
  for (const auto& a : addresses) {
    NameCase c{a.name, Option::kRecord, a.file};
    if (a.directory) {
      c.prepare = [d = std::string(a.directory)](const fs::path& cwd) {
        fs::create_directories(cwd / d);
      };
    }
    c.exit_code = 0;
    c.check = [file = std::string(a.file)](const fs::path& cwd) {
      EXPECT_TRUE(IsAvi(cwd / file));
      EXPECT_FALSE(fs::exists(cwd / "v.avi"));
      for (const auto& e : fs::recursive_directory_iterator(cwd)) {
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file was left";
      }
    };
    cases.push_back(c);
  }
  return cases;
}

// A failing case names itself, not its bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.name;
}

class RecordingNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(RecordingNameTest, EndsAsThePicturesDo) {
  const NameCase& c = GetParam();
  if (c.exit_code == 0 && !testing::OnPath("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const fs::path cwd = dir.path() / "cwd";
  fs::create_directory(cwd);
  if (c.prepare) c.prepare(cwd);
  if (HasFatalFailure()) return;
  // A key script is recorded by a live front-end; its name is refused before
  // the front-end looks for its terminal.
  const std::vector<std::string> args =
      c.option == Option::kRecord
          ? std::vector<std::string>{"--headless", "--keys",   keys,  "--seed",
                                     "7",          "--record", c.file}
          : std::vector<std::string>{"--terminal", "--record-keys", c.file};
  const auto run = RunMoonform(args, cwd.string());
  EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
  EXPECT_EQ(run.err, c.message);
  if (c.exit_code == 0) {
    static const auto plain =
        RunMoonform({"--headless", "--keys", keys, "--seed", "7"}, dir.path().string());
    EXPECT_EQ(run.out, plain.out) << "only the closing text goes to standard output";
  } else {
    EXPECT_EQ(run.out, "") << "the show never started";
  }
  if (c.check) c.check(cwd);
}

std::string CaseName(const ::testing::TestParamInfo<NameCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Names, RecordingNameTest, ::testing::ValuesIn(NameCases()), CaseName);

// A keyboard that always has the letter `a` waiting.
class EndlessKeys final : public platform::Keyboard {
 public:
  bool KeyPressed() override { return true; }
  std::uint8_t ReadKey() override { return 'a'; }
};

// Key scripts under names FFmpeg would read as addresses, or with a line
// break in them: the script lands under the name, and the name never breaks
// out of the header's comment.
TEST(KeyScriptNameTest, EveryNameIsAFileNameAndStaysInItsComment) {
  TempDir dir;
  fs::create_directories(dir.path() / "tcp:/127.0.0.1:47123");
  for (const char* name : {"pipe:1.keys", "file:k.keys", "12:30.keys",
                           "tcp://127.0.0.1:47123/x.keys", "line\nkey Enter\n.keys"}) {
    SCOPED_TRACE(name);
    const std::string path = dir / name;
    EndlessKeys keys;
    capture::KeyRecorder recorder(path, 42, keys);
    recorder.KeyPressed();
    recorder.ReadKey();
    EXPECT_TRUE(recorder.Finish());
    const std::string script = ReadFile(path);
    EXPECT_TRUE(script.ends_with("\nseed 42\ntype a\n")) << script;
    // Two comment lines, then the seed: nothing of the name became an entry.
    EXPECT_EQ(script.find("\nseed 42\n"), script.find('\n', script.find('\n') + 1)) << script;
  }
}

// A key script that a size limit cuts says so in one line and is removed:
// no cut script is left under the name or aside.
TEST(KeyScriptNameTest, ACutScriptIsRemovedWithOneLine) {
  TempDir dir;
  const std::string path = dir / "session.keys";
  const std::string err = dir / "err.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    if (!std::freopen(err.c_str(), "w", stderr)) ::_exit(90);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EndlessKeys keys;
    capture::KeyRecorder recorder(path, 7, keys);
    for (int i = 0; i < 2000; ++i) {
      recorder.FrameBoundary();
      recorder.KeyPressed();
      recorder.ReadKey();
    }
    ::_exit(recorder.Finish() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(err),
            "moonform: --record-keys " + path + ": cannot write the key script: File too large\n");
  EXPECT_EQ(Entries(dir.path()), std::set<std::string>{"err.txt"});
}

// A full small disk: the video fills it and fails, its temporary file goes
// at once, and the application file is then written whole, as without a
// recording; the exit code is 0. The tmpfs is mounted in a mount namespace
// of its own (root), so nothing is left mounted.
TEST(RecordingSpaceTest, AFullDiskCostsTheRecordingNotTheApplication) {
  if (::geteuid() != 0 || !testing::OnPath("unshare")) GTEST_SKIP() << "needs root and unshare";
  TempDir dir;
  const std::string keys = dir.Write("courier.keys", kCourierScript);
  fs::create_directory(dir.path() / "disk");
  fs::create_directory(dir.path() / "out");
  const std::string script =
      "mount -t tmpfs -o size=64k none \"$1\" || exit 77; cd \"$1\" || exit 1; "
      "\"$2\" --headless --keys \"$3\" --seed 7 --record v.avi >\"$4/stdout\" 2>\"$4/stderr\"; "
      "echo $? >\"$4/code\"; ls -A >\"$4/entries\"; cp Night_Ow.APP \"$4/\" 2>/dev/null; exit 0";
  const fs::path out = dir.path() / "out";
  const int code = testing::RunCommand(
      {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh",
       (dir.path() / "disk").string(), MOONFORM_BINARY, keys, out.string()},
      {}, dir.path());
  if (code == 77) GTEST_SKIP() << "a tmpfs can't be mounted here";
  ASSERT_EQ(code, 0);
  EXPECT_EQ(ReadFile(out / "code"), "0\n") << ReadFile(out / "stderr");
  EXPECT_EQ(ReadFile(out / "stderr"),
            "moonform: recording v.avi stopped: cannot write: No space left on device\n");
  EXPECT_EQ(ReadFile(out / "entries"), "Night_Ow.APP\n");
  EXPECT_EQ(ReadFile(out / "Night_Ow.APP"),
            ReadFile(fs::path(MOONFORM_FIXTURES) / "appfile" / "Night_Ow.APP"));
}

// Ctrl+F12's numbered video takes its number by creating the file: a
// dangling link under the first number is passed over, never written
// through, and the video lands under the next.
TEST(NumberedVideoTest, ADanglingLinkIsPassedOver) {
  TempDir dir;
  fs::create_directory(dir.path() / "victimdir");
  fs::create_symlink("victimdir/x", dir.path() / "moonform-0001.avi");
  testing::TestDisplay display;
  EndlessKeys keys;
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  capture::SessionCapture capture("", capture::Encoding::kOwnThread, "", 0, display, keys, screen);
  const std::string started = capture.ToggleVideo(dir.path().string());
  EXPECT_EQ(started, dir / "moonform-0002.avi");
  for (int i = 0; i < 5; ++i) capture.OnFrameBoundary(display);
  EXPECT_EQ(capture.ToggleVideo(dir.path().string()), "");
  capture.Finish();
  EXPECT_TRUE(fs::is_empty(dir.path() / "victimdir"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.path() / "moonform-0001.avi")));
  EXPECT_TRUE(IsAvi(dir.path() / "moonform-0002.avi"));
  EXPECT_EQ(Entries(dir.path()),
            (std::set<std::string>{"moonform-0001.avi", "moonform-0002.avi", "victimdir"}));
}

// Under umask 0222 every new file is read-only, Ctrl+F12's placeholder too:
// the video still replaces the program's own placeholder (and keeps its
// mode), where a read-only file of the user's would be refused.
TEST(NumberedVideoTest, AReadOnlyUmaskStillRecords) {
  TempDir dir;
  testing::TestDisplay display;
  EndlessKeys keys;
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  const mode_t before = ::umask(0222);
  std::string started;
  {
    capture::SessionCapture capture("", capture::Encoding::kOwnThread, "", 0, display, keys,
                                    screen);
    started = capture.ToggleVideo(dir.path().string());
    for (int i = 0; i < 5; ++i) capture.OnFrameBoundary(display);
    capture.Finish();
  }
  ::umask(before);
  EXPECT_EQ(started, dir / "moonform-0001.avi");
  EXPECT_TRUE(IsAvi(dir.path() / "moonform-0001.avi"));
  EXPECT_EQ(fs::status(dir.path() / "moonform-0001.avi").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

// A run in a pid namespace of its own (a container, `unshare --pid`) has a
// process number that means nothing outside: its temporary file is still
// locked, so a run outside that writes the same name leaves it alone. The
// inner run records a long video (its temporary stays while it runs), under
// a process number no process outside has.
TEST(StaleTemporaryTest, ARunInAnotherPidNamespaceKeepsItsTemporary) {
  if (::geteuid() != 0 || !testing::OnPath("unshare")) GTEST_SKIP() << "needs root and unshare";
  TempDir dir;
  const std::string long_keys = dir.Write("long.keys", "wait 1000000\n");
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const fs::path cwd = dir.path() / "cwd";
  fs::create_directory(cwd);
  testing::RunningMoonform inner(
      {"--headless", "--keys", long_keys, "--record", "v.avi"}, cwd.string(), nullptr,
      {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child", "sh", "-c",
       "echo 4000000 >/proc/sys/kernel/ns_last_pid 2>/dev/null; \"$@\"", "sh"});
  // Its temporary file, once it has frames in it.
  std::string temporary;
  for (int tries = 0; tries < 1000 && temporary.empty(); ++tries) {
    for (const auto& e : fs::directory_iterator(cwd)) {
      std::error_code ec;
      if (e.path().filename().string().starts_with(".v.avi.") && fs::file_size(e.path(), ec) > 0)
        temporary = e.path().filename().string();
    }
    if (temporary.empty()) ::usleep(10'000);
  }
  ASSERT_FALSE(temporary.empty()) << "the inner run never started its video";
  const pid_t inner_pid = std::atoi(temporary.c_str() + std::string(".v.avi.").size());
  if (::kill(inner_pid, 0) == 0) {
    GTEST_SKIP() << "process " << inner_pid << " also exists out here; the number can't mislead";
  }
  const auto outer = RunMoonform({"--headless", "--keys", keys, "--record", "v.avi"}, cwd.string());
  EXPECT_EQ(outer.exit_code, 0) << outer.err;
  EXPECT_TRUE(IsAvi(cwd / "v.avi"));
  EXPECT_EQ(Entries(cwd), (std::set<std::string>{"v.avi", temporary}))
      << "the live inner run's temporary file was removed";
}

}  // namespace
}  // namespace moonform
