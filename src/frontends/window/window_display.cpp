#include "window/window_display.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "platform/halt.h"
#include "runner/exit_codes.h"
#include "window/key_translation.h"
#include "window/screenshot.h"

namespace moonform::frontends {
namespace {

// The window's first size: the picture's shape within this share of the
// desktop.
constexpr int kDesktopSharePercent = 80;

void DestroyTexture(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

}  // namespace

bool StartVideo(bool allow_console, std::string* error) {
  // Ctrl-C in the window is the show's character 3; Ctrl-C in the terminal
  // ends the process as a signal does, not through a window event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *error = SDL_GetError();
    return false;
  }
  std::string tried;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "KMSDRM" && !allow_console) continue;
    if (name == "wayland" && std::getenv("XDG_RUNTIME_DIR") == nullptr) continue;
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) return true;
    tried += (tried.empty() ? "" : ", ") + name;
  }
  *error = tried.empty() ? "no display" : "no display (tried " + tried + ")";
  return false;
}

WindowDisplay::WindowDisplay(const WindowOptions& options, platform::Clock& clock)
    : options_(options), clock_(clock), pacer_(clock, platform::kFramePeriodNs) {}

WindowDisplay::~WindowDisplay() {
  Close();
  if (video_started_) SDL_Quit();
}

std::unique_ptr<WindowDisplay> WindowDisplay::Open(const WindowOptions& options,
                                                   platform::Clock& clock, std::string* error) {
  std::unique_ptr<WindowDisplay> display(new WindowDisplay(options, clock));
  if (!display->Create(error)) return nullptr;
  return display;
}

bool WindowDisplay::Create(std::string* error) {
  // The show keeps the frame clock's rate; presenting must never wait for the
  // monitor's refresh.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  if (!StartVideo(true, error)) return false;
  video_started_ = true;

  int width = options_.width;
  int height = options_.height;
  if (width <= 0 || height <= 0) {
    SDL_Rect desktop{0, 0, 1024, 768};
    if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) {
      SDL_DisplayMode mode;
      if (SDL_GetDesktopDisplayMode(0, &mode) == 0) desktop = {0, 0, mode.w, mode.h};
    }
    FitAspect(desktop.w * kDesktopSharePercent / 100, desktop.h * kDesktopSharePercent / 100,
              options_.aspect, &width, &height);
    width = std::max(width, platform::kScreenWidth);
    height = std::max(height, platform::kScreenHeight);
  }

  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow("moonform", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, flags);
  if (!window_) {
    *error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  fullscreen_ = options_.fullscreen;
  SDL_SetWindowMinimumSize(window_, platform::kScreenWidth / 2, platform::kScreenHeight / 2);

  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *error = std::string("cannot create the renderer: ") + SDL_GetError();
    return false;
  }
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              platform::kScreenWidth, platform::kScreenHeight);
  if (!screen_) {
    *error = std::string("cannot create the screen texture: ") + SDL_GetError();
    return false;
  }
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
  return true;
}

void WindowDisplay::Close() {
  if (window_) SDL_StopTextInput();
  DestroyTexture(target_);
  DestroyTexture(screen_);
  target_width_ = target_height_ = 0;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  keyboard_.ReleaseAll();
}

void WindowDisplay::OnEnterGraphics() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  Present();
}

void WindowDisplay::OnLeaveGraphics() {
  Close();
  // Let go of the window system at once: the rest of the run is text.
  if (video_started_) SDL_Quit();
  video_started_ = false;
}

void WindowDisplay::WaitFrame() {
  if (frame_hook_) frame_hook_();
  pacer_.WaitNextFrame();
  if (!window_) return;
  // The show keeps its 70.086 Hz whatever presenting costs. Where a picture
  // takes longer than a frame to present (no GPU), a frame that starts more
  // than half a period late is not presented, so the window shows fewer
  // pictures instead of slowing the show; one is still shown at least every
  // 100 ms.
  const std::int64_t now = clock_.Now();
  const bool late = now - pacer_.next_deadline() > platform::kFramePeriodNs / 2;
  if (!late || now - last_present_ >= kMaxPresentGapNs) {
    Present();
    last_present_ = now;
  }
  PumpEvents();
  keyboard_.Tick(clock_.Now());
}

bool WindowDisplay::EnsureTarget(const ScaleLayout& layout) {
  const int width = platform::kScreenWidth * layout.prescale_x;
  const int height = platform::kScreenHeight * layout.prescale_y;
  if (target_ && width == target_width_ && height == target_height_) return true;
  DestroyTexture(target_);
  target_width_ = target_height_ = 0;
  if (!SDL_RenderTargetSupported(renderer_)) return false;
  target_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, width,
                              height);
  if (!target_) return false;
  SDL_SetTextureScaleMode(target_, SDL_ScaleModeLinear);
  target_width_ = width;
  target_height_ = height;
  return true;
}

void WindowDisplay::Present() {
  if (!renderer_ || !screen_) return;

  // The palette as the DAC shows it, then every visible byte through it.
  std::array<Uint32, 256> colours;
  const std::array<pc::Rgb8, 256> rgb = platform::PaletteColours(palette());
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = rgb[i].Argb();
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen_, nullptr, &pixels, &pitch) != 0) return;
  const std::uint8_t* source = frame().data();
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < platform::kScreenWidth; ++x) row[x] = colours[*source++];
  }
  SDL_UnlockTexture(screen_);

  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  layout_ = ComputeScaleLayout(width, height, options_.aspect);
  const SDL_Rect out{layout_.x, layout_.y, layout_.width, layout_.height};

  if (layout_.width > 0 && !layout_.exact() && EnsureTarget(layout_)) {
    // Nearest-neighbour to whole multiples, then linear to the rectangle.
    SDL_SetRenderTarget(renderer_, target_);
    SDL_RenderCopy(renderer_, screen_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, target_, nullptr, &out);
  } else {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (layout_.width > 0) SDL_RenderCopy(renderer_, screen_, nullptr, &out);
  }
  SDL_RenderPresent(renderer_);
}

void WindowDisplay::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, kExitClosed, "");
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, kExitClosed, "");
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // No key-up will come for the keys held now.
          keyboard_.ReleaseAll();
          awaiting_text_ = false;
        }
        break;
      case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
      case SDL_KEYUP:
        keyboard_.Release(event.key.keysym.scancode);
        if (event.key.keysym.scancode == text_key_) text_key_down_ = false;
        break;
      case SDL_TEXTINPUT:
        HandleText(event.text.text);
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures are gone with the device; the next frame makes them
        // again.
        DestroyTexture(target_);
        DestroyTexture(screen_);
        target_width_ = target_height_ = 0;
        screen_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              platform::kScreenWidth, platform::kScreenHeight);
        if (screen_) SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
        break;
      default:
        break;
    }
  }
}

void WindowDisplay::HandleKeyDown(const SDL_KeyboardEvent& event) {
  if (event.repeat) {
    // The system's repeat: the show's repeat is made here. Its text, which
    // follows, is the system's repeat too.
    awaiting_text_ = false;
    return;
  }
  const int key = event.keysym.scancode;
  const WindowKey translated =
      TranslateKeyDown(event.keysym.scancode, event.keysym.sym, event.keysym.mod);
  awaiting_text_ = false;
  switch (translated.action) {
    case WindowKey::Action::kToggleFullscreen:
      ToggleFullscreen();
      return;
    case WindowKey::Action::kScreenshot:
      TakeScreenshot();
      return;
    case WindowKey::Action::kRecordVideo:
      if (record_toggle_) SDL_SetWindowTitle(window_, record_toggle_().c_str());
      return;
    case WindowKey::Action::kStroke:
      keyboard_.Press(key, {translated.stroke}, clock_.Now());
      return;
    case WindowKey::Action::kNone:
      // A key of its own, even one that types nothing (Shift), takes the
      // repeat over as on a PC; its characters, if any, follow as text.
      keyboard_.Press(key, {}, clock_.Now());
      awaiting_text_ = translated.types_text;
      text_key_ = key;
      text_key_down_ = true;
      return;
  }
}

void WindowDisplay::HandleText(const char* text) {
  if (!awaiting_text_) return;
  awaiting_text_ = false;
  std::vector<platform::KeyStroke> strokes;
  for (const std::uint8_t ch : TextToCp437(text)) strokes.push_back({ch, 0});
  if (strokes.empty()) return;
  if (text_key_down_) {
    keyboard_.Press(text_key_, strokes, clock_.Now());
  } else {
    keyboard_.Type(strokes);
  }
}

void WindowDisplay::ToggleFullscreen() {
  const Uint32 flags = fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_, flags) != 0) {
    std::cerr << "moonform: cannot switch full screen: " << SDL_GetError() << "\n";
    return;
  }
  fullscreen_ = !fullscreen_;
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

void WindowDisplay::TakeScreenshot() {
  std::string saved;
  std::string error;
  if (SaveScreenshot(options_.screenshot_dir, frame(), palette(), &saved, &error)) {
    std::cerr << "moonform: saved the screen as " << saved << " and "
              << saved.substr(0, saved.size() - 4) << "-4x3.png\n";
  } else {
    std::cerr << "moonform: screenshot failed: " << error << "\n";
  }
}

}  // namespace moonform::frontends
