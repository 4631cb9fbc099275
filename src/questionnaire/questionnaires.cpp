// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/questionnaires.h"

namespace moonform {

// Carries one slot counter through both question lists, so after two common questions the role's
// first is number 3, then writes the file.
void Questionnaires::Ask(int role) {
  int slot = 1;
  const auto ask = [&](const FormQuestion& question) {
    prompter_.ShowQuestion(slot, question);
    field_.EnterAnswer(question.max_length);
    // The next EnterAnswer starts by blanking the buffer this stores from.
    field_.StoreAnswer(static_cast<std::uint8_t>(slot++));
  };
  for (const FormQuestion& question : form_.common) ask(question);
  for (const FormQuestion& question : form_.RoleAt(role).questions) ask(question);
  // Nothing is on disk before this point.
  app_file_.OpenAppFile();
  app_file_.WriteRoleSection(role);
  app_file_.CloseAppFile();
}

}  // namespace moonform
