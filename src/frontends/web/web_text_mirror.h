// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "platform/text_screen.h"
#include "web/text_screen_changes.h"

namespace moonform::web {

// Shows a `TextScreen` on the page as the VGA's text mode shows it: the
// 80 x 25 screen drawn with the 8 x 16 font into 640 x 400 pixels by the text
// mode's renderer (the window's), cursor included, once with the cursor's
// blink shown and once without, for the page to alternate; beside it each
// row's characters (code page 437 as Unicode) and colours as text, for
// selecting, copying and screen readers. Changes are sent to the page when
// the screen waits (before every delay, so each spinner frame is seen) and
// by `Flush`; the browser paints them while the show sleeps.
//
// The mirror attaches itself to the screen and detaches when destroyed; the
// screen must outlive it.
class WebTextMirror final {
 public:
  explicit WebTextMirror(platform::TextScreen& screen);
  WebTextMirror(const WebTextMirror&) = delete;
  WebTextMirror& operator=(const WebTextMirror&) = delete;

  // Sends every changed row, the cursor, and the pictures when anything
  // changed.
  void Flush();

 private:
  void SendPictures();

  platform::TextScreen& screen_;
  TextScreenChanges changes_;
  std::vector<std::uint8_t> indices_;
  std::vector<std::uint8_t> shown_;   // RGBA, the cursor's blink shown
  std::vector<std::uint8_t> hidden_;  // RGBA, the cursor's blink off
};

}  // namespace moonform::web
