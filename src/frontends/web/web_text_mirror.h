#pragma once

#include <vector>

#include "platform/text_screen.h"

namespace moonform::frontends {

// Shows a `TextScreen` on the page as an 80 x 25 text screen: each row's
// characters (code page 437 as Unicode) in the sixteen text colours of the
// default palette, and the cursor in its shape. Changed rows are sent to the
// page when the screen waits (before every delay, so each spinner frame is
// seen) and by `Flush`; the browser paints them while the show sleeps.
//
// The mirror attaches itself to the screen and detaches when destroyed; the
// screen must outlive it.
class WebTextMirror final : public platform::TextScreenObserver {
 public:
  explicit WebTextMirror(platform::TextScreen& screen);
  ~WebTextMirror() override;
  WebTextMirror(const WebTextMirror&) = delete;
  WebTextMirror& operator=(const WebTextMirror&) = delete;

  // Sends every changed row and the cursor.
  void Flush();

  void OnRestore(const platform::TextScreen& screen) override;
  void OnWrite(const platform::TextScreen& screen, int x, int y) override;
  void OnNewLine(const platform::TextScreen& screen, int y) override;
  void OnCursorMoved(const platform::TextScreen& screen, int from_x, int from_y) override;
  void OnCursorShape(const platform::TextScreen& screen) override;
  void OnDelay(const platform::TextScreen& screen, int ms) override;

 private:
  void MarkAll();

  platform::TextScreen& screen_;
  std::vector<bool> dirty_;
  bool cursor_dirty_ = true;
};

}  // namespace moonform::frontends
