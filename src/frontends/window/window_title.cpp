// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_title.h"

#include "keyboard/key_hints.h"

namespace moonform::window {

// Joins the name and the parts that apply at `now_ns` with " - ", skipping empty ones.
std::string WindowTitle::Text(std::int64_t now_ns) const {
  std::string title = name_;
  const auto add = [&title](std::string_view part) {
    if (part.empty()) return;
    title += " - ";
    title += part;
  };
  // A note runs out by this comparison alone: at `note_until_` itself the usual parts are back.
  if (!note_.empty() && now_ns < note_until_) {
    add(note_);
    return title;
  }
  if (text_screen_) {
    if (!saved_.empty()) add("saved " + saved_);
    add(delivery_);
    if (waiting_) add(keyboard::kCloseHint);
  } else {
    add(keyboard::KeyHint(use_));
  }
  if (!recording_.empty()) add("recording " + recording_);
  return title;
}

}  // namespace moonform::window
