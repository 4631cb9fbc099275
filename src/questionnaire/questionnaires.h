// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "appfile/app_file.h"
#include "form/answers.h"
#include "form/form.h"
#include "questionnaire/answer_entry.h"
#include "questionnaire/prompt.h"

namespace moonform {

// The role questionnaires of a form. Each asks the form's common questions,
// then the role's own, strictly in order (prompt, answer field, store: the
// k-th question asked fills slot k) with no way back or out, and only after
// the last answer creates, writes and closes the application file. A failed
// file operation ends the run with `platform::ShowHalted`.
//
// The prompter, the answer field, the application file and the form belong to
// the show and outlive this object.
class Questionnaires {
 public:
  Questionnaires(Prompter& prompter, AnswerField& field, AppFile& app_file, const Form& form)
      : prompter_(prompter), field_(field), app_file_(app_file), form_(form) {}

  // The questionnaire of role `role` (1-based, as its menu line): its
  // questions, then the file.
  void Ask(int role);

 private:
  Prompter& prompter_;
  AnswerField& field_;
  AppFile& app_file_;
  const Form& form_;
};

}  // namespace moonform
