// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "form/form.h"
#include "live/live_display.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "window/key_events.h"
#include "window/presenter.h"
#include "window/scale_layout.h"
#include "window/video_start.h"
#include "window/window_chrome.h"

namespace moonform::window {

struct WindowOptions {
  RendererChoice renderer = RendererChoice::kAuto;
  // The window's title: the form's.
  std::string title{kDefaultTitle};
  bool fullscreen = false;
  cli::Aspect aspect = cli::Aspect::kVga;
  // Where F12 saves its screenshots.
  std::string screenshot_dir = ".";
  // The window's size in screen units; 0 x 0 picks the largest size of the
  // picture's shape within 80 % of the desktop.
  int width = 0;
  int height = 0;
  // For tests and measurements: called at the end of every present, so a
  // test's clock can stand for a present that takes its time.
  std::function<void()> after_present;
};

// The show in a desktop window. The window is created hidden when the display
// opens and appears when the show enters graphics. When the show leaves
// graphics the window stays and shows the text screen, as a VGA does: see
// `ShowText` and `window/window_text_mode.h`.
//
// At each frame boundary the display sleeps to the next tick of
// the 70.086 Hz frame clock, presents the frame buffer as it stands through the
// current palette, and then takes in the window's events: keys go into the
// PC keyboard that `keyboard()` returns, Alt+Enter and F12 go to the
// window's chrome (`chrome()`), and closing the window ends the run
// (`ShowHalted` with `kExitClosed`). The renderer does not wait for the
// monitor's refresh, so the show keeps its own rate whatever the monitor's is.
//
// SDL's video subsystem is started by `Open` and stopped by the destructor;
// one display may be open at a time.
class WindowDisplay : public live::LiveDisplay {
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

  // Called on Ctrl+F12, in graphics and at the text screen alike; returns
  // the full path of the video it started, or "" when it stopped one (or
  // could start none). The title names the video while it runs.
  void set_record_toggle(std::function<std::string()> toggle) {
    record_toggle_ = std::move(toggle);
  }
  // Asked at every frame: true when the video the title names has failed,
  // and the title then names none.
  void set_record_failed(std::function<bool()> failed) { record_failed_ = std::move(failed); }
  // Asked when the show leaves graphics: the full path of the application
  // file if one was saved, else "". The title names it at the text screen.
  void set_saved_file(std::function<std::string()> saved_file) {
    saved_file_ = std::move(saved_file);
  }
  // The title, full screen and screenshots; a recording that started or
  // stopped other than by Ctrl+F12 is named there (`SetRecording`), and the
  // text screen waiting for a key (`SetWaitingForKey`).
  WindowChrome& chrome() { return chrome_; }

  // Shows the frame buffer through the palette now: palette lookup,
  // nearest-neighbour prescale and linear scale to the window, on the path
  // chosen at `Open`. The frame boundary calls it once a frame; exposed for
  // measurements.
  void Present();

  // Shows `screen` as the VGA's text mode: 640 x 400 in the same 4:3 area
  // and scaling as the graphics, the cursor drawn when `cursor_on`.
  void ShowText(const platform::TextScreen& screen, bool cursor_on);

  // Takes in every waiting window event. The frame boundary calls it once a
  // frame.
  // Closing the window closes it at once (`window()` is null from then on,
  // `closed()` true); in graphics it then throws `ShowHalted` (a closed
  // show). In text mode a key-down (other than the window's own keys) sets
  // `key_pressed()`.
  void PumpEvents();

  // Text mode: after the show has left graphics. The window's own keys (F12,
  // Alt+Enter) still work; F12 saves the text screen last shown.
  bool text_mode() const { return text_mode_; }
  bool closed() const { return closed_; }
  bool key_pressed() const { return keys_.key_pressed(); }
  void ClearKeyPressed() { keys_.ClearKeyPressed(); }
  // Whether the window's picture was spoilt (exposed, resized) since the
  // last call: it must be shown again even if nothing in it changed.
  bool TakeRedraw() {
    const bool redraw = redraw_;
    redraw_ = false;
    return redraw;
  }

  PresentPath path() const { return path_; }

  // The layout of the last `Present`.
  const ScaleLayout& layout() const { return presenter_ ? presenter_->layout() : no_layout_; }
  SDL_Window* window() { return window_; }
  // Only on the GPU path.
  SDL_Renderer* renderer() { return renderer_; }
  // The picture last shown, as 0xRRGGBB per pixel, with its size: read back
  // from the renderer or the window surface.
  std::vector<std::uint32_t> ReadBack(int* width, int* height);

 protected:
  void OnEnterGraphics() override;
  void OnLeaveGraphics() override;

 private:
  bool CountsFrame() const override { return window_ != nullptr && !text_mode_; }
  void ShowFrame() override;
  void PumpInput() override;

  WindowDisplay(const WindowOptions& options, platform::Clock& clock);
  bool Create(std::string* error);
  bool CreateWindow(int width, int height, std::string* error);
  bool CreateRenderer(std::string* error);
  void Close();
  // Shows `source` (width x height palette indices) through `palette`.
  void PresentPicture(const std::uint8_t* source, int width, int height,
                      const platform::Palette& palette);
  void WindowClosed();

  WindowOptions options_;
  static constexpr std::int64_t kMaxPresentGapNs = 100'000'000;

  std::int64_t last_present_ = 0;
  std::function<std::string()> record_toggle_;
  std::function<bool()> record_failed_;
  std::function<std::string()> saved_file_;

  bool video_started_ = false;
  PresentPath path_ = PresentPath::kGpu;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<Presenter> presenter_;
  ScaleLayout no_layout_;

  // Text mode.
  bool text_mode_ = false;
  bool closed_ = false;
  bool redraw_ = false;
  std::vector<std::uint8_t> text_picture_;

  KeyEvents keys_{keyboard()};
  WindowChrome chrome_;
};

}  // namespace moonform::window
