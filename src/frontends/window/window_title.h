// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "form/form.h"
#include "platform/keyboard.h"

namespace moonform::window {

// What the window's title says: the form's title (`kDefaultTitle` if it names none), then what to
// press for what the show reads keys for (the menu, an answer), the saved application file's full
// path and "press a key to close" at the text screen, and the video being recorded. A note (a saved
// screenshot, with its full paths) stands in for all of it for a while. Plain state, no window: the
// display sets the title to `Text` whenever that changes.
class WindowTitle {
 public:
  // The name the title starts with: the form's title.
  void SetName(std::string name) { name_ = std::move(name); }
  // The show reads keys for `use` from now on.
  void SetUse(platform::KeyUse use) { use_ = use; }
  // The show has left graphics: the text screen shows from now on. `saved`
  // is the full path of the application file when one was saved, else "".
  void SetTextScreen(std::string saved) {
    text_screen_ = true;
    saved_ = std::move(saved);
  }
  // The show is over and the text screen waits for a key.
  void SetWaitingForKey() { waiting_ = true; }
  // What became of the application sent to the board ("sent to the board",
  // "kept to send later: PATH"), at the text screen; "" for none.
  void SetDelivery(std::string line) { delivery_ = std::move(line); }
  // The video being recorded (its full path), or "" when none is.
  void SetRecording(std::string path) { recording_ = std::move(path); }
  // `note` stands alone after "moonform - " until `until_ns`.
  void SetNote(std::string note, std::int64_t until_ns) {
    note_ = std::move(note);
    note_until_ = until_ns;
  }

  // The title at `now_ns`.
  std::string Text(std::int64_t now_ns) const;

 private:
  std::string name_{kDefaultTitle};
  platform::KeyUse use_ = platform::KeyUse::kNone;
  bool text_screen_ = false;
  bool waiting_ = false;
  std::string saved_;
  std::string delivery_;
  std::string recording_;
  std::string note_;
  std::int64_t note_until_ = 0;
};

}  // namespace moonform::window
