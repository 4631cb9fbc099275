// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_display.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

#include "effects/logo_data.h"
#include "icon/icon.h"
#include "platform/halt.h"
#include "posix/posix_file_system.h"
#include "runner/exit_codes.h"
#include "textmode/text_renderer.h"
#include "window/display_loss.h"
#include "window/key_translation.h"
#include "window/screenshot.h"

namespace moonform::window {
namespace {

// The window's first size: the picture's shape within this share of the
// desktop.
constexpr int kDesktopSharePercent = 80;

// How long the title names a saved screenshot.
constexpr std::int64_t kTitleNoteNs = 2'000'000'000;

void DestroyTexture(SDL_Texture*& texture) {
  if (texture) SDL_DestroyTexture(texture);
  texture = nullptr;
}

// Whether the machine has a GPU render device a hardware driver could use.
// Without one, OpenGL can only be Mesa's software rasteriser.
bool HaveRenderDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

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

bool ParseRendererChoice(const char* value, RendererChoice* choice) {
  if (value == nullptr || *value == '\0') {
    *choice = RendererChoice::kAuto;
  } else if (std::strcmp(value, "gpu") == 0) {
    *choice = RendererChoice::kGpu;
  } else if (std::strcmp(value, "cpu") == 0) {
    *choice = RendererChoice::kCpu;
  } else {
    return false;
  }
  return true;
}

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
    : LiveDisplay(clock), options_(options) {
  title_.SetName(options.title);
}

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
    if (options_.renderer == RendererChoice::kAuto && RendererIsSoftware()) {
      // A window that had a renderer keeps its OpenGL ties: start afresh.
      Close();
      if (!CreateWindow(width, height, error)) return false;
      cpu = true;
    }
  }
  path_ = cpu ? PresentPath::kCpu : PresentPath::kGpu;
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
  fullscreen_ = options_.fullscreen;
  // Never smaller than the picture at its own size: 320 x 240 at 4:3, 320 x
  // 200 with square pixels.
  const int min_height = options_.aspect == cli::Aspect::kVga
                             ? platform::kScreenWidth * kVgaAspectHeight / kVgaAspectWidth
                             : platform::kScreenHeight;
  SDL_SetWindowMinimumSize(window_, platform::kScreenWidth, min_height);
  if (SDL_Surface* icon = MakeIcon()) {
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
  }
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

bool WindowDisplay::RendererIsSoftware() {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return true;
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  // OpenGL names its rasteriser: Mesa's software ones are llvmpipe, softpipe
  // and swrast.
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(GL_RENDERER));
  if (!name) return false;
  const std::string renderer = name;
  for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
    if (renderer.find(software) != std::string::npos) return true;
  }
  return false;
}

void WindowDisplay::Close() {
  if (window_) SDL_StopTextInput();
  DestroyTexture(target_);
  DestroyTexture(screen_);
  target_width_ = target_height_ = 0;
  screen_width_ = screen_height_ = 0;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  keyboard().ReleaseAll();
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
  // The window stays and shows the text screen from now on.
  text_mode_ = true;
  keyboard().ReleaseAll();
  title_.SetTextScreen(saved_file_ ? saved_file_() : "");
  UpdateTitle();
}

void WindowDisplay::SetRecording(const std::string& path) {
  title_.SetRecording(path);
  UpdateTitle();
}

void WindowDisplay::SetWaitingForKey() {
  title_.SetWaitingForKey();
  UpdateTitle();
}

void WindowDisplay::WaitFrame() {
  TellFrameBoundary();
  pacer().WaitNextFrame();
  if (!window_) return;
  if (!text_mode_) counts().Frame();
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
  PumpEvents();
  keyboard().Tick(clock().Now());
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
  UpdateTitle();
  if (path_ == PresentPath::kCpu) {
    PresentOnCpu(source, width, height, pal);
  } else {
    PresentOnGpu(source, width, height, pal);
  }
}

void WindowDisplay::PresentOnCpu(const std::uint8_t* source, int width, int height,
                                 const platform::Palette& pal) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!surface) {
    // A video driver without a window surface: the renderer draws instead.
    std::string error;
    if (!renderer_ && !CreateRenderer(&error)) return;
    path_ = PresentPath::kGpu;
    PresentOnGpu(source, width, height, pal);
    return;
  }
  layout_ = ComputeScaleLayout(surface->w, surface->h, options_.aspect, width, height);
  if (!cpu_.configured_for(layout_, surface->w, surface->h)) {
    cpu_.Configure(layout_, surface->w, surface->h);
  }
  const std::array<scaler::Argb, 256> colours = scaler::ArgbPalette(pal);
  const Uint32 format = surface->format->format;
  if (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) {
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    cpu_.Present(source, colours, surface->pixels, static_cast<std::size_t>(surface->pitch));
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  } else {
    // A surface of another layout: drawn aside, then converted.
    converted_.resize(static_cast<std::size_t>(surface->w) * surface->h);
    cpu_.Present(source, colours, converted_.data(), static_cast<std::size_t>(surface->w) * 4);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
    SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_ARGB8888, converted_.data(),
                      surface->w * 4, format, surface->pixels, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  }
  SDL_UpdateWindowSurface(window_);
}

bool WindowDisplay::EnsureScreen(int width, int height) {
  if (screen_ && width == screen_width_ && height == screen_height_) return true;
  DestroyTexture(screen_);
  screen_width_ = screen_height_ = 0;
  screen_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              width, height);
  if (!screen_) return false;
  SDL_SetTextureScaleMode(screen_, SDL_ScaleModeNearest);
  screen_width_ = width;
  screen_height_ = height;
  return true;
}

bool WindowDisplay::EnsureTarget(const ScaleLayout& layout) {
  const int width = layout.source_width * layout.prescale_x;
  const int height = layout.source_height * layout.prescale_y;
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

void WindowDisplay::PresentOnGpu(const std::uint8_t* source, int source_width, int source_height,
                                 const platform::Palette& pal) {
  if (!renderer_ || !EnsureScreen(source_width, source_height)) return;

  // The palette as the DAC shows it, then every visible byte through it.
  const std::array<scaler::Argb, 256> colours = scaler::ArgbPalette(pal);
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen_, nullptr, &pixels, &pitch) != 0) return;
  for (int y = 0; y < source_height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < source_width; ++x) row[x] = colours[*source++];
  }
  SDL_UnlockTexture(screen_);

  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  layout_ = ComputeScaleLayout(width, height, options_.aspect, source_width, source_height);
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

std::vector<std::uint32_t> WindowDisplay::ReadBack(int* width, int* height) {
  std::vector<std::uint32_t> pixels;
  *width = *height = 0;
  if (!window_) return pixels;
  if (path_ == PresentPath::kGpu) {
    if (!renderer_) return pixels;
    SDL_GetRendererOutputSize(renderer_, width, height);
    pixels.resize(static_cast<std::size_t>(*width) * *height);
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), *width * 4);
  } else {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return pixels;
    *width = surface->w;
    *height = surface->h;
    pixels.resize(static_cast<std::size_t>(*width) * *height);
    SDL_ConvertPixels(*width, *height, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_ARGB8888, pixels.data(), *width * 4);
  }
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

void WindowDisplay::UpdateTitle() {
  if (!text_mode_) title_.SetUse(keyboard().expected());
  std::string title = title_.Text(clock().Now());
  if (title == shown_title_ || !window_) return;
  shown_title_ = std::move(title);
  SDL_SetWindowTitle(window_, shown_title_.c_str());
}

void WindowDisplay::PumpEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        if (text_mode_) break;
        throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, runner::kExitClosed, "");
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
          closed_ = true;
          if (text_mode_) break;
          throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, runner::kExitClosed, "");
        }
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          redraw_ = true;
        }
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          // No key-up will come for the keys held now.
          keyboard().ReleaseAll();
          awaiting_text_ = false;
        }
        break;
      case SDL_KEYDOWN:
        HandleKeyDown(event.key);
        break;
      case SDL_KEYUP:
        keyboard().Release(event.key.keysym.scancode);
        if (event.key.keysym.scancode == text_key_) text_key_down_ = false;
        break;
      case SDL_TEXTINPUT:
        HandleText(event.text.text);
        break;
      case SDL_RENDER_DEVICE_RESET:
        // The textures are gone with the device; the next picture makes them
        // again.
        DestroyTexture(target_);
        DestroyTexture(screen_);
        target_width_ = target_height_ = 0;
        screen_width_ = screen_height_ = 0;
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
  if (text_mode_) {
    // Any key but the window's own ends the wait at the text screen; the
    // shift keys and locks alone, which put nothing in the PC's buffer, don't.
    const bool shift_or_lock = (key >= SDL_SCANCODE_LCTRL && key <= SDL_SCANCODE_RGUI) ||
                               key == SDL_SCANCODE_CAPSLOCK || key == SDL_SCANCODE_NUMLOCKCLEAR ||
                               key == SDL_SCANCODE_SCROLLLOCK;
    if (translated.action == WindowKey::Action::kToggleFullscreen) {
      ToggleFullscreen();
    } else if (translated.action == WindowKey::Action::kScreenshot) {
      TakeScreenshot();
    } else if (translated.action == WindowKey::Action::kRecordVideo) {
      // A video stops or starts here as anywhere else; the screen stays.
      if (record_toggle_) SetRecording(record_toggle_());
    } else if (!shift_or_lock) {
      key_pressed_ = true;
    }
    return;
  }
  switch (translated.action) {
    case WindowKey::Action::kToggleFullscreen:
      ToggleFullscreen();
      return;
    case WindowKey::Action::kScreenshot:
      TakeScreenshot();
      return;
    case WindowKey::Action::kRecordVideo:
      if (record_toggle_) SetRecording(record_toggle_());
      return;
    case WindowKey::Action::kStroke:
      keyboard().Press(key, {translated.stroke}, clock().Now());
      return;
    case WindowKey::Action::kNone:
      // A key of its own, even one that types nothing (Shift), takes the
      // repeat over as on a PC; its characters, if any, follow as text.
      keyboard().Press(key, {}, clock().Now());
      awaiting_text_ = translated.types_text;
      text_key_ = key;
      text_key_down_ = true;
      return;
  }
}

void WindowDisplay::HandleText(const char* text) {
  if (!awaiting_text_ || text_mode_) return;
  awaiting_text_ = false;
  std::vector<platform::KeyStroke> strokes;
  for (const std::uint8_t ch : TextToCp437(text)) strokes.push_back({ch, 0});
  if (strokes.empty()) return;
  if (text_key_down_) {
    keyboard().Press(text_key_, strokes, clock().Now());
  } else {
    keyboard().Type(strokes);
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
  bool ok = false;
  std::string what;
  if (text_mode_) {
    ok = SaveTextScreenshot(options_.screenshot_dir, text_picture_, textmode::kPictureWidth,
                            textmode::kPictureHeight, textmode::TextPalette(), &saved, &error);
    what = posix::FullPath(saved);
  } else {
    ok = SaveScreenshot(options_.screenshot_dir, frame(), palette(), &saved, &error);
    what = posix::FullPath(saved) + " and " +
           posix::FullPath(saved.substr(0, saved.size() - 4) + "-4x3.png");
  }
  if (!ok) {
    std::cerr << "moonform: screenshot failed: " << error << "\n";
    title_.SetNote("screenshot failed", clock().Now() + kTitleNoteNs);
  } else {
    std::cerr << "moonform: saved the screen as " << what << "\n";
    title_.SetNote("saved " + what, clock().Now() + kTitleNoteNs);
  }
  UpdateTitle();
}

}  // namespace moonform::window
