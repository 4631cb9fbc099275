// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>

#include "appfile/app_file.h"
#include "questionnaire/answer_entry.h"
#include "questionnaire/prompt.h"

namespace moonform {

// One question: the prompt phrase it shows and the answer slot it fills.
struct QuestionStep {
  std::uint8_t phrase;  // 1..25
  std::uint8_t slot;    // 1..9
};

// The four role questionnaires. Each asks its questions strictly in order
// (prompt, answer field, store) with no way back or out, and only after the
// last answer creates, writes and closes the application file. A failed file
// operation ends the run with `platform::ShowHalted`.
//
// The prompter, the answer field and the application file belong to the show
// and outlive this object.
class Questionnaires {
 public:
  Questionnaires(Prompter& prompter, AnswerField& field, AppFile& app_file)
      : prompter_(prompter), field_(field), app_file_(app_file) {}

  // The questionnaire of `role`: its steps, then the file.
  void Ask(Role role);

  // The role's steps in the order they are asked.
  static std::span<const QuestionStep> StepsOf(Role role);

 private:
  Prompter& prompter_;
  AnswerField& field_;
  AppFile& app_file_;
};

}  // namespace moonform
