// SPDX-License-Identifier: GPL-2.0-or-later
// The window is a module of the program's own (`moonform-window.so`), the
// only part that links SDL and Xlib. The program loads it to open a window or
// to look for one where a window system is named, and never otherwise: what
// a run loaded is read from the dynamic loader's own report (LD_DEBUG=files).
// Without the module the window is refused in one line and the other
// front-ends play as ever.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/exit_codes.h"
#include "support/files.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform::window {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLeaveScript = "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";

// A Unix socket file at `path` that nobody listens on, as a compositor that
// has gone leaves it: a connection to it is refused at once.
void LeaveSocketFile(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof(address.sun_path));
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0)
      << std::strerror(errno);
  ::close(fd);
}

struct ReportedRun {
  int exit_code;
  std::string err;     // without the loader's report
  std::string loaded;  // the loader's report
};

// `args` run by `program` in `dir` with `env`, the loader reporting what it
// loads into a file of its own.
ReportedRun RunReported(const std::string& program, std::vector<std::string> args,
                        std::vector<std::string> env, const fs::path& dir) {
  for (const auto& f : fs::directory_iterator(dir)) {
    if (f.path().filename().string().rfind("loader.", 0) == 0) fs::remove(f.path());
  }
  env.push_back("LD_DEBUG=files");
  env.push_back("LD_DEBUG_OUTPUT=" + (dir / "loader").string());
  args.insert(args.begin(), program);
  testing::Child child = testing::Child::Start(args, testing::Environment(env), dir.string(),
                                               (dir / "out").string(), (dir / "err").string());
  const std::optional<int> code = child.Wait(std::chrono::seconds(60));
  if (!code) child.Stop();
  ReportedRun run{code.value_or(-1), testing::ReadFile(dir / "err"), ""};
  for (const auto& f : fs::directory_iterator(dir)) {
    if (f.path().filename().string().rfind("loader.", 0) == 0)
      run.loaded += testing::ReadFile(f.path());
  }
  return run;
}

// Whether the loader's report names `file` (a needed library by its name, a
// module opened by its path).
bool Loaded(const ReportedRun& run, const std::string& file) {
  return run.loaded.find(file) != std::string::npos;
}

TEST(WindowModule, IsLoadedOnlyWhereAWindowIsAskedForOrAWindowSystemNamed) {
  testing::TempDir dir;
  const std::string keys = dir.Write("leave.keys", kLeaveScript);
  fs::create_directories(dir / "run-empty");
  fs::create_directories(dir / "run-wayland");
  LeaveSocketFile(dir / "run-wayland/wayland-0");
  // The window's libraries leak a few bytes at their start, which the leak
  // checker can't tell from the program's (see XServerTest::Env).
  const std::string no_leak_check = "ASAN_OPTIONS=detect_leaks=0";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    bool loads_window;
  } cases[] = {
      {"a headless run", {"--headless", "--keys", keys}, {}, 0, false},
      {"the terminal asked for, no terminal", {"--terminal"}, {"DISPLAY=:65000"}, 69, false},
      {"no window system named, no terminal", {}, {}, 69, false},
      {"XDG_RUNTIME_DIR without a Wayland socket",
       {},
       {"XDG_RUNTIME_DIR=" + (dir / "run-empty")},
       69,
       false},
      {"an X display named", {}, {"DISPLAY=:65000", no_leak_check}, 69, true},
      {"a Wayland socket",
       {},
       {"XDG_RUNTIME_DIR=" + (dir / "run-wayland"), no_leak_check},
       69,
       true},
      {"the window asked for", {"--window"}, {no_leak_check}, 69, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportedRun run = RunReported(MOONFORM_BINARY, c.args, c.env, dir.path());
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    // The report is read at all: the program's own libraries are in it.
    EXPECT_TRUE(Loaded(run, "libstdc++")) << run.loaded.substr(0, 2000);
    EXPECT_EQ(Loaded(run, "moonform-window.so"), c.loads_window) << run.err;
    if (!c.loads_window) {
      EXPECT_FALSE(Loaded(run, "libSDL2")) << run.err;
    }
    // A front-end that can't start says so in one line.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.exit_code == 0 ? 0 : 1)
        << run.err;
  }
}

// The program alone in a folder of its own, where its modules aren't (as
// when the module's libraries are missing): asked for, the window is refused
// in one line that names the module; looked for, its absence is named in the
// program's one line about having nowhere to play.
TEST(WindowModule, WithoutItTheWindowIsRefusedInOneLine) {
  testing::TempDir dir;
  fs::create_directory(dir / "alone");
  const std::string program = dir / "alone/moonform";
  fs::copy_file(MOONFORM_BINARY, program);
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {"asked for", {"--window"}, "moonform: cannot open a window: no moonform-window.so"},
      {"looked for", {}, "moonform: no window (no moonform-window.so"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportedRun run = RunReported(program, c.args, {"DISPLAY=:65000"}, dir.path());
    EXPECT_EQ(run.exit_code, runner::kExitUnavailable);
    EXPECT_EQ(run.err.rfind(c.says, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find("--headless"), std::string::npos) << run.err;
    EXPECT_FALSE(Loaded(run, "libSDL2"));
  }
}

}  // namespace
}  // namespace moonform::window
