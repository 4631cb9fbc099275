// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/text_screen.h"
#include "web/text_screen_changes.h"

namespace moonform::web {

// Shows a `TextScreen` on the page as an 80 x 25 text screen: each row's
// characters (code page 437 as Unicode) in the sixteen text colours of the
// default palette, and the cursor in its shape. Changed rows are sent to the
// page when the screen waits (before every delay, so each spinner frame is
// seen) and by `Flush`; the browser paints them while the show sleeps.
//
// The mirror attaches itself to the screen and detaches when destroyed; the
// screen must outlive it.
class WebTextMirror final {
 public:
  explicit WebTextMirror(platform::TextScreen& screen);
  WebTextMirror(const WebTextMirror&) = delete;
  WebTextMirror& operator=(const WebTextMirror&) = delete;

  // Sends every changed row and the cursor.
  void Flush();

 private:
  platform::TextScreen& screen_;
  TextScreenChanges changes_;
};

}  // namespace moonform::web
