// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/key_recorder.h"

#include <algorithm>
#include <cstdio>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::capture {

std::string KeyScriptLine(platform::KeyStroke key) {
  if (key.ch != 0) {
    for (const pc::NamedKey& named : pc::kNamedKeys) {
      if (named.key.ch == key.ch) return "key " + std::string(named.name);
    }
    if (key.ch >= 1 && key.ch <= 26) {
      return "key Ctrl-" + std::string(1, static_cast<char>('A' + key.ch - 1));
    }
    // A character that shows as itself in the script, which a no-break
    // space would not.
    const char32_t u = pc::Cp437ToUnicode(key.ch);
    if (key.ch > 0x20 && key.ch != 0x7F && u != U'\u00A0' && pc::UnicodeToCp437(u) == key.ch) {
      std::string text;
      pc::AppendUtf8(text, u);
      return "type " + text;
    }
    return "key " + std::to_string(key.ch);
  }
  for (const pc::NamedKey& named : pc::kNamedKeys) {
    if (named.key == key) return "key " + std::string(named.name);
  }
  for (int letter = 0; letter < 26; ++letter) {
    if (pc::AltLetter(letter) == key) {
      return "key Alt-" + std::string(1, static_cast<char>('A' + letter));
    }
  }
  return "key Ext-" + std::to_string(key.scan);
}

KeyRecorder::KeyRecorder(const std::string& path, std::uint32_t seed, platform::Keyboard& keyboard)
    : keyboard_(keyboard), path_(path) {
  if (std::string refusal = frontends::RefusalOf(path); !refusal.empty()) {
    failure_ = std::move(refusal);
    return;
  }
  if (const int error = file_.Open(path, frontends::AtomicFile::Stale::kRemove,
                                   frontends::AtomicFile::OnSignal::kKeep)) {
    failure_ = frontends::ReasonOf(error);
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
    failure_ = frontends::ReasonOf(error);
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
  lines += KeyScriptLine(key) + "\n";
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
    if (const int error = file_.Commit(frontends::AtomicFile::Sync::kToDisk)) {
      failure_ = frontends::ReasonOf(error);
    }
  }
  if (failure_.empty()) return true;
  std::fprintf(stderr, "moonform: --record-keys %s: cannot write the key script: %s\n",
               path_.c_str(), failure_.c_str());
  std::fflush(stderr);
  return false;
}

}  // namespace moonform::capture
