// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "form/form.h"
#include "platform/keyboard.h"

namespace moonform::web {

// What the page tells about the show besides its picture: lines for a
// screen reader, and the answer as the answer field holds it.
class ShowNarration {
 public:
  virtual ~ShowNarration() = default;
  // One thing the show says, as a screen reader should speak it (UTF-8).
  virtual void Say(std::string_view text) = 0;
  // The answer typed so far (UTF-8), empty at the start of each question.
  virtual void Answer(std::string_view text) = 0;
};

// Follows the show through what it tells its keyboard (`Expect`) and the
// characters it reads, as the menu loop and the answer field act on them:
// the selected line of the role menu (Up and Down read as 0 and then their
// scan codes 72 and 80, and a typed H or P moves the selection too), the
// question each answer field belongs to, and the answer field's contents (up
// to 40 characters, Backspace taking the last one back, an extended key two
// characters). It so tells the page, through `ShowNarration`, what the
// picture shows: the menu word selected, each question's text, every
// character typed or taken back, all without looking at the picture.
class ShowReader {
 public:
  // The form is the one the show plays; it must outlive the reader.
  ShowReader(ShowNarration& narration, const Form& form) : narration_(narration), form_(form) {}

  // The show starts reading keys for `use`.
  void Expect(platform::KeyUse use);
  // The show has read `ch`.
  void Read(std::uint8_t ch);

  // The menu line selected (1 to the form's last line), and the role taken (0 until Enter).
  int menu_choice() const { return choice_; }
  int role() const { return role_; }
  // The answer field's contents, code page 437.
  const std::string& answer() const { return answer_; }

  // How a screen reader hears one typed character: its name for a blank and
  // for the control characters, otherwise the character itself (UTF-8).
  static std::string Spoken(std::uint8_t ch);

 private:
  // Question n (0-based, the common ones first) of the role taken, or none.
  const FormQuestion* Question(int n) const;
  void ReadMenu(std::uint8_t ch);
  void ReadAnswer(std::uint8_t ch);
  void SayAnswer();

  ShowNarration& narration_;
  const Form& form_;
  platform::KeyUse use_ = platform::KeyUse::kNone;
  int choice_ = 1;
  int role_ = 0;
  int question_ = 0;
  bool answered_ = false;
  std::string answer_;
};

}  // namespace moonform::web
