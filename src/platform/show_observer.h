// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/subscribers.h"

namespace moonform {
struct FormQuestion;
}

namespace moonform::platform {

// One line of the show's own text as the picture shows it: a menu word, a
// question's prompt or the answer typed so far.
struct ShownText {
  // What it says: the form's text (ASCII), or the answer as typed (code
  // page 437); a blank is a word gap.
  std::string text;
  // The box its glyphs and their emboss cover on the 320 x 200 screen,
  // columns [left, right) and rows [top, bottom).
  std::int16_t left = 0;
  std::int16_t top = 0;
  std::int16_t right = 0;
  std::int16_t bottom = 0;
  // The palette entry of its brightest pixels.
  std::uint8_t colour = 0;
  // Drawn in the capital set (the typed answers), left-aligned at `left`;
  // otherwise in the small set, centred in its box.
  bool capitals = false;
  friend bool operator==(const ShownText&, const ShownText&) = default;
};

// Told what the show shows besides its pixels, as the show draws it: what it
// reads keys for, the role menu, each question and the answer after every
// key. Observers draw nothing, so the picture is the same with or without
// them. An observer overrides only the calls it uses; all calls come from the
// show's own thread.
class ShowObserver {
 public:
  virtual ~ShowObserver() = default;

  // The show reads keys for `use` from here on: the menu at the start of the
  // menu loop, an answer at the start of every answer field, nothing at the
  // start of the exit sequence. The keys read stay the same.
  virtual void OnKeyUse(KeyUse /*use*/) {}
  // The role menu was drawn with line `line` (1 to the form's last line)
  // selected; `word` is that line's word.
  virtual void OnMenu(int /*line*/, const ShownText& /*word*/) {}
  // Question `number` of the run (1 for the first, the common ones first) is
  // shown: `question` is the form's.
  virtual void OnQuestion(int /*number*/, const FormQuestion& /*question*/) {}
  // The answer field's contents (code page 437) after a key changed them;
  // empty at the start of every field.
  virtual void OnAnswer(std::string_view /*answer*/) {}
};

// The channel the show tells its observers through, and what it shows now:
// a display owns one (`Display::channel()`), the engine tells it, front-ends
// subscribe or read `texts()`. A late subscriber (a recording started
// mid-run) reads `key_use()` and `texts()` for what it missed.
class ShowChannel {
 public:
  using Subscription = Subscribers<ShowObserver>::Subscription;
  Subscription Subscribe(ShowObserver& observer) { return observers_.Subscribe(observer); }

  // What the show reads keys for now.
  platform::KeyUse key_use() const { return key_use_; }
  // The show's texts in the picture now, top to bottom: the menu's words, or
  // the prompt and the answer line (from the start of its field, empty or
  // not: its box is the whole line the field may fill).
  const std::vector<ShownText>& texts() const { return texts_; }

  // Told by the show.
  void TellKeyUse(platform::KeyUse use);
  // The menu drawn: every line's word, line `line` (1-based) selected.
  void TellMenu(int line, std::vector<ShownText> words);
  // The question band cleared and `prompt` drawn in it (no text: none);
  // `number` and `question` are told to observers when there is a question.
  void TellQuestion(ShownText prompt, int number, const FormQuestion* question);
  // The answer line as it stands: `answer` is its text as typed, `shown`
  // what the picture holds of it.
  void TellAnswer(std::string_view answer, ShownText shown);
  // Every text gone from the picture (the exit sequence clears the band).
  void TellCleared();

 private:
  Subscribers<ShowObserver> observers_;
  platform::KeyUse key_use_ = platform::KeyUse::kNone;
  // Makes `texts_` again from the menu, the prompt and the answer, after
  // the show told of one of them (a key at most, never a frame).
  void Gather();

  std::vector<ShownText> menu_;
  ShownText prompt_;
  ShownText answer_;
  std::vector<ShownText> texts_;
};

}  // namespace moonform::platform
