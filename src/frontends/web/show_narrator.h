// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/show_observer.h"

namespace moonform::web {

// What the page tells about the show besides its picture: what the show reads
// keys for, lines for a screen reader, and the answer as the answer field
// holds it.
class ShowNarration {
 public:
  virtual ~ShowNarration() = default;
  // The show reads keys for `use` from here on.
  virtual void KeyUse(platform::KeyUse use) = 0;
  // One thing the show says, as a screen reader should speak it (UTF-8).
  virtual void Say(std::string_view text) = 0;
  // The answer typed so far (UTF-8), empty at the start of each question.
  virtual void Answer(std::string_view text) = 0;
};

// Tells the page what the picture shows, as the show's channel tells it:
// the menu word each time the selection moves to it, each question's text,
// every character typed or taken back. Subscribed for as long as it lives;
// the channel must outlive it.
class ShowNarrator final : public platform::ShowObserver {
 public:
  ShowNarrator(platform::ShowChannel& channel, ShowNarration& narration)
      : narration_(narration), subscription_(channel.Subscribe(*this)) {}

  void OnKeyUse(platform::KeyUse use) override { narration_.KeyUse(use); }
  void OnMenu(int line, const platform::ShownText& word) override;
  void OnQuestion(int number, const FormQuestion& question) override;
  void OnAnswer(std::string_view answer) override;

  // How a screen reader hears one typed character: its name for a blank and
  // for the control characters, otherwise the character itself (UTF-8).
  static std::string Spoken(std::uint8_t ch);

 private:
  ShowNarration& narration_;
  int line_ = 0;        // the menu line last said
  std::string answer_;  // the answer as last told, code page 437
  platform::ShowChannel::Subscription subscription_;
};

}  // namespace moonform::web
