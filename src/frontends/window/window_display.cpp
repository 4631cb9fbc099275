// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "form/builtin_form.h"
#include "icon/icon.h"
#include "platform/halt.h"
#include "runner/exit_codes.h"
#include "textmode/text_renderer.h"
#include "window/cpu_presenter.h"
#include "window/display_loss.h"
#include "window/gpu_presenter.h"
#include "window/key_translation.h"

namespace moonform::window {
namespace {

// The window's first size: the picture's shape within this share of the
// desktop.
constexpr int kDesktopSharePercent = 80;

// The window's icon: the program's icon, as the desktop's icon files have it.
SDL_Surface* MakeIcon() {
  constexpr int kSide = 128;
  const std::vector<std::uint8_t> rgba =
      icon::Compose({kLogoWidth, kLogoHeight, kLogoPixels}, kSide);
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, kSide, kSide, 32, SDL_PIXELFORMAT_RGBA32);
  if (!icon) return nullptr;
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(icon->pixels) + y * icon->pitch,
                rgba.data() + static_cast<std::size_t>(y) * kSide * 4, kSide * 4);
  }
  return icon;
}

}  // namespace

WindowDisplay::WindowDisplay(const WindowOptions& options, platform::Clock& clock)
    : LiveDisplay(clock),
      options_(options),
      chrome_(options.title, options.screenshot_dir, options.fullscreen, clock, channel()) {}

WindowDisplay::~WindowDisplay() {
  Close();
  // The connection closes with the video; a SIGPIPE is no longer its news.
  EndTheRunWhenTheDisplayConnectionBreaks(nullptr);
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
  // monitor's refresh. The CPU path writes the window's own surface, which
  // SDL must not back with a texture of a renderer of its own.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (!StartVideo(true, error)) return false;
  video_started_ = true;
  EndTheRunWhenTheDisplayGoesAway();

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
  if (!CreateWindow(width, height, error)) return false;

  // The path: forced, or the CPU wherever the renderer would be software.
  const char* driver = std::getenv("SDL_RENDER_DRIVER");
  bool cpu = options_.renderer == RendererChoice::kCpu;
  if (options_.renderer == RendererChoice::kAuto) {
    cpu = (driver != nullptr && std::strcmp(driver, "software") == 0) || !HaveRenderDevice();
  }
  if (!cpu) {
    if (!CreateRenderer(error)) return false;
    if (options_.renderer == RendererChoice::kAuto && RendererIsSoftware(renderer_)) {
      // A window that had a renderer keeps its OpenGL ties: start afresh.
      Close();
      if (!CreateWindow(width, height, error)) return false;
      cpu = true;
    }
  }
  path_ = cpu ? PresentPath::kCpu : PresentPath::kGpu;
  if (cpu) {
    presenter_ = std::make_unique<CpuPresenter>(window_, options_.aspect);
  } else {
    presenter_ = std::make_unique<GpuPresenter>(renderer_, options_.aspect);
  }
  return true;
}

bool WindowDisplay::CreateWindow(int width, int height, std::string* error) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             width, height, flags);
  if (!window_) {
    *error = std::string("cannot create the window: ") + SDL_GetError();
    return false;
  }
  // Never smaller than the picture at its own size: 320 x 240 at 4:3, 320 x
  // 200 with square pixels.
  const int min_height =
      options_.aspect == cli::Aspect::kVga
          ? platform::kScreenWidth * platform::kMonitorShapeHeight / platform::kMonitorShapeWidth
          : platform::kScreenHeight;
  SDL_SetWindowMinimumSize(window_, platform::kScreenWidth, min_height);
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
  chrome_.SetWindow(window_);
  EndTheRunWhenTheDisplayConnectionBreaks(window_);
  return true;
}

bool WindowDisplay::CreateRenderer(std::string* error) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    *error = std::string("cannot create the renderer: ") + SDL_GetError();
    return false;
  }
  return true;
}

void WindowDisplay::Close() {
  if (window_) SDL_StopTextInput();
  presenter_.reset();
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  chrome_.SetWindow(nullptr);
  keyboard().ReleaseAll();
}

void WindowDisplay::OnEnterGraphics() {
  if (!window_) return;
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  SDL_ShowCursor(chrome_.fullscreen() ? SDL_DISABLE : SDL_ENABLE);
  SDL_StartTextInput();
  Present();
}

void WindowDisplay::OnLeaveGraphics() {
  // The window stays and shows the text screen from now on.
  text_mode_ = true;
  keys_.EnterTextMode();
  keyboard().ReleaseAll();
  chrome_.SetTextScreen(saved_file_ ? saved_file_() : "");
}

void WindowDisplay::ShowFrame() {
  if (!window_) return;
  // The show keeps its 70.086 Hz whatever presenting costs. Where a picture
  // takes longer than a frame to present, a frame that starts more than half
  // a period late is not presented, so the window shows fewer pictures
  // instead of slowing the show; one is still shown at least every 100 ms.
  const std::int64_t now = clock().Now();
  const bool late = now - pacer().next_deadline() > platform::kFramePeriodNs / 2;
  if (!late || now - last_present_ >= kMaxPresentGapNs) {
    Present();
    last_present_ = now;
  } else if (!text_mode_) {
    counts().Late();
  }
}

void WindowDisplay::PumpInput() {
  if (!window_) return;
  PumpEvents();
  if (record_failed_ && record_failed_()) chrome_.SetRecording("");
}

void WindowDisplay::Present() {
  const std::int64_t start = clock().Now();
  PresentPicture(frame().data(), platform::kScreenWidth, platform::kScreenHeight, palette());
  if (options_.after_present) options_.after_present();
  if (!text_mode_ && window_) counts().Presented(clock().Now() - start);
}

void WindowDisplay::ShowText(const platform::TextScreen& screen, bool cursor_on) {
  const std::size_t width = static_cast<std::size_t>(screen.columns()) * textmode::kCellWidth;
  const std::size_t height = static_cast<std::size_t>(screen.rows()) * textmode::kCellHeight;
  text_picture_.resize(width * height);
  textmode::RenderTextScreen(screen, cursor_on, text_picture_);
  PresentPicture(text_picture_.data(), static_cast<int>(width), static_cast<int>(height),
                 textmode::TextPalette());
}

void WindowDisplay::PresentPicture(const std::uint8_t* source, int width, int height,
                                   const platform::Palette& pal) {
  if (!window_) return;
  chrome_.UpdateTitle();
  if (presenter_->Present(source, width, height, pal)) return;
  // The CPU path with no window surface to draw on: the renderer draws
  // instead, from now on.
  std::string error;
  if (!renderer_ && !CreateRenderer(&error)) return;
  path_ = PresentPath::kGpu;
  presenter_ = std::make_unique<GpuPresenter>(renderer_, options_.aspect);
  presenter_->Present(source, width, height, pal);
}

std::vector<std::uint32_t> WindowDisplay::ReadBack(int* width, int* height) {
  *width = *height = 0;
  if (!window_ || !presenter_) return {};
  return presenter_->ReadBack(width, height);
}

void WindowDisplay::WindowClosed() {
  // The one close policy: the window goes at once; during the show the run
  // ends as a closed show, at the text screen the wait ends and the run goes
  // on without a window.
  closed_ = true;
  Close();
  if (!text_mode_) {
    throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, runner::kExitClosed, "");
  }
}

void WindowDisplay::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        WindowClosed();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          WindowClosed();
          break;
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw_ = true;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) keys_.FocusLost();
        break;
      case SDL_KEYDOWN:
        switch (keys_.KeyDown(event.key, clock().Now())) {
          case WindowKey::Action::kToggleFullscreen:
            chrome_.ToggleFullscreen();
            break;
          case WindowKey::Action::kScreenshot:
            chrome_.TakeScreenshot(frame(), palette(), text_picture_);
            break;
          case WindowKey::Action::kRecordVideo:
            if (record_toggle_) chrome_.SetRecording(record_toggle_());
            break;
          default:
            break;
        }
        break;
      case SDL_KEYUP:
        keys_.KeyUp(event.key);
        break;
      case SDL_TEXTINPUT:
        keys_.Text(event.text.text, clock().Now());
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures are gone with the device; the next picture makes them
        // again.
        if (presenter_) presenter_->DeviceReset();
        break;
      default:
        break;
    }
  }
}

}  // namespace moonform::window
