// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "form/form.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/show_observer.h"
#include "window/window_title.h"

namespace moonform::window {

// The window's chrome, the services around the picture: its title, full
// screen, screenshots (F12), and the recording the title names. It dresses
// the window the display gives it (`SetWindow`), and none once that window
// has gone; every call is then kept in the title's state and shown on the
// next window, if any. The display calls `UpdateTitle` before each picture,
// so a note that runs out goes from the title on time.
class WindowChrome {
 public:
  // `name` starts the title (the form's); screenshots go into
  // `screenshot_dir`; the window starts full screen when `fullscreen`. The
  // title says what to press by what the show reads keys for (`channel`),
  // until the text screen. `clock` and `channel` must outlive the chrome.
  WindowChrome(const std::string& name, std::string screenshot_dir, bool fullscreen,
               platform::Clock& clock, const platform::ShowChannel& channel);

  // The window the chrome dresses, or nullptr when it has gone.
  void SetWindow(SDL_Window* window) { window_ = window; }
  bool fullscreen() const { return fullscreen_; }

  // The show has left graphics: the title names `saved` (the application
  // file's full path, or "" when none was saved) from now on, and a
  // screenshot saves the text screen.
  void SetTextScreen(const std::string& saved);
  // The show is over and its text screen waits for a key: the title says so.
  void SetWaitingForKey();
  // What became of the application sent to the board, for the title.
  void SetDelivery(const std::string& line);
  // The video being recorded, for the title: its full path, "" for none.
  void SetRecording(const std::string& path);

  // Gives the window the title as it stands now, when that changed.
  void UpdateTitle();
  // Alt+Enter: full screen on the desktop's mode, or back to the window; the
  // mouse pointer is hidden in full screen.
  void ToggleFullscreen();
  // F12: saves the screen (in graphics `frame` through `palette`, at the text
  // screen `text_picture`, the text screen last shown) and names the files,
  // or the failure, on standard error and in the title for 2 s.
  void TakeScreenshot(const platform::FrameBuffer& frame, const platform::Palette& palette,
                      const std::vector<std::uint8_t>& text_picture);

 private:
  platform::Clock& clock_;
  const platform::ShowChannel& channel_;
  std::string screenshot_dir_;
  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;
  bool text_screen_ = false;
  // What the title says, and what the window was last given.
  WindowTitle title_;
  std::string shown_title_{kDefaultTitle};
};

}  // namespace moonform::window
