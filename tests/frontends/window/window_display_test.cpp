// The window display on SDL's dummy video driver: what it presents, and what
// it makes of the window's events.
#include "window/window_display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/clock.h"
#include "platform/halt.h"
#include "runner/exit_codes.h"

namespace moonform::frontends {
namespace {

class WindowDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  std::unique_ptr<WindowDisplay> Open(int width, int height, Aspect aspect = Aspect::kVga,
                                      std::string screenshot_dir = ".") {
    WindowOptions options;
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

  // The presented picture, as 0xRRGGBB per pixel.
  static std::vector<std::uint32_t> ReadBack(WindowDisplay& display, int* width, int* height) {
    SDL_GetRendererOutputSize(display.renderer(), width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(*width) * *height);
    SDL_RenderReadPixels(display.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                         *width * 4);
    for (auto& p : pixels) p &= 0xFFFFFF;
    return pixels;
  }

  static std::uint32_t Rgb(const platform::Rgb6& c) {
    return pc::DacColour(c.r, c.g, c.b).Argb() & 0xFFFFFFu;
  }

  // A frame in which every pixel differs from its four neighbours.
  static void DrawPattern(platform::Display& display) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) display.frame()[y * 320 + x] = (x * 7 + y * 13) % 256;
    }
    for (int i = 0; i < 256; ++i) {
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
    Aspect aspect;
  } cases[] = {
      {640, 480, Aspect::kVga},      // prescaled 2 x 3, shrunk to 2 x 2.4
      {1280, 960, Aspect::kVga},     // prescaled 4 x 5, shrunk to 4 x 4.8
      {800, 480, Aspect::kVga},      // bars left and right
      {640, 400, Aspect::kSquare},   // exactly 2 x 2
      {1000, 700, Aspect::kSquare},  // bars above and below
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
        const std::uint32_t want = Rgb(display->palette()[display->frame()[y * 320 + x]]);
        if (shown[sy * width + sx] != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);

    // The bars are black.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
        if (!inside) {
          ASSERT_EQ(shown[y * width + x], 0u) << x << "," << y;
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
  for (int y = 0; y < 200; ++y) display->frame()[y * 320 + 100] = 15;
  for (int x = 0; x < 320; ++x) display->frame()[50 * 320 + x] = 15;
  display->Present();
  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> shown = ReadBack(*display, &width, &height);
  int pure = 0;
  int blended = 0;
  for (int x = 380; x < 430; ++x) {
    const std::uint32_t p = shown[10 * width + x];
    if (p == 0xFFFFFF) ++pure;
    if (p != 0xFFFFFF && p != 0) ++blended;
  }
  EXPECT_EQ(pure, 4);
  EXPECT_LE(blended, 2);
  pure = blended = 0;
  for (int y = 220; y < 270; ++y) {
    const std::uint32_t p = shown[y * width + 10];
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
    EXPECT_EQ(halt.exit_code(), kExitClosed);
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
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("moonform-shots-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  auto display = Open(640, 480, Aspect::kVga, dir.string());
  ASSERT_NE(display, nullptr);
  for (int i = 0; i < 2; ++i) {
    PushKey(SDL_KEYDOWN, SDL_SCANCODE_F12, SDLK_F12);
    PushKey(SDL_KEYUP, SDL_SCANCODE_F12, SDLK_F12);
    display->WaitFrame();
  }
  EXPECT_FALSE(display->keyboard().KeyPressed());
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002.png",
                           "moonform-0002-4x3.png"}) {
    EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  }
  std::filesystem::remove_all(dir);
}

TEST_F(WindowDisplayTest, LeavingGraphicsClosesTheWindow) {
  auto display = Open(640, 480);
  ASSERT_NE(display, nullptr);
  display->LeaveGraphics();
  EXPECT_EQ(display->window(), nullptr);
  // A frame boundary after that only keeps time.
  const std::int64_t before = clock_.Now();
  display->WaitFrame();
  EXPECT_GT(clock_.Now(), before);
}

}  // namespace
}  // namespace moonform::frontends
