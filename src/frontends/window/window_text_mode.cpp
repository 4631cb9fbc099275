// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_text_mode.h"

#include "textmode/text_renderer.h"

namespace moonform::window {

// Keeps a text screen visible in the window: restore and delay callbacks draw it at once, while
// the wait for a key redraws only when the blink turns or the picture needs it. The first draw
// with a window fixes the time from which later draws count blink frames. Each draw also pumps
// events, which can close the window, so the wait loop tests for it again every frame.
WindowTextMode::WindowTextMode(WindowDisplay& display, platform::TextScreen& screen)
    : display_(display), screen_(screen), subscription_(screen.Subscribe(*this)) {}

void WindowTextMode::Show() {
  if (!display_.window()) return;
  const std::int64_t now = display_.clock().Now();
  if (!started_) {
    started_ = true;
    start_ns_ = now;
  }
  const std::int64_t frame = (now - start_ns_) / platform::kFramePeriodNs;
  shown_cursor_on_ = textmode::CursorBlinkOn(frame);
  display_.ShowText(screen_, shown_cursor_on_);
  display_.PumpEvents();
}

void WindowTextMode::Refresh() {
  if (!display_.window()) return;
  const std::int64_t frame = (display_.clock().Now() - start_ns_) / platform::kFramePeriodNs;
  if (!started_ || textmode::CursorBlinkOn(frame) != shown_cursor_on_ || display_.TakeRedraw()) {
    Show();
    return;
  }
  display_.PumpEvents();
}

void WindowTextMode::WaitForDismissal(const std::function<void()>& each_frame) {
  platform::FramePacer pacer(display_.clock(), platform::kFramePeriodNs);
  // Cleared before Show, whose event pumping may already bring the key that ends the wait; an
  // older key press can't end it.
  display_.ClearKeyPressed();
  display_.chrome().SetWaitingForKey();
  Show();
  while (display_.window() && !display_.key_pressed()) {
    if (each_frame) each_frame();
    pacer.WaitNextFrame();
    Refresh();
  }
}

void WindowTextMode::OnRestore(const platform::TextScreen&) {
  Show();
}

void WindowTextMode::OnDelay(const platform::TextScreen&, int) {
  // What has been written so far shows during the delay, as on the PC.
  Show();
}

void ShowErrorAndWait(WindowDisplay& display, std::string_view line,
                      const std::function<void()>& each_frame) {
  if (!display.window()) return;
  platform::TextScreen screen(display.clock());
  display.LeaveGraphics();
  screen.RestoreTextMode();
  for (const char ch : line) {
    if (ch == '\r' || ch == '\n') break;
    screen.WriteChar(static_cast<std::uint8_t>(ch));
  }
  screen.EndLine();
  // Made only now, so writing the line above draws nothing through it and the text first appears
  // in WaitForDismissal.
  WindowTextMode text_mode(display, screen);
  text_mode.WaitForDismissal(each_frame);
}

}  // namespace moonform::window
