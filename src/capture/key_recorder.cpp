// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/key_recorder.h"

#include <algorithm>
#include <cstdio>

#include "keyscript/key_script.h"
#include "pc/keys.h"
#include "quoting/shown.h"

namespace moonform::capture {

KeyRecorder::KeyRecorder(const std::string& path, std::uint32_t seed, platform::Keyboard& keyboard)
    : keyboard_(keyboard), path_(path) {
  if (std::string refusal = posix::RefusalOf(path); !refusal.empty()) {
    failure_ = std::move(refusal);
    return;
  }
  if (const int error =
          file_.Open(path, posix::AtomicFile::Stale::kRemove, posix::AtomicFile::OnSignal::kKeep)) {
    failure_ = posix::ReasonOf(error);
    return;
  }
  writing_ = true;
  // A comment ends at the line's end: a name with a control character in it
  // (a line break) is left out rather than let out of the comment.
  const bool printable = std::none_of(path.begin(), path.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  Write(
      "# A session recorded by moonform --record-keys; replay it with\n"
      "# moonform --headless --keys " +
      (printable ? path : std::string("FILE")) + "\nseed " + std::to_string(seed) + "\n");
}

KeyRecorder::~KeyRecorder() = default;

void KeyRecorder::Write(const std::string& lines) {
  if (!writing_) return;
  // A failed write removes the script at once.
  if (const int error = file_.Write(lines)) {
    failure_ = posix::ReasonOf(error);
    writing_ = false;
  }
}

bool KeyRecorder::KeyPressed() {
  const bool pressed = keyboard_.KeyPressed();
  if (!waiting_since_known_) {
    waiting_since_known_ = true;
    waiting_since_ = frames_;
  }
  if (pressed && !found_) {
    found_ = true;
    found_at_ = frames_;
  }
  return pressed;
}

std::uint8_t KeyRecorder::ReadKey() {
  const std::uint8_t c = keyboard_.ReadKey();
  platform::KeyStroke key;
  if (extended_pending_) {
    extended_pending_ = false;
    key = pc::Extended(c);
  } else if (c == 0) {
    extended_pending_ = true;
    return c;
  } else {
    key = {c, 0};
  }
  std::string lines;
  if (const std::int64_t wait = found_at_ - waiting_since_; wait > 0) {
    lines += "wait " + std::to_string(wait) + "\n";
  }
  lines += keyscript::KeyScriptLine(key) + "\n";
  Write(lines);
  waiting_since_known_ = false;
  found_ = false;
  return c;
}

bool KeyRecorder::Finish() {
  // Every test after the last key, up to the end of the run, finds none. If
  // the show tested for no key after the last one, the replay doesn't
  // either, and no wait is written (a replay would call it unused).
  if (waiting_since_known_) Write("wait " + std::to_string(frames_ - waiting_since_ + 1) + "\n");
  if (writing_) {
    writing_ = false;
    if (const int error = file_.Commit(posix::AtomicFile::Sync::kToDisk)) {
      failure_ = posix::ReasonOf(error);
    }
  }
  if (failure_.empty()) return true;
  std::fprintf(stderr, "moonform: --record-keys %s: cannot write the key script: %s\n",
               quoting::Shown(path_).c_str(), failure_.c_str());
  std::fflush(stderr);
  return false;
}

}  // namespace moonform::capture
