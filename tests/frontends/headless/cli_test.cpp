// SPDX-License-Identifier: GPL-2.0-or-later
// The headless command line is a contract that scripts are written against:
// these tests run the built program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>
#include <vector>

#include "cli/version.h"
#include "runner/exit_codes.h"
#include "support/files.h"
#include "support/image.h"
#include "support/run_program.h"

namespace moonform {
namespace {

namespace fs = std::filesystem;
using testing::RunMoonform;
using testing::TempDir;

// Runs the built program headless with key scripts written to temporary folders, and checks what a
// calling script can see: exit codes, the two output streams and the files left behind.
// RunMoonform waits for the result, while RunningMoonform also takes a function that changes the
// child's standard output. Most runs share kLeaveScript, which leaves the menu without filling in
// an application. Lines counts line ends, which is how the tests hold error reports to a single
// line.
int Lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

const char* kLeaveScript =
    "# down to Leave and out\n"
    "wait 5\n"
    "shot menu\n"
    "key Down\nkey Down\nkey Down\nkey Down\n"
    "key Enter\n";

// The program answers --version itself; the command line's other cases are
// read in-process (command_line_test.cpp).
TEST(HeadlessCliTest, VersionIsPrintedByTheProgram) {
  const auto version = RunMoonform({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // The expected text takes the program's own version constant, so a new version needs no change
  // here.
  EXPECT_EQ(version.out, std::string("moonform ") + cli::kVersion + "\n");
}

// A key script that can't be read or isn't one, and a command line that
// the headless front-end itself refuses.
TEST(HeadlessCliTest, BadKeyScriptsGetOneLineAndTheUsageCode) {
  TempDir dir;
  const std::string good = dir.Write("good.keys", "key Enter\n");
  const std::string bad = dir.Write("bad.keys", "key Enter\nkey Jump\n");
  const std::string nul = dir.Write("nul.keys", std::string("key Enter\ntype a\0b\n", 19));
  std::string bytes;
  for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(0x80 + (i * 7) % 0x7F + 1);
  const std::string binary = dir.Write("binary.keys", bytes);
  const std::string huge = dir.Write("huge.keys", std::string(2 * 1024 * 1024, '#'));
  const std::string long_type = dir.Write("long.keys", "type " + std::string(1001, 'a') + "\n");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--headless", "--keys", dir / "missing.keys"},
       "cannot read the key script: No such file or directory"},
      {{"--headless", "--keys", good + "/x"}, "cannot read the key script: Not a directory"},
      {{"--headless", "--keys", bad}, "line 2: unknown key name 'Jump'"},
      {{"--headless", "--keys", dir.path().string()}, "is a directory, not a key script"},
      {{"--headless", "--keys", "/dev/zero"}, "larger than 1024 KiB"},
      {{"--headless", "--keys", huge}, "larger than 1024 KiB"},
      {{"--headless", "--keys", nul}, "line 2: holds a NUL byte"},
      {{"--headless", "--keys", binary}, "line 1: unknown entry '\\x"},
      {{"--headless", "--keys", long_type}, "line 1: a 'type' line types at most 1000"},
      // A name the user gave is shown escaped, never sent to the terminal.
      {{"--headless", "--keys", dir / "gone\x1b]0;title\x07\u202e.keys"},
       "gone\\x1B]0;title\\x07U+202E.keys: cannot read the key script"},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const auto& a : c.args) args += " '" + a + "'";
    SCOPED_TRACE(args);
    const auto r = RunMoonform(c.args);
    EXPECT_EQ(r.exit_code, runner::kExitUsage);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_LT(r.err.size(), 300u) << r.err;
  }
}

// What the command line asks for is refused in one order in every native
// front-end, before any of them looks for its terminal or its window: a
// recording that can't be made (74) before a bad form (65).
TEST(HeadlessCliTest, EveryFrontEndRefusesTheSameFaultFirst) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const std::string bad_form = dir.Write("bad.toml", "title = 7\n");
  fs::create_directories(dir.path() / "video.avi");
  fs::create_directories(dir.path() / "session.keys");
  const std::vector<std::string> bad_video = {"--record", dir / "video.avi"};
  const std::vector<std::string> bad_keys = {"--record-keys", dir / "session.keys"};
  const std::vector<std::string> form = {"--form", bad_form};
  std::vector<std::pair<const char*, std::vector<std::string>>> front_ends = {
      {"headless", {"--headless", "--keys", keys}}};
#if MOONFORM_HAVE_TERMINAL
  front_ends.push_back({"terminal", {"--terminal"}});
#endif
#if MOONFORM_HAVE_WINDOW
  front_ends.push_back({"window", {"--window"}});
#endif
  const struct {
    const char* faults;
    std::vector<std::vector<std::string>> parts;
    int code;
    bool live = false;  // --record-keys records live sessions only
  } cases[] = {
      {"a bad form", {form}, runner::kExitBadForm},
      {"a video that can't be written", {bad_video}, runner::kExitOutputFailed},
      {"a key script that can't be written", {bad_keys}, runner::kExitOutputFailed, true},
      {"a bad form and a bad video", {form, bad_video}, runner::kExitOutputFailed},
      {"a bad video and a bad form", {bad_video, form}, runner::kExitOutputFailed},
      {"a bad form and a bad key script", {form, bad_keys}, runner::kExitOutputFailed, true},
  };
  for (const auto& [name, front_end] : front_ends) {
    for (const auto& c : cases) {
      if (c.live && front_end[0] == "--headless") continue;
      SCOPED_TRACE(std::string(name) + " with " + c.faults);
      std::vector<std::string> args = front_end;
      for (const auto& part : c.parts) args.insert(args.end(), part.begin(), part.end());
      const auto r = RunMoonform(args, dir.path().string());
      EXPECT_EQ(r.exit_code, c.code) << r.err;
      EXPECT_EQ(Lines(r.err), 1) << r.err;
    }
  }
}

// A recording whose file can't be created (here a path that fits, but not
// the temporary file's beside it, which is longer) stops the run before the
// show, with its one line: no picture is taken, no file written.
TEST(HeadlessCliTest, ARecordingThatCantBeCreatedStopsTheRunBeforeTheShow) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  // Folders 200 characters a name down to 4086 characters of relative path,
  // made one below the other (the whole path is longer than a path may be).
  std::string folders;
  int at = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(at, 0);
  while (folders.size() < 4086) {
    const std::string name(std::min<std::size_t>(200, 4086 - folders.size() - 1), 'd');
    ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0) << std::strerror(errno);
    const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(at);
    ASSERT_GE(next, 0);
    at = next;
    folders += (folders.empty() ? "" : "/") + name;
  }
  ::close(at);
  ASSERT_EQ(folders.size(), 4086u);
  const auto r = RunMoonform(
      {"--headless", "--keys", keys, "--shots", "shots", "--record", folders + "/v.avi"},
      dir.path().string());
  EXPECT_EQ(r.exit_code, runner::kExitOutputFailed) << r.err;
  EXPECT_EQ(Lines(r.err), 1) << r.err;
  EXPECT_NE(r.err.find("File name too long"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(dir.path() / "shots")) << "the show ran";
}

// Shots are written aside and renamed as they come, and reach the disk once,
// at the end of the run (one sync of their file system), not each on its
// own: a script of many shots waits for the disk once.
TEST(HeadlessCliTest, ShotsReachTheDiskOnceAtTheEnd) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempDir dir;
  std::string script = "wait 5\n";
  for (int i = 0; i < 40; ++i) script += "shot s" + std::to_string(i) + "\n";
  script += "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
  const std::string keys = dir.Write("shots.keys", script);
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string trace = dir / "trace";
  const testing::ProgramResult r =
      testing::RunningMoonform(
          {"--headless", "--keys", keys, "--shots", "shots"}, dir.path().string(), nullptr,
          {"strace", "-f", "-qq", "-E",
           std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0",
           "-e", "trace=fsync,fdatasync,syncfs", "-o", trace})
          .Wait();
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "shots"), fs::directory_iterator()),
            40);
  const std::string said = testing::ReadFile(trace);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("syncfs("), std::string::npos) << said;
}

// A bad form is refused before the run touches anything of the process's:
// no ending signal's disposition is changed (strace sees every sigaction), as
// it is once a good form's run starts.
TEST(HeadlessCliTest, ABadFormLeavesEverySignalAlone) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace is not installed";
  }
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  const std::string bad_form = dir.Write("bad.toml", "title = 7\n");
  ASSERT_EQ(RunMoonform({"--print-form", dir / "builtin"}).exit_code, 0);
  // LeakSanitizer can't check a traced process; the sanitizers' other checks
  // stay on.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string asan_options =
      std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "detect_leaks=0";
  const std::string good_form = dir / "builtin/form.toml";
  for (const auto& [form, code] : {std::pair{bad_form, runner::kExitBadForm}, {good_form, 0}}) {
    SCOPED_TRACE(form);
    const std::string trace = dir / "trace";
    const testing::ProgramResult r =
        testing::RunningMoonform(
            {"--headless", "--keys", keys, "--form", form}, dir.path().string(), nullptr,
            {"strace", "-f", "-qq", "-E", asan_options, "-e", "trace=rt_sigaction", "-o", trace})
            .Wait();
    EXPECT_EQ(r.exit_code, code) << r.err;
    std::ifstream in(trace);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool caught = said.find("rt_sigaction(SIGTERM, {sa_handler=0x") != std::string::npos;
    EXPECT_EQ(caught, code == 0) << said;
  }
}

TEST(HeadlessCliTest, AScriptThatRunsOutEndsTheRunWithItsOwnCode) {
  TempDir dir;
  // The only key moves the menu and nothing chooses an entry, so the show still wants input when
  // the script ends.
  const auto r = RunMoonform({"--headless", "--keys", dir.Write("k", "key Down\n")});
  EXPECT_EQ(r.exit_code, runner::kExitScriptUsedUp);
  EXPECT_NE(r.err.find("key script is used up"), std::string::npos);
  EXPECT_EQ(Lines(r.err), 1);
}

TEST(HeadlessCliTest, ALeaveRunSavesEveryFrameAndEndsBlack) {
  TempDir dir;
  const auto r = RunMoonform({"--headless", "--keys", dir.Write("leave.keys", kLeaveScript),
                              "--seed", "42", "--frames", dir / "frames", "--shots", dir / "shots"},
                             dir.path().string());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> frames;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "frames")) {
    frames.push_back(e.path().filename().string());
  }
  std::sort(frames.begin(), frames.end());
  ASSERT_GT(frames.size(), 64u);
  EXPECT_EQ(frames.front(), "000001.png");
  char last[16];
  std::snprintf(last, sizeof last, "%06zu.png", frames.size());
  EXPECT_EQ(frames.back(), last) << "numbered without gaps";

  const auto shot = testing::ReadIndexedPng(dir / "shots/menu.png");
  ASSERT_TRUE(shot.ok);
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 200);
  ASSERT_EQ(shot.palette.size(), 256u);
  // 6-bit components widen as (c << 2) | (c >> 4): entry 32 is gray 8, 255 is 63.
  EXPECT_EQ(shot.palette[32][0], 32);
  EXPECT_EQ(shot.palette[255][0], 255);
  EXPECT_EQ(shot.palette[1][2], 170) << "text colour 1 is (0, 0, 42)";
  int stars = 0;
  for (unsigned char p : shot.pixels) stars += p >= 16 && p <= 31;
  EXPECT_GT(stars, 100) << "the stars fly during the wait";

  const auto end = testing::ReadIndexedPng((dir.path() / "frames" / frames.back()).string());
  ASSERT_TRUE(end.ok);
  for (const testing::Rgb& c : end.palette) {
    ASSERT_EQ(c, (testing::Rgb{0, 0, 0})) << "the last frame is faded to black";
  }
  const auto before_fade =
      testing::ReadIndexedPng((dir.path() / "frames" / frames[frames.size() - 65]).string());
  ASSERT_EQ(before_fade.palette.size(), 256u);
  EXPECT_EQ(before_fade.palette[255][0], 255);

  int apps = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    apps += e.path().extension() == ".APP";
  }
  EXPECT_EQ(apps, 0) << "Leave writes no file";
}

// Closing text that can't be written is a failure, said in one line; output
// that was never opened (as a desktop launcher may start the program) or that
// goes nowhere is none.
TEST(HeadlessCliTest, LostClosingTextIsAnOutputFailure) {
  // `in_child` sets up descriptor 1, standard output, for the child process. The lambdas capture
  // nothing, which lets them convert to plain function pointers. An empty `message` means that
  // standard error must stay empty.
  const struct {
    const char* what;
    void (*in_child)();
    int exit_code;
    const char* message;
  } cases[] = {
      {"a full disk",
       [] {
         // On Linux /dev/full can be opened, but writing to it fails with "No space left on
         // device", so the failure comes at the write.
         const int fd = ::open("/dev/full", O_WRONLY);
         ::dup2(fd, 1);
       },
       runner::kExitOutputFailed, "moonform: cannot write the closing text: No space left"},
      {"never opened", [] { ::close(1); }, 0, ""},
      {"/dev/null",
       [] {
         const int fd = ::open("/dev/null", O_WRONLY);
         ::dup2(fd, 1);
       },
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    testing::RunningMoonform run(
        {"--headless", "--keys", dir.Write("leave.keys", kLeaveScript), "--shots", dir / "shots"},
        "", c.in_child);
    const auto r = run.Wait();
    EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
    if (*c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(Lines(r.err), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

// A script's shots need a directory; without --shots the run goes on,
// says nothing of them and writes none anywhere.
TEST(HeadlessCliTest, ShotsWithoutTheirDirectoryAreSkippedSilently) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  // The key script lives outside this folder, so anything found in it afterwards was written by
  // the program.
  const fs::path cwd = dir.path() / "cwd";
  fs::create_directory(cwd);
  const auto r = RunMoonform({"--headless", "--keys", keys}, cwd.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_empty(cwd));
}

// `make demo`'s script plays a whole application: every entry used, the
// file written, its shots taken.
TEST(HeadlessCliTest, TheDemoScriptPlaysAWholeApplication) {
  TempDir dir;
  const fs::path cwd = dir.path() / "cwd";
  fs::create_directory(cwd);
  const auto r =
      RunMoonform({"--headless", "--keys", MOONFORM_DEMO_KEYS, "--shots", "."}, cwd.string());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Night_Ow.APP"), std::string::npos) << r.out;
  EXPECT_TRUE(fs::is_regular_file(cwd / "Night_Ow.APP"));
  EXPECT_TRUE(fs::is_regular_file(cwd / "04-answer.png"));
}

TEST(HeadlessCliTest, ScreenOutSavesTheClosingScreenAndStandardOutputGetsPlainLines) {
  TempDir dir;
  const auto r = RunMoonform({"--headless", "--keys", dir.Write("leave.keys", kLeaveScript),
                              "--shots", dir / "shots", "--screen-out", dir / "screen.json"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The two escaped bytes are the half sign in UTF-8. The whole output is compared, so a colour
  // code or a padded line would fail; colours and cursor are checked in the saved screen below.
  EXPECT_EQ(r.out,
            "\n"
            "This Application Generator is code in only 7\xc2\xbd houerz by K-Lumen while\n"
            "I was sick!\n");
  std::ifstream in(dir / "screen.json");
  const auto screen = nlohmann::json::parse(in);
  EXPECT_EQ(screen["columns"], 80);
  EXPECT_EQ(screen["rows"], 25);
  ASSERT_EQ(screen["text"].size(), 25u);
  EXPECT_EQ(screen["text"][2].get<std::string>().substr(0, 11), "I was sick!");
  // First letters of the credit line's words light red (c), the rest red (4).
  EXPECT_EQ(screen["fg"][2].get<std::string>().substr(0, 11), "c4c444c4444");
  EXPECT_EQ(screen["cursor"]["y"], 3);
  // The text fills rows 0 to 2, the first of them blank, so the cursor rests at the start of row
  // 3.
  EXPECT_EQ(screen["cursor"]["x"], 0);
  EXPECT_EQ(screen["cursor"]["visible"], true);

  // The key script written above is used again, so the missing folder is the only thing wrong.
  const auto bad = RunMoonform({"--headless", "--keys", dir / "leave.keys", "--shots",
                                dir / "shots", "--screen-out", dir / "no/such/dir/s.json"});
  EXPECT_EQ(bad.exit_code, runner::kExitOutputFailed);
  EXPECT_NE(bad.err.find("--screen-out"), std::string::npos) << bad.err;
}

TEST(HeadlessCliTest, TheSameSeedGivesTheSameFrames) {
  TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  // Returns the bytes of the menu shot, so equal strings mean equal files.
  auto run = [&](const char* seed, const char* out) {
    const auto r =
        RunMoonform({"--headless", "--keys", keys, "--seed", seed, "--shots", dir / out});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(dir / (std::string(out) + "/menu.png"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string a = run("7", "a");
  // Two missing shots would both read as empty and compare equal, so the first must hold
  // something.
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, run("7", "b"));
  EXPECT_NE(a, run("8", "c"));
  // Leading zeros change nothing, however many.
  EXPECT_EQ(a, run("007", "d"));
  EXPECT_EQ(a, run("000000000000007", "e"));

  // A script's own seed is the seed when --seed is not given, and --seed wins
  // over it.
  const std::string seeded = dir.Write("seeded.keys", std::string("seed 7\n") + kLeaveScript);
  // An empty `seed` leaves the script's own seed in force; otherwise the option and its value are
  // added to the command line.
  auto run_seeded = [&](std::vector<std::string> seed, const char* out) {
    std::vector<std::string> args = {"--headless", "--keys", seeded, "--shots", dir / out};
    args.insert(args.end(), seed.begin(), seed.end());
    const auto r = RunMoonform(args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(dir / (std::string(out) + "/menu.png"), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(run_seeded({}, "d"), a);
  // The script says 7 and the option says 8, so the picture must match that of the unseeded script
  // run with 8.
  EXPECT_EQ(run_seeded({"--seed", "8"}, "e"), run("8", "f"));
}

}  // namespace
}  // namespace moonform
