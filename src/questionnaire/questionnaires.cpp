// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/questionnaires.h"

namespace moonform {

static_assert(Answers::kSlots >= static_cast<int>(Form::kMaxQuestions),
              "a slot for every question a role may ask");

void Questionnaires::Ask(Role role) {
  int slot = 1;
  const auto ask = [&](const FormQuestion& question) {
    prompter_.ShowQuestion(slot, question);
    field_.EnterAnswer(question.max_length);
    field_.StoreAnswer(static_cast<std::uint8_t>(slot++));
  };
  for (const FormQuestion& question : form_.common) ask(question);
  for (const FormQuestion& question : form_.RoleAt(static_cast<int>(role)).questions) ask(question);
  // Nothing is on disk before this point.
  app_file_.OpenAppFile();
  app_file_.WriteRoleSection(role);
  app_file_.CloseAppFile();
}

}  // namespace moonform
