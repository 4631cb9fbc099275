// SPDX-License-Identifier: GPL-2.0-or-later
// The show as pixels in real terminals nobody here wrote: xterm started as a
// VT340 (sixel) and kitty (the kitty graphics protocol, software OpenGL),
// each on an X server of its own (Xvfb). A capture of the terminal's window,
// scaled back to 320 x 200, matches the headless shot's front layer (logo,
// arrows, menu words); Ctrl-\ then ends the run with exit code 66. Skipped
// where a tool is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/exit_codes.h"
#include "support/image.h"
#include "support/process.h"
#include "support/run_program.h"
#include "support/x_server_test.h"

namespace moonform::terminal {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::Child;
using testing::Environment;
using testing::Image;
using testing::ReadFile;
using testing::ReadPpm;
using testing::RunCommand;

// Each front-layer pixel's colour in a capture, scaled back to 320 x 200:
// the picture is where the capture isn't black (the terminals run on black,
// and stars reach every edge of the picture); each screen pixel is read at
// the middle of its block. The hint on the row below the picture is centred
// and narrower than it, so the picture's top and bottom are taken from its
// outer sixteenths alone.
struct Match {
  int foreground = 0;         // pixels of colours 32..255 in the shot
  int close = 0;              // ... whose colour in the capture is within the tolerance
  int width = 0, height = 0;  // the picture's size in the capture
};

Match Compare(const Image& shot, const Image& capture, int tolerance) {
  const int width = capture.width;
  const int height = capture.height;
  Match m;
  int x0 = width, y0 = height, x1 = -1, y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* p = capture.At(x, y);
      if (p[0] + p[1] + p[2] < 48) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < x0) return m;
  m.width = x1 - x0 + 1;
  y0 = height;
  y1 = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = x0; x <= x1; ++x) {
      if (x >= x0 + m.width / 16 && x <= x1 - m.width / 16) continue;
      const std::uint8_t* p = capture.At(x, y);
      if (p[0] + p[1] + p[2] < 48) continue;
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (y1 < y0) return m;
  m.height = y1 - y0 + 1;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t index = shot.pixels[static_cast<std::size_t>(y * 320 + x)];
      if (index < 32) continue;
      ++m.foreground;
      const testing::Rgb& want = shot.palette[index];
      const int sx = x0 + (2 * x + 1) * m.width / 640;
      const int sy = y0 + (2 * y + 1) * m.height / 400;
      const std::uint8_t* shown = capture.At(sx, sy);
      bool near = true;
      for (std::size_t k = 0; k < 3; ++k) near = near && std::abs(shown[k] - want[k]) <= tolerance;
      m.close += near;
    }
  }
  return m;
}

struct TerminalCase {
  const char* name;
  const char* tool;
  std::vector<std::string> (*command)(const std::string& run);
  int tolerance;  // per colour component
};

// How each terminal is started: on black, running `run`. xterm at 180 x 60
// cells, a pane larger than the largest sixel picture it draws (1000 x 1000
// by default), so the picture shows only if it keeps within that; kitty at
// about 640 x 480 pixels.
const TerminalCase kTerminals[] = {
    {"xterm_vt340_sixel", "xterm",
     [](const std::string& run) {
       return std::vector<std::string>{"xterm", "-ti",       "vt340",  "-bg", "black", "-fg",
                                       "white", "-geometry", "180x60", "-e",  "sh",    run};
     },
     // Sixel gives colours in whole per cents; the gray ramp's steps are 4 apart.
     12},
    {"kitty", "kitty",
     [](const std::string& run) {
       return std::vector<std::string>{"kitty",
                                       "--config",
                                       "NONE",
                                       "-o",
                                       "background=black",
                                       "-o",
                                       "initial_window_width=640",
                                       "-o",
                                       "initial_window_height=480",
                                       "-o",
                                       "remember_window_size=no",
                                       "sh",
                                       run};
     },
     // kitty scales the PNG with linear filtering: edges blend.
     12},
};

// A failing case names itself, not its bytes.
void PrintTo(const TerminalCase& c, std::ostream* os) {
  *os << c.name;
}

class PixelTerminal : public testing::XServerTest<::testing::TestWithParam<TerminalCase>> {
 protected:
  PixelTerminal() : XServerTest({"import", GetParam().tool}, "pixels", GetParam().name) {}
  void TearDown() override {
    terminal_.Stop();
    XServerTest::TearDown();
  }
  // The terminal's environment.
  std::vector<std::string> TerminalEnv() const {
    return XEnv({"LIBGL_ALWAYS_SOFTWARE=1", "LANG=C.UTF-8"});
  }

  Child terminal_;
};

TEST_P(PixelTerminal, ShowsTheMenuAsPixelsAndTheWayOutEndsTheRun) {
  // The headless shot of the menu.
  {
    std::ofstream keys(dir_ / "keys.txt");
    keys << "wait 70\nshot menu\nkey Down\nkey Down\nkey Down\nkey Down\nkey Enter\n";
  }
  ASSERT_EQ(RunCommand({MOONFORM_BINARY, "--headless", "--keys", (dir_ / "keys.txt").string(),
                        "--seed", "7", "--shots", (dir_ / "shots").string()},
                       Environment({}), dir_),
            0);
  const Image shot = testing::ReadIndexedPng((dir_ / "shots" / "menu.png").string());
  ASSERT_TRUE(shot.ok && shot.width == 320 && shot.height == 200 && shot.palette.size() == 256);

  // The terminal runs the show; the script notes its exit code.
  const fs::path run = dir_ / "run.sh";
  {
    std::ofstream script(run);
    script << "cd '" << (dir_ / "run").string() << "'\n"
           << "'" << MOONFORM_BINARY << "' --terminal --seed 7 --stats 2>'"
           << (dir_ / "err").string() << "'\n"
           << "echo $? >'" << (dir_ / "rc.tmp").string() << "'\n"
           << "mv '" << (dir_ / "rc.tmp").string() << "' '" << (dir_ / "rc").string() << "'\n"
           << "sleep 60\n";
  }
  terminal_ = Child::Start(GetParam().command(run.string()), TerminalEnv(), "",
                           (dir_ / "terminal.log").string());
  const std::string id = testing::FindWindow({"--pid", std::to_string(terminal_.pid)},
                                             TerminalEnv(), dir_, std::chrono::seconds(20));
  ASSERT_FALSE(id.empty()) << "no terminal window: " << ReadFile(dir_ / "terminal.log");

  // The menu stands still while the stars move: once the front layer
  // matches, it stays matched.
  Match best;
  const int tolerance = GetParam().tolerance;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const fs::path capture = dir_ / "capture.ppm";
    if (RunCommand({"import", "-window", id, "-depth", "8", "ppm:" + capture.string()},
                   TerminalEnv(), dir_) != 0) {
      continue;
    }
    const Image picture = ReadPpm(capture.string());
    if (!picture.ok) continue;
    const Match m = Compare(shot, picture, tolerance);
    if (m.close > best.close) best = m;
    if (best.foreground > 0 && best.close >= best.foreground * 99 / 100) break;
  }
  ASSERT_GT(best.foreground, 0) << "nothing captured";
  // 95 % of the logo's, arrows' and words' pixels within the tolerance: a
  // picture of character cells reaches far less (its text is a terminal
  // font, its logo blocks).
  EXPECT_GE(best.close, best.foreground * 95 / 100)
      << best.close << " of " << best.foreground << " front-layer pixels close, picture "
      << best.width << " x " << best.height << "; stderr: " << ReadFile(dir_ / "err");
  RecordProperty("close_per_mille", best.close * 1000 / best.foreground);
  RecordProperty("picture", std::to_string(best.width) + "x" + std::to_string(best.height));
  // At 4:3 and larger than the screen itself.
  EXPECT_GT(best.width, 320);
  EXPECT_NEAR(static_cast<double>(best.width) / best.height, 4.0 / 3.0, 0.05);

  // Ctrl-\ ends the run like closing the window.
  RunCommand({"xdotool", "windowfocus", "--sync", id}, TerminalEnv(), dir_);
  ASSERT_EQ(RunCommand({"xdotool", "key", "--window", id, "ctrl+backslash"}, TerminalEnv(), dir_),
            0);
  const auto quit_end = Clock::now() + std::chrono::seconds(20);
  while (!fs::exists(dir_ / "rc") && Clock::now() < quit_end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(fs::exists(dir_ / "rc")) << "the show did not end";
  EXPECT_EQ(ReadFile(dir_ / "rc"), std::to_string(runner::kExitClosed) + "\n")
      << ReadFile(dir_ / "err");
  EXPECT_TRUE(fs::is_empty(dir_ / "run"));
  EXPECT_NE(ReadFile(dir_ / "err").find("moonform stats: frames="), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, PixelTerminal, ::testing::ValuesIn(kTerminals),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace moonform::terminal
