// SPDX-License-Identifier: GPL-2.0-or-later
// Whole runs of the built program in a real window: an X server of its own
// (Xvfb), the window found and captured with xdotool and ImageMagick's
// import, and keys typed into it with xdotool. Skipped where those tools are
// missing. Also the program's answer where no window can be opened.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frontends/window/x11_close.h"
#include "pc/dac.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "runner/exit_codes.h"
#include "support/image.h"
#include "support/process.h"
#include "support/x_server_test.h"
#include "textmode/text_renderer.h"
#include "window/scale_layout.h"

extern char** environ;

namespace moonform::cli {
// A failing case names its aspect, not its bytes.
void PrintTo(Aspect aspect, std::ostream* os) {
  *os << (aspect == Aspect::kVga ? "vga" : "square");
}
}  // namespace moonform::cli

namespace moonform::window {
namespace {

// The window run's standard output is the closing text, the same as the
// headless run's.
constexpr const char* kClosingTextSample = "I was sick!";

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The environment of this process without the variables that choose a
// display, plus `extra` ("NAME=value").
using testing::Child;
using testing::Environment;
using testing::Image;
using testing::ReadFile;
using testing::ReadPpm;
using testing::RunCommand;

// How a captured window compares with the headless picture, scaled back to
// 320 x 200 by taking the colour at the middle of each pixel's block.
struct Comparison {
  int foreground = 0;        // pixels of colours 32..255 in the headless picture
  int foreground_wrong = 0;  // ... whose colour in the window differs
  int background_lit = 0;    // pixels of colours 0..31 that show something
};

Comparison Compare(const Image& headless, const Image& capture, cli::Aspect aspect) {
  Comparison c;
  const ScaleLayout l = ComputeScaleLayout(capture.width, capture.height, aspect);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int sx = l.x + (2 * x + 1) * l.width / 640;
      const int sy = l.y + (2 * y + 1) * l.height / 400;
      const std::uint8_t* shown = capture.At(sx, sy);
      const std::uint8_t index = headless.pixels[static_cast<std::size_t>(y * 320 + x)];
      if (index >= 32) {
        ++c.foreground;
        const auto& want = headless.palette[index];
        for (std::size_t k = 0; k < 3; ++k) {
          if (std::abs(shown[k] - want[k]) > 2) {
            ++c.foreground_wrong;
            break;
          }
        }
      } else if (shown[0] + shown[1] + shown[2] > 0) {
        ++c.background_lit;
      }
    }
  }
  return c;
}

// How many of the text screen's 640 x 400 pixels the window shows in
// another colour than the golden picture, scaled back by taking the colour at
// the middle of each pixel's block.
int TextScreenMismatches(const Image& golden, const Image& capture, cli::Aspect aspect) {
  const ScaleLayout l = ComputeScaleLayout(capture.width, capture.height, aspect, 640, 400);
  int wrong = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      const int sx = l.x + (2 * x + 1) * l.width / 1280;
      const int sy = l.y + (2 * y + 1) * l.height / 800;
      const std::uint8_t* shown = capture.At(sx, sy);
      const auto& want = golden.palette[golden.pixels[static_cast<std::size_t>(y * 640 + x)]];
      for (std::size_t k = 0; k < 3; ++k) {
        if (std::abs(shown[k] - want[k]) > 2) {
          ++wrong;
          break;
        }
      }
    }
  }
  return wrong;
}

// The window's icon as xprop prints _NET_WM_ICON in 32c format ("= width,
// height, pixel, ..."): its width, height and ARGB pixels.
std::vector<std::uint32_t> WindowIconArgb(const std::string& xprop) {
  std::vector<std::uint32_t> values;
  const std::size_t equals = xprop.find('=');
  if (equals == std::string::npos) return values;
  std::istringstream in(xprop.substr(equals + 1));
  std::string item;
  while (std::getline(in, item, ','))
    values.push_back(static_cast<std::uint32_t>(std::stoul(item)));
  return values;
}

// An RGBA PNG file as the same list: width, height, ARGB pixels.
std::vector<std::uint32_t> IconFileArgb(const std::string& path) {
  const Image image = testing::ReadPng(path);
  if (!image.ok) return {};
  std::vector<std::uint32_t> values{static_cast<std::uint32_t>(image.width),
                                    static_cast<std::uint32_t>(image.height)};
  for (std::size_t i = 0; i < image.alpha.size(); ++i) {
    const std::uint8_t* p = &image.rgb[i * 3];
    values.push_back(std::uint32_t{image.alpha[i]} << 24 | std::uint32_t{p[0]} << 16 |
                     std::uint32_t{p[1]} << 8 | p[2]);
  }
  return values;
}

class RealWindowTest : public testing::XServerTest<::testing::TestWithParam<cli::Aspect>> {
 protected:
  RealWindowTest()
      : XServerTest({"import", "xprop"}, "window",
                    GetParam() == cli::Aspect::kVga ? "vga" : "square") {}

  void TearDown() override {
    window_.Stop();
    XServerTest::TearDown();
  }

  // The id of the show's window, once it is there.
  std::string FindWindow() {
    return testing::FindWindow(
        testing::kShowWindow, XEnv(), dir_, std::chrono::seconds(15),
        [this] { return window_.Wait(std::chrono::milliseconds(0)).has_value(); });
  }

  // The window's title as the X server has it (its UTF-8 name, the one
  // window managers show).
  std::string Title(const std::string& id) {
    std::string out;
    RunCommand({"xdotool", "getwindowname", id}, XEnv(), dir_, &out);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }

  // Whether the title comes to `want` while the run goes on.
  bool WaitForTitle(const std::string& id, const std::string& want,
                    std::chrono::seconds timeout = std::chrono::seconds(15)) {
    const auto end = Clock::now() + timeout;
    while (Clock::now() < end) {
      if (Title(id) == want) return true;
      if (window_.Wait(std::chrono::milliseconds(50))) break;
    }
    return false;
  }

  // Whether the window run's standard output has come to `want` while the
  // run goes on.
  bool WaitForOutput(const std::string& want) {
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      if (ReadFile(dir_ / "window.out") == want) return true;
      if (window_.Wait(std::chrono::milliseconds(100))) break;
    }
    return false;
  }

  // The fewest pixels that differ between the window and the text mode's
  // golden picture `name` (fixtures/textmode/NAME.png, or its blink-off
  // twin) over a few captures.
  int BestTextScreenMatch(const std::string& id, cli::Aspect aspect, const std::string& name) {
    const std::string base = std::string(MOONFORM_FIXTURES) + "/textmode/" + name;
    const Image on = testing::ReadIndexedPng(base + ".png");
    const Image off = testing::ReadIndexedPng(base + "_blink_off.png");
    if (!on.ok || !off.ok) {
      ADD_FAILURE() << "missing golden picture " << base << ".png";
      return -1;
    }
    int best = 640 * 400;
    const auto end = Clock::now() + std::chrono::seconds(10);
    do {
      const fs::path capture = dir_ / "text.ppm";
      if (RunCommand({"import", "-window", id, "-depth", "8", "ppm:" + capture.string()}, XEnv(),
                     dir_) != 0)
        continue;
      const Image picture = ReadPpm(capture.string());
      if (!picture.ok) continue;
      best = std::min({best, TextScreenMismatches(on, picture, aspect),
                       TextScreenMismatches(off, picture, aspect)});
      if (best < 640 * 400 / 100) break;
    } while (Clock::now() < end);
    return best;
  }

  Child window_;
};

TEST_P(RealWindowTest, ShowsWhatHeadlessShowsAndRunsToItsEnd) {
  const cli::Aspect aspect = GetParam();
  const std::string seed = "4711";

  // The headless run of the same seed and keys, with a shot of the menu.
  {
    std::ofstream keys(dir_ / "keys.txt");
    keys << "wait 70\nshot menu\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
  }
  std::string headless_out;
  ASSERT_EQ(RunCommand({MOONFORM_BINARY, "--headless", "--keys", (dir_ / "keys.txt").string(),
                        "--seed", seed, "--shots", (dir_ / "shots").string()},
                       Environment({}), dir_, &headless_out),
            0);
  const Image headless = testing::ReadIndexedPng((dir_ / "shots" / "menu.png").string());
  ASSERT_TRUE(headless.ok);
  ASSERT_EQ(headless.palette.size(), 256u);
  ASSERT_EQ(headless.width, 320);
  ASSERT_EQ(headless.height, 200);

  std::vector<std::string> args = {MOONFORM_BINARY, "--window", "--seed", seed};
  if (aspect == cli::Aspect::kSquare) args.insert(args.end(), {"--aspect", "square"});
  window_ = Child::Start(args, XEnv(), (dir_ / "run").string(), (dir_ / "window.out").string(),
                         (dir_ / "window.err").string());
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");

  // The foreground must match at once; the stars need a moment to appear
  // and are not compared, as their timing differs.
  Comparison best;
  int width = 0;
  int height = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const fs::path capture = dir_ / "capture.ppm";
    if (RunCommand({"import", "-window", id, "-depth", "8", "ppm:" + capture.string()}, XEnv(),
                   dir_) != 0)
      continue;
    const Image picture = ReadPpm(capture.string());
    if (!picture.ok) continue;
    width = picture.width;
    height = picture.height;
    best = Compare(headless, picture, aspect);
    if (best.foreground_wrong == 0 && best.background_lit > 100) break;
  } while (Clock::now() < end);
  ASSERT_GT(width, 0) << "the window could not be captured";
  EXPECT_EQ(best.foreground_wrong, 0) << "of " << best.foreground << " foreground pixels";
  EXPECT_GT(best.background_lit, 100) << "no stars in the window";
  // The window opened at the picture's shape within 80 % of the 1280 x 1024
  // screen.
  if (aspect == cli::Aspect::kVga) {
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
  } else {
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 640);
  }

  // The window's identity for the desktop: its title, the logo as its icon,
  // and no smaller than the picture at 1x.
  std::string hints;
  ASSERT_EQ(RunCommand({"xprop", "-id", id, "WM_NAME", "WM_NORMAL_HINTS", "_NET_WM_ICON"}, XEnv(),
                       dir_, &hints),
            0);
  EXPECT_NE(hints.find("WM_NAME(STRING) = \"moonform"), std::string::npos) << hints;
  // At the menu the title says what to press.
  EXPECT_TRUE(WaitForTitle(id, "moonform - Up/Down to choose, Enter to select")) << Title(id);
  EXPECT_NE(hints.find(aspect == cli::Aspect::kVga ? "minimum size: 320 by 240"
                                                   : "minimum size: 320 by 200"),
            std::string::npos)
      << hints;
  // The icon is the desktop's icon file, pixel for pixel.
  std::string icon;
  ASSERT_EQ(RunCommand({"xprop", "-id", id, "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"},
                       XEnv(), dir_, &icon),
            0);
  const std::vector<std::uint32_t> icon_file = IconFileArgb(MOONFORM_ICON_128);
  ASSERT_EQ(icon_file.size(), 2u + 128 * 128) << "cannot read " << MOONFORM_ICON_128;
  EXPECT_EQ(WindowIconArgb(icon), icon_file)
      << "the window's icon differs from " << MOONFORM_ICON_128;

  // Down four times to Leave, then Enter: the show runs to its end.
  ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_), 0);
  ASSERT_EQ(
      RunCommand({"xdotool", "key", "--delay", "60", "Down", "Down", "Down", "Down", "Return"},
                 XEnv(), dir_),
      0);
  // The closing text is typed on standard output and the window shows the
  // text screen, as the text mode's golden picture has it (the cursor in
  // either phase of its blink), and waits.
  EXPECT_TRUE(WaitForOutput(headless_out)) << ReadFile(dir_ / "window.out");
  EXPECT_LT(BestTextScreenMatch(id, aspect, "closing_without_app"), 640 * 400 / 100)
      << "the window does not show the closing screen";
  EXPECT_FALSE(window_.Wait(std::chrono::milliseconds(500))) << "the window did not wait";
  // Nothing was saved; the title says how to get out.
  EXPECT_TRUE(WaitForTitle(id, "moonform - press a key to close")) << Title(id);

  // A key ends the run.
  ASSERT_EQ(RunCommand({"xdotool", "key", "space"}, XEnv(), dir_), 0);
  const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "a key at the text screen did not end the run";
  EXPECT_EQ(*code, 0) << ReadFile(dir_ / "window.err");
  EXPECT_TRUE(fs::is_empty(dir_ / "run")) << "Leave writes no file";
  const std::string out = ReadFile(dir_ / "window.out");
  EXPECT_NE(out.find(kClosingTextSample), std::string::npos) << out;
  EXPECT_EQ(out, headless_out);
}

// Closing the window at the text screen ends the run as a key does.
TEST_P(RealWindowTest, ClosingTheWindowAtTheTextScreenEndsTheRunWithZero) {
  if (GetParam() != cli::Aspect::kVga) GTEST_SKIP() << "the pixel shape plays no part here";
  {
    std::ofstream keys(dir_ / "keys.txt");
    keys << "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
  }
  std::string headless_out;
  ASSERT_EQ(RunCommand({MOONFORM_BINARY, "--headless", "--keys", (dir_ / "keys.txt").string()},
                       Environment({}), dir_, &headless_out),
            0);
  window_ = Child::Start({MOONFORM_BINARY, "--window", "--stats"}, XEnv(), (dir_ / "run").string(),
                         (dir_ / "window.out").string(), (dir_ / "window.err").string());
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");
  ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_), 0);
  ASSERT_EQ(
      RunCommand({"xdotool", "key", "--delay", "60", "Down", "Down", "Down", "Down", "Return"},
                 XEnv(), dir_),
      0);
  ASSERT_TRUE(WaitForOutput(headless_out)) << ReadFile(dir_ / "window.out");
  ASSERT_TRUE(testing::AskWindowToClose(xvfb_->display(), id));
  const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "closing the window at the text screen did not end the run";
  EXPECT_EQ(*code, 0) << ReadFile(dir_ / "window.err");
  EXPECT_EQ(ReadFile(dir_ / "window.out"), headless_out);
  // --stats: one line on standard error.
  const std::string err = ReadFile(dir_ / "window.err");
  EXPECT_EQ(err.rfind("moonform stats: frames=", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// The title says what to press at the menu and at an answer, and at the text
// screen where the application file went, with its whole folder; an F12
// screenshot's note names its full path too.
TEST_P(RealWindowTest, TheTitleSaysWhatToPressAndWhereTheFileWent) {
  if (GetParam() != cli::Aspect::kVga) GTEST_SKIP() << "the pixel shape plays no part here";
  window_ =
      Child::Start({MOONFORM_BINARY, "--window", "--seed", "8"}, XEnv(), (dir_ / "run").string(),
                   (dir_ / "window.out").string(), (dir_ / "window.err").string());
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");
  ASSERT_TRUE(WaitForTitle(id, "moonform - Up/Down to choose, Enter to select")) << Title(id);
  ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_), 0);
  // Courier, and the handle typed.
  ASSERT_EQ(RunCommand({"xdotool", "key", "--delay", "60", "Down", "Return", "N", "i", "g", "h",
                        "t", "space", "O", "w", "l"},
                       XEnv(), dir_),
            0);
  EXPECT_TRUE(
      WaitForTitle(id, "moonform - type your answer, Backspace to correct, Enter when done"))
      << Title(id);
  std::vector<std::string> keys = {"xdotool", "key", "--delay", "60", "Return"};
  for (int i = 0; i < 7; ++i) keys.insert(keys.end(), {"a", "Return"});
  ASSERT_EQ(RunCommand(keys, XEnv(), dir_), 0);
  const std::string saved = (dir_ / "run" / "Night_Ow.APP").string();
  // After the logo's fall, the fade and the typed closing messages.
  EXPECT_TRUE(WaitForTitle(id, "moonform - saved " + saved + " - press a key to close",
                           std::chrono::seconds(60)))
      << Title(id);
  ASSERT_EQ(RunCommand({"xdotool", "key", "F12"}, XEnv(), dir_), 0);
  EXPECT_TRUE(WaitForTitle(id, "moonform - saved " + (dir_ / "run" / "moonform-0001.png").string()))
      << Title(id);
  // The note goes after two seconds; the run ends with a key.
  EXPECT_TRUE(WaitForTitle(id, "moonform - saved " + saved + " - press a key to close"))
      << Title(id);
  ASSERT_EQ(RunCommand({"xdotool", "key", "space"}, XEnv(), dir_), 0);
  const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "a key at the text screen did not end the run";
  EXPECT_EQ(*code, 0) << ReadFile(dir_ / "window.err");
  EXPECT_TRUE(fs::is_regular_file(saved));
}

// A runtime error stands on the window's text screen, as on the PC's screen,
// until a key; standard error and the exit code are those of every
// front-end.
TEST_P(RealWindowTest, ARuntimeErrorStandsOnTheTextScreenUntilAKey) {
  if (GetParam() != cli::Aspect::kVga) GTEST_SKIP() << "the pixel shape plays no part here";
  // A directory in the file's place: access denied, error 5.
  fs::create_directories(dir_ / "run" / "Night_Ow.APP");
  window_ =
      Child::Start({MOONFORM_BINARY, "--window", "--seed", "3"}, XEnv(), (dir_ / "run").string(),
                   (dir_ / "window.out").string(), (dir_ / "window.err").string());
  const std::string id = FindWindow();
  ASSERT_FALSE(id.empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");
  ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_), 0);
  // Coder: the handle and seven one-letter answers.
  std::vector<std::string> keys = {"xdotool", "key", "--delay", "60", "Return", "N", "i",     "g",
                                   "h",       "t",   "space",   "O",  "w",      "l", "Return"};
  for (int i = 0; i < 7; ++i) keys.insert(keys.end(), {"a", "Return"});
  ASSERT_EQ(RunCommand(keys, XEnv(), dir_), 0);

  const auto end = Clock::now() + std::chrono::seconds(30);
  while (ReadFile(dir_ / "window.err").find('\n') == std::string::npos && Clock::now() < end) {
    if (window_.Wait(std::chrono::milliseconds(100))) break;
  }
  const std::string err = ReadFile(dir_ / "window.err");
  ASSERT_EQ(err.rfind("Runtime error 005 at ", 0), 0u) << err;
  const std::string line = err.substr(0, err.find_first_of("\r\n"));

  // The window shows that line at the top of an empty text screen, the
  // cursor below it.
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  screen.RestoreTextMode();
  for (const char ch : line) screen.WriteChar(static_cast<std::uint8_t>(ch));
  screen.EndLine();
  int best = 640 * 400;
  for (const bool cursor_on : {true, false}) {
    Image want;
    want.width = 640;
    want.height = 400;
    want.pixels.resize(textmode::kPictureBytes);
    textmode::RenderTextScreen(screen, cursor_on, want.pixels);
    for (const platform::Rgb6& c : textmode::TextPalette()) {
      want.palette.push_back({pc::Expand6To8(c.r), pc::Expand6To8(c.g), pc::Expand6To8(c.b)});
    }
    const fs::path capture = dir_ / "error.ppm";
    ASSERT_EQ(RunCommand({"import", "-window", id, "-depth", "8", "ppm:" + capture.string()},
                         XEnv(), dir_),
              0);
    const Image picture = ReadPpm(capture.string());
    ASSERT_TRUE(picture.ok);
    best = std::min(best, TextScreenMismatches(want, picture, cli::Aspect::kVga));
  }
  EXPECT_LT(best, 640 * 400 / 100) << "the window does not show the error";
  EXPECT_FALSE(window_.Wait(std::chrono::milliseconds(300))) << "the window did not wait";

  ASSERT_EQ(RunCommand({"xdotool", "key", "Escape"}, XEnv(), dir_), 0);
  const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "a key did not end the run";
  EXPECT_EQ(*code, 5);
  EXPECT_EQ(ReadFile(dir_ / "window.err"), err);
  EXPECT_EQ(ReadFile(dir_ / "window.out"), "");
}

// An X server that goes away mid-show ends the run as a closed window does:
// exit code 66 and one line, not Xlib's own message and status 1.
TEST_P(RealWindowTest, ADisplayThatGoesAwayEndsTheRunAsAClosedWindow) {
  if (GetParam() != cli::Aspect::kVga) GTEST_SKIP() << "the pixel shape plays no part here";
  window_ =
      Child::Start({MOONFORM_BINARY, "--window", "--seed", "5"}, XEnv(), (dir_ / "run").string(),
                   (dir_ / "window.out").string(), (dir_ / "window.err").string());
  ASSERT_FALSE(FindWindow().empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");
  xvfb_.reset();
  const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
  ASSERT_TRUE(code.has_value()) << "the run did not end with its display";
  EXPECT_EQ(*code, runner::kExitClosed);
  EXPECT_EQ(ReadFile(dir_ / "window.err"), "moonform: the display went away; nothing was saved\n");
  EXPECT_TRUE(fs::is_empty(dir_ / "run"));
}

// A signal from outside in the middle of a questionnaire ends the run at once
// with 128 + n and leaves nothing in the directory, as in every front-end.
TEST_P(RealWindowTest, ASignalDuringAQuestionLeavesNoFile) {
  if (GetParam() != cli::Aspect::kVga) GTEST_SKIP() << "the pixel shape plays no part here";
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    window_ =
        Child::Start({MOONFORM_BINARY, "--window", "--seed", "5"}, XEnv(), (dir_ / "run").string(),
                     (dir_ / "window.out").string(), (dir_ / "window.err").string());
    const std::string id = FindWindow();
    ASSERT_FALSE(id.empty()) << "no window; stderr: " << ReadFile(dir_ / "window.err");
    ASSERT_EQ(RunCommand({"xdotool", "windowfocus", "--sync", id}, XEnv(), dir_), 0);
    // Enter on Coder, then part of a handle.
    ASSERT_EQ(
        RunCommand({"xdotool", "key", "--delay", "60", "Return", "N", "i", "g"}, XEnv(), dir_), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(::kill(window_.pid, sig), 0);
    const std::optional<int> code = window_.Wait(std::chrono::seconds(20));
    ASSERT_TRUE(code.has_value()) << "the run did not end on signal " << sig;
    EXPECT_EQ(*code, runner::kExitSignalBase + sig);
    EXPECT_TRUE(fs::is_empty(dir_ / "run")) << "signal " << sig << " left a file";
  }
}

INSTANTIATE_TEST_SUITE_P(Aspects, RealWindowTest,
                         ::testing::Values(cli::Aspect::kVga, cli::Aspect::kSquare),
                         [](const auto& c) {
                           return std::string(c.param == cli::Aspect::kVga ? "Vga" : "Square");
                         });

// Where no window can be opened the program says so in one line that names
// --headless, and exits with the code for a front-end that can't start.
TEST(NoDisplay, StopsWithOneLineNamingHeadless) {
  const testing::TempDir temp("nodisplay");
  const fs::path& dir = temp.path();
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  } cases[] = {
      {"--window without a display", {MOONFORM_BINARY, "--window"}, {"SDL_VIDEODRIVER=x11"}},
      {"no arguments, no display and no terminal", {MOONFORM_BINARY}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Child child = Child::Start(c.args, Environment(c.env), dir.string(), (dir / "out").string(),
                               (dir / "err").string());
    const std::optional<int> code = child.Wait(std::chrono::seconds(30));
    if (!code) child.Stop();
    EXPECT_EQ(code, runner::kExitUnavailable);
    const std::string err = ReadFile(dir / "err");
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(ReadFile(dir / "out"), "");
  }
}

}  // namespace
}  // namespace moonform::window
