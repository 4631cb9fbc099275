#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cli/command_line.h"
#include "keyboard/pc_keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "window/scale_layout.h"

namespace moonform::frontends {

// Starts SDL's video subsystem on a driver that shows its window to someone.
// With SDL_VIDEODRIVER set, that driver is used, whatever it is. Otherwise the
// drivers are tried in SDL's order, leaving out those that show nothing
// (offscreen, dummy), Wayland where no session could be running, and the
// console's graphics device (KMSDRM) unless `allow_console` is true. On
// failure `error` says what was tried, in one line.
bool StartVideo(bool allow_console, std::string* error);

struct WindowOptions {
  bool fullscreen = false;
  Aspect aspect = Aspect::kVga;
  // Where F12 saves its screenshots.
  std::string screenshot_dir = ".";
  // The window's size in screen units; 0 x 0 picks the largest size of the
  // picture's shape within 80 % of the desktop.
  int width = 0;
  int height = 0;
};

// The show in a desktop window. The window is created hidden when the display
// opens, appears when the show enters graphics and closes when it leaves them.
//
// At each frame boundary (`WaitFrame`) the display sleeps to the next tick of
// the 70.086 Hz frame clock, presents the frame buffer as it stands through the
// current palette, and then takes in the window's events: keys go into the
// PC keyboard that `keyboard()` returns, Alt+Enter and F12 are handled
// here, and closing the window ends the run (`ShowHalted` with `kExitClosed`).
// The renderer does not wait for the monitor's refresh, so the show keeps its
// own rate whatever the monitor's is.
//
// SDL's video subsystem is started by `Open` and stopped by the destructor;
// one display may be open at a time.
class WindowDisplay : public platform::Display {
 public:
  // Opens the video subsystem and creates the window and its renderer. Returns
  // nothing, with one line in `error`, when that fails (no display to open a
  // window on, among others). `clock` paces the frames and times the key
  // repeat; it must outlive the display.
  static std::unique_ptr<WindowDisplay> Open(const WindowOptions& options, platform::Clock& clock,
                                             std::string* error);
  ~WindowDisplay() override;

  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  void WaitFrame() override;

  // The keys typed into the window, for the show to read.
  PcKeyboard& keyboard() { return keyboard_; }

  // Called at the start of every frame wait, with the frame as it shows:
  // where a recording takes its frames.
  void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }
  // Called on Ctrl+F12; returns the window's title from then on (it names
  // a recording while one runs).
  void set_record_toggle(std::function<std::string()> toggle) {
    record_toggle_ = std::move(toggle);
  }

  // Shows the frame buffer through the palette now: palette lookup, upload,
  // nearest-neighbour prescale and linear scale to the window. `WaitFrame`
  // calls it once a frame; exposed for measurements.
  void Present();

  // Takes in every waiting window event. `WaitFrame` calls it once a frame.
  void PumpEvents();

  // The layout of the last `Present`.
  const ScaleLayout& layout() const { return layout_; }
  bool fullscreen() const { return fullscreen_; }
  SDL_Window* window() { return window_; }
  SDL_Renderer* renderer() { return renderer_; }

 protected:
  void OnEnterGraphics() override;
  void OnLeaveGraphics() override;

 private:
  WindowDisplay(const WindowOptions& options, platform::Clock& clock);
  bool Create(std::string* error);
  void Close();
  bool EnsureTarget(const ScaleLayout& layout);
  void HandleKeyDown(const SDL_KeyboardEvent& event);
  void HandleText(const char* text);
  void ToggleFullscreen();
  void TakeScreenshot();

  WindowOptions options_;
  static constexpr std::int64_t kMaxPresentGapNs = 100'000'000;

  platform::Clock& clock_;
  platform::FramePacer pacer_;
  std::int64_t last_present_ = 0;
  PcKeyboard keyboard_;
  std::function<void()> frame_hook_;
  std::function<std::string()> record_toggle_;

  bool video_started_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* screen_ = nullptr;  // 320 x 200, streaming, the palette applied
  SDL_Texture* target_ = nullptr;  // the prescaled picture
  int target_width_ = 0;
  int target_height_ = 0;
  ScaleLayout layout_;
  bool fullscreen_ = false;

  // The key whose text input is awaited: the last key-down that may type, as
  // SDL sends a key's characters as a separate event right after it.
  bool awaiting_text_ = false;
  int text_key_ = 0;
  bool text_key_down_ = false;
};

}  // namespace moonform::frontends
