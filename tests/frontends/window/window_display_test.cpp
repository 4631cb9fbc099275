// SPDX-License-Identifier: GPL-2.0-or-later
// The window display on SDL's dummy video driver: what it presents, and what
// it makes of the window's events.
#include "window/window_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
#include "runner/exit_codes.h"
#include "support/run_program.h"
#include "textmode/text_renderer.h"
#include "window/window_text_mode.h"

namespace moonform::window {
namespace {

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  std::unique_ptr<WindowDisplay> Open(int width, int height, cli::Aspect aspect = cli::Aspect::kVga,
                                      std::string screenshot_dir = ".",
                                      RendererChoice renderer = RendererChoice::kAuto) {
    WindowOptions options;
    options.renderer = renderer;
    options.width = width;
    options.height = height;
    options.aspect = aspect;
    options.screenshot_dir = std::move(screenshot_dir);
    std::string error;
    auto display = WindowDisplay::Open(options, clock_, &error);
    EXPECT_NE(display, nullptr) << error;
    if (display) display->SetMode13h();
    return display;
  }

  // Where pixel (x, y) of a picture `width` pixels wide is in its buffer.
  static std::size_t PixelAt(int x, int y, int width) {
    return static_cast<std::size_t>(y * width + x);
  }

  // The presented picture, as 0xRRGGBB per pixel.
  static std::vector<std::uint32_t> ReadBack(WindowDisplay& display, int* width, int* height) {
    return display.ReadBack(width, height);
  }

  static std::uint32_t Rgb(const platform::Rgb6& c) {
    return pc::DacColour(c.r, c.g, c.b).Argb() & 0xFFFFFFu;
  }

  // A frame in which every pixel differs from its four neighbours.
  static void DrawPattern(platform::Display& display) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x)
        display.frame()[PixelAt(x, y, 320)] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    }
    for (std::size_t i = 0; i < 256; ++i) {
      display.palette()[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                              static_cast<std::uint8_t>(63 - i % 64)};
    }
  }

  static void PushKey(SDL_EventType type, SDL_Scancode scancode, SDL_Keycode key,
                      std::uint16_t mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
  }

  static void PushText(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
  }

  static std::vector<int> Drain(platform::Keyboard& keyboard) {
    std::vector<int> read;
    while (keyboard.KeyPressed()) read.push_back(keyboard.ReadKey());
    return read;
  }

  platform::VirtualClock clock_;
};

TEST_F(WindowDisplayTest, ShowsEveryPixelAtItsPlaceThroughThePalette) {
  const struct {
    int width;
    int height;
    cli::Aspect aspect;
  } cases[] = {
      {640, 480, cli::Aspect::kVga},      // prescaled 2 x 3, shrunk to 2 x 2.4
      {1280, 960, cli::Aspect::kVga},     // prescaled 4 x 5, shrunk to 4 x 4.8
      {800, 480, cli::Aspect::kVga},      // bars left and right
      {640, 400, cli::Aspect::kSquare},   // exactly 2 x 2
      {1000, 700, cli::Aspect::kSquare},  // bars above and below
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    auto display = Open(c.width, c.height, c.aspect);
    ASSERT_NE(display, nullptr);
    DrawPattern(*display);
    display->Present();
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> shown = ReadBack(*display, &width, &height);
    const ScaleLayout l = display->layout();
    ASSERT_EQ(l, ComputeScaleLayout(width, height, c.aspect));

    // At the middle of each pixel's block the colour is the pixel's own.
    int wrong = 0;
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const int sx = l.x + (2 * x + 1) * l.width / 640;
        const int sy = l.y + (2 * y + 1) * l.height / 400;
        const std::uint32_t want = Rgb(display->palette()[display->frame()[PixelAt(x, y, 320)]]);
        if (shown[PixelAt(sx, sy, width)] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);

    // The bars are black.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
        if (!inside) {
          ASSERT_EQ(shown[PixelAt(x, y, width)], 0u) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(WindowDisplayTest, SharpensEdgesToAtMostOneBlendedPixel) {
  // A one-pixel vertical stripe and a one-pixel horizontal stripe: at 4 x 4.8
  // each shows as 4 (or 5) pure columns or rows, plus at most one blended one
  // on either side.
  auto display = Open(1280, 960);
  ASSERT_NE(display, nullptr);
  display->frame().fill(0);
  for (int y = 0; y < 200; ++y) display->frame()[PixelAt(100, y, 320)] = 15;
  for (int x = 0; x < 320; ++x) display->frame()[PixelAt(x, 50, 320)] = 15;
  display->Present();
  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> shown = ReadBack(*display, &width, &height);
  int pure = 0;
  int blended = 0;
  for (int x = 380; x < 430; ++x) {
    const std::uint32_t p = shown[PixelAt(x, 10, width)];
    if (p == 0xFFFFFF) ++pure;
    if (p != 0xFFFFFF && p != 0) ++blended;
  }
  EXPECT_EQ(pure, 4);
  EXPECT_LE(blended, 2);
  pure = blended = 0;
  for (int y = 220; y < 270; ++y) {
    const std::uint32_t p = shown[PixelAt(10, y, width)];
    if (p == 0xFFFFFF) ++pure;
    if (p != 0xFFFFFF && p != 0) ++blended;
  }
  EXPECT_GE(pure, 4);
  EXPECT_LE(pure + blended, 6);
}

TEST_F(WindowDisplayTest, DeliversKeysAsTheBiosWould) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  // Down, then a typed a (its key-down, its text, its key-up), then Ctrl+C.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_DOWN, SDLK_DOWN);
  PushKey(SDL_KEYUP, SDL_SCANCODE_DOWN, SDLK_DOWN);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a);
  PushText("a");
  PushKey(SDL_KEYUP, SDL_SCANCODE_A, SDLK_a);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  PushKey(SDL_KEYUP, SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL);
  // An accented letter from the layout, and one the code page lacks.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e);
  PushText("\xC3\xA9");
  PushKey(SDL_KEYUP, SDL_SCANCODE_E, SDLK_e);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_E, SDLK_e);
  PushText("\xE2\x82\xAC");
  PushKey(SDL_KEYUP, SDL_SCANCODE_E, SDLK_e);
  display->WaitFrame();
  EXPECT_EQ(Drain(display->keyboard()), (std::vector<int>{0, 80, 'a', 3, 0x82}));
}

TEST_F(WindowDisplayTest, DropsTextThatIsNoKeyOfTheShow) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  // Alt+X is 0, 45; the x the system sends with it is not typed.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  PushText("x");
  PushKey(SDL_KEYUP, SDL_SCANCODE_X, SDLK_x, KMOD_LALT);
  // The system's own repeat: its key-down and its text are dropped.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b);
  PushText("b");
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b, KMOD_NONE, true);
  PushText("b");
  PushKey(SDL_KEYUP, SDL_SCANCODE_B, SDLK_b);
  // Alt+Enter switches full screen and reaches the show not at all.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT);
  display->WaitFrame();
  EXPECT_EQ(Drain(display->keyboard()), (std::vector<int>{0, 45, 'b'}));
}

TEST_F(WindowDisplayTest, RepeatsAHeldKeyByItsOwnClock) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_Q, SDLK_q);
  PushText("q");
  display->WaitFrame();
  const std::int64_t pressed = clock_.Now();
  std::vector<int> read = Drain(display->keyboard());
  // Held for one second of frames: the press and 6 repeats (at 500 ms and
  // then every 91.7 ms up to 959 ms).
  while (clock_.Now() < pressed + 1'000'000'000) {
    display->WaitFrame();
    for (int c : Drain(display->keyboard())) read.push_back(c);
  }
  EXPECT_EQ(read, std::vector<int>(7, 'q'));
  PushKey(SDL_KEYUP, SDL_SCANCODE_Q, SDLK_q);
  for (int i = 0; i < 100; ++i) display->WaitFrame();
  EXPECT_FALSE(display->keyboard().KeyPressed());
}

TEST_F(WindowDisplayTest, ClosingTheWindowEndsTheRun) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  try {
    display->WaitFrame();
    FAIL() << "the run went on";
  } catch (const platform::ShowHalted& halt) {
    EXPECT_EQ(halt.exit_code(), runner::kExitClosed);
  }
}

TEST_F(WindowDisplayTest, PacesFramesAtTheFrameClock) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  display->WaitFrame();
  const std::int64_t start = clock_.Now();
  for (int i = 0; i < 70; ++i) display->WaitFrame();
  EXPECT_EQ(clock_.Now() - start, 70 * platform::kFramePeriodNs);
}

TEST_F(WindowDisplayTest, F12SavesBothScreenshotsAndKeepsTheShowGoing) {
  const testing::TempDir temp("shots");
  const std::filesystem::path& dir = temp.path();
  auto display = Open(640, 480, cli::Aspect::kVga, dir.string());
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < 2; ++i) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12);
    PushKey(SDL_KEYUP, SDL_SCANCODE_F12, SDLK_F12);
    display->WaitFrame();
  }
  EXPECT_FALSE(display->keyboard().KeyPressed());
  // The title names the files for two seconds.
  const std::string title = SDL_GetWindowTitle(display->window());
  EXPECT_NE(title.find("moonform-0002.png"), std::string::npos) << title;
  while (clock_.Now() < 2'100'000'000) display->WaitFrame();
  EXPECT_STREQ(SDL_GetWindowTitle(display->window()), "moonform");
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002.png",
                           "moonform-0002-4x3.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST_F(WindowDisplayTest, TakesTheCpuPathWhereTheRendererIsSoftwareOrWhereItIsTold) {
  // SDL's dummy driver renders in software.
  const struct {
    RendererChoice choice;
    PresentPath path;
  } cases[] = {
      {RendererChoice::kAuto, PresentPath::kCpu},
      {RendererChoice::kCpu, PresentPath::kCpu},
      {RendererChoice::kGpu, PresentPath::kGpu},
  };
  for (const auto& c : cases) {
    auto display = Open(640, 480, cli::Aspect::kVga, ".", c.choice);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->path(), c.path) << static_cast<int>(c.choice);
    EXPECT_EQ(display->renderer() != nullptr, c.path == PresentPath::kGpu);
  }
  RendererChoice choice = RendererChoice::kGpu;
  EXPECT_TRUE(ParseRendererChoice(nullptr, &choice));
  EXPECT_EQ(choice, RendererChoice::kAuto);
  EXPECT_TRUE(ParseRendererChoice("cpu", &choice));
  EXPECT_EQ(choice, RendererChoice::kCpu);
  EXPECT_TRUE(ParseRendererChoice("gpu", &choice));
  EXPECT_EQ(choice, RendererChoice::kGpu);
  EXPECT_FALSE(ParseRendererChoice("GPU!", &choice));
}

// The channel difference of two 0xRRGGBB pixels.
int Difference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST_F(WindowDisplayTest, ShowsTheSamePictureOnEitherPath) {
  const struct {
    int width;
    int height;
    cli::Aspect aspect;
  } cases[] = {
      {320, 240, cli::Aspect::kVga},    {1152, 864, cli::Aspect::kVga},
      {1280, 960, cli::Aspect::kVga},   {1001, 757, cli::Aspect::kVga},
      {733, 1001, cli::Aspect::kVga},   {640, 400, cli::Aspect::kSquare},
      {999, 701, cli::Aspect::kSquare},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    std::vector<std::uint32_t> pictures[2];
    int width[2] = {0, 0};
    int height[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      auto display = Open(c.width, c.height, c.aspect, ".",
                          k == 0 ? RendererChoice::kGpu : RendererChoice::kCpu);
      ASSERT_NE(display, nullptr);
      DrawPattern(*display);
      display->Present();
      pictures[k] = ReadBack(*display, &width[k], &height[k]);
    }
    ASSERT_EQ(width[0], width[1]);
    ASSERT_EQ(height[0], height[1]);
    // Equal but for the linear filter's rounding in the blended rows and
    // columns.
    int differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < pictures[0].size(); ++i) {
      if (pictures[0][i] == pictures[1][i]) continue;
      ++differing;
      worst = std::max(worst, Difference(pictures[0][i], pictures[1][i]));
    }
    EXPECT_LE(worst, 3);
    EXPECT_LE(differing, static_cast<int>(pictures[0].size() / 4));
  }
}

TEST_F(WindowDisplayTest, LeavingGraphicsKeepsTheWindowForTheTextScreen) {
  for (const RendererChoice choice : {RendererChoice::kCpu, RendererChoice::kGpu}) {
    auto display = Open(1024, 768, cli::Aspect::kVga, ".", choice);
    ASSERT_NE(display, nullptr);
    display->LeaveGraphics();
    ASSERT_NE(display->window(), nullptr);
    EXPECT_TRUE(display->text_mode());

    // The text screen fills the same 4:3 area: 640 x 400 at 1.6 x 1.92.
    platform::TextScreen screen(clock_);
    screen.RestoreTextMode();
    screen.SetColour(12);
    for (const char ch : std::string("Runtime error 101")) {
      screen.WriteChar(static_cast<std::uint8_t>(ch));
    }
    display->ShowText(screen, true);
    int width = 0;
    int height = 0;
    const std::vector<std::uint32_t> shown = ReadBack(*display, &width, &height);
    ASSERT_EQ(display->layout(), ComputeScaleLayout(1024, 768, cli::Aspect::kVga, 640, 400));
    std::vector<std::uint8_t> picture(textmode::kPictureBytes);
    textmode::RenderTextScreen(screen, true, picture);
    const ScaleLayout l = display->layout();
    int wrong = 0;
    for (int y = 0; y < 400; ++y) {
      for (int x = 0; x < 640; ++x) {
        const int sx = l.x + (2 * x + 1) * l.width / 1280;
        const int sy = l.y + (2 * y + 1) * l.height / 800;
        const std::uint32_t want = Rgb(textmode::TextPalette()[picture[PixelAt(x, y, 640)]]);
        if (Difference(shown[PixelAt(sx, sy, width)], want) > 0) ++wrong;
      }
    }
    // Single-pixel strokes shrunk below two window pixels blend at some
    // places; most of the screen is exact.
    EXPECT_LT(wrong, 640 * 400 / 100) << static_cast<int>(choice);
  }
}

TEST_F(WindowDisplayTest, AtTheTextScreenAKeyOrTheCloseEndsTheWaitWithoutHaltingTheRun) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  display->LeaveGraphics();
  // Shift alone and F12 don't count; a letter does.
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT);
  display->PumpEvents();
  EXPECT_FALSE(display->key_pressed());
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_Y, SDLK_y);
  PushText("y");
  display->PumpEvents();
  EXPECT_TRUE(display->key_pressed());
  EXPECT_FALSE(display->keyboard().KeyPressed()) << "the key is not the show's";

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_NO_THROW(display->PumpEvents());
  EXPECT_TRUE(display->closed());
}

TEST_F(WindowDisplayTest, TheTextModeHandsEveryChangeOnAndWaitsForAKeyOrTheClose) {
  struct Counter : platform::TextScreenObserver {
    void OnWrite(const platform::TextScreen&, int, int) override { ++writes; }
    void OnDelay(const platform::TextScreen&, int) override { ++delays; }
    int writes = 0;
    int delays = 0;
  } counter;
  for (const bool by_key : {true, false}) {
    auto display = Open(640, 480);
    ASSERT_NE(display, nullptr);
    platform::TextScreen screen(clock_);
    const platform::TextScreen::Subscription counting = screen.Subscribe(counter);
    {
      WindowTextMode text_mode(*display, screen);
      display->LeaveGraphics();
      screen.RestoreTextMode();
      screen.WriteChar('A');
      screen.Delay(40);
      EXPECT_EQ(counter.writes, 1);
      EXPECT_EQ(counter.delays, 1);
      const std::int64_t start = clock_.Now();
      if (by_key) {
        PushKey(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN);
      } else {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
      text_mode.WaitForDismissal();
      EXPECT_LT(clock_.Now() - start, platform::kFramePeriodNs * 3);
      EXPECT_EQ(display->window() == nullptr, !by_key);
    }
    // The screen's observer slot is given back.
    screen.WriteChar('B');
    EXPECT_EQ(counter.writes, 2);
    counter.writes = counter.delays = 0;
  }
}

TEST_F(WindowDisplayTest, F12AtTheTextScreenSavesTheTextScreen) {
  const testing::TempDir temp("text-shots");
  const std::filesystem::path& dir = temp.path();
  auto display = Open(640, 480, cli::Aspect::kVga, dir.string());
  ASSERT_NE(display, nullptr);
  display->LeaveGraphics();
  platform::TextScreen screen(clock_);
  screen.RestoreTextMode();
  screen.WriteChar('A');
  display->ShowText(screen, true);
  PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12);
  display->PumpEvents();
  EXPECT_FALSE(display->key_pressed()) << "F12 is the window's own key";
  // One 640 x 400 picture: the PNG's IHDR holds its size.
  std::ifstream png(dir / "moonform-0001.png", std::ios::binary);
  ASSERT_TRUE(png) << "no screenshot";
  std::vector<unsigned char> head(24);
  png.read(reinterpret_cast<char*>(head.data()), 24);
  const auto be32 = [&](std::size_t at) {
    return head[at] << 24 | head[at + 1] << 16 | head[at + 2] << 8 | head[at + 3];
  };
  EXPECT_EQ(be32(16), 640);
  EXPECT_EQ(be32(20), 400);
  EXPECT_FALSE(std::filesystem::exists(dir / "moonform-0001-4x3.png"));
}

TEST_F(WindowDisplayTest, CountsFramesPicturesAndLateFramesInGraphics) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < 10; ++i) display->WaitFrame();
  // A stall of 1.6 frames: the next frame starts 0.6 of a period late and is
  // not shown.
  clock_.SleepFor(platform::kFramePeriodNs * 8 / 5);
  display->WaitFrame();
  display->LeaveGraphics();
  display->WaitFrame();  // text mode: not counted
  const frame_stats::FrameStats& stats = display->stats();
  EXPECT_EQ(stats.frames(), 11);
  EXPECT_EQ(stats.late(), 1);
  // The picture of SetMode13h and those of the ten frames on time.
  EXPECT_EQ(stats.presented(), 11);
  EXPECT_EQ(stats.Line().rfind("moonform stats: frames=11 presented=11 late=1 present_ms_p50=", 0),
            0u)
      << stats.Line();
}

// Where every present takes longer than a frame (no GPU, a slow link), the
// show keeps its clock: late frames are not presented, a picture still comes
// at least every 100 ms, and the frame boundaries keep their 70.086 Hz.
TEST_F(WindowDisplayTest, ASlowPresentCostsPicturesNotTheShowsClock) {
  WindowOptions options;
  options.width = 640;
  options.height = 480;
  // Each present takes one and a half frames.
  options.after_present = [this] { clock_.SleepFor(platform::kFramePeriodNs * 3 / 2); };
  std::string error;
  auto display = WindowDisplay::Open(options, clock_, &error);
  ASSERT_NE(display, nullptr) << error;
  display->SetMode13h();
  display->WaitFrame();
  const std::int64_t start = clock_.Now();
  constexpr int kFrames = 700;  // ten seconds of the show
  for (int i = 0; i < kFrames; ++i) display->WaitFrame();
  const double seconds = static_cast<double>(clock_.Now() - start) / 1e9;
  EXPECT_NEAR(seconds, kFrames / platform::kFrameRateHz, 0.2) << "the show kept its clock";
  const frame_stats::FrameStats& stats = display->stats();
  // As many pictures as the time allows (each costs 1.5 frames, so at most
  // two in three), never fewer than one every 100 ms; the rest are late.
  EXPECT_GE(stats.presented(), kFrames / 7);
  EXPECT_LE(stats.presented(), kFrames * 2 / 3 + 3);
  EXPECT_GT(stats.late(), kFrames / 4);
  EXPECT_EQ(stats.presented() + stats.late(), stats.frames() + 1) << "the mode switch's picture";
}

}  // namespace
}  // namespace moonform::window
