// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <string_view>

#include "platform/text_screen.h"
#include "window/window_display.h"

namespace moonform::window {

// The window as the PC's screen in text mode, after the show has left
// graphics: it shows the show's text screen as it changes (the spinner typing
// at its own pace) and, once the show is over, keeps showing it with the
// cursor blinking until a key is pressed or the window is closed, as the
// screen of a PC stays at the DOS prompt.
//
// It subscribes to the screen while it lives, beside the terminal mirror that
// types the closing text on standard output. The display and the screen
// must outlive it.
class WindowTextMode final : public platform::TextScreenObserver {
 public:
  WindowTextMode(WindowDisplay& display, platform::TextScreen& screen);

  WindowTextMode(const WindowTextMode&) = delete;
  WindowTextMode& operator=(const WindowTextMode&) = delete;

  // Shows the text screen and waits, a frame at a time, until a key is
  // pressed in the window or the window is closed; returns at once when
  // there is no window (it was closed while the messages were typed). F12
  // saves the text screen meanwhile, Ctrl+F12 starts or stops a video, and
  // `each_frame` (may be empty) is called once a frame.
  void WaitForDismissal(const std::function<void()>& each_frame = {});

  void OnRestore(const platform::TextScreen& s) override;
  void OnDelay(const platform::TextScreen& s, int ms) override;

 private:
  // Shows the screen now, the cursor as its blink stands, and takes in the
  // window's events; a closed window is let go.
  void Show();
  // Once the screen no longer changes: shows it again only when the
  // cursor's blink turns or the window's picture was spoilt, and takes in
  // the window's events.
  void Refresh();

  WindowDisplay& display_;
  platform::TextScreen& screen_;
  bool started_ = false;
  std::int64_t start_ns_ = 0;
  bool shown_cursor_on_ = false;
  // Last: subscribed once the rest is made, cancelled first.
  platform::TextScreen::Subscription subscription_;
};

// A runtime error as the PC's screen shows it: the report line (for example
// "Runtime error 101 at 0000:01F3.") on an empty text screen in the window,
// which then waits for a key or its close as the closing screen does. Does
// nothing when the window is gone.
void ShowErrorAndWait(WindowDisplay& display, std::string_view line,
                      const std::function<void()>& each_frame = {});

}  // namespace moonform::window
