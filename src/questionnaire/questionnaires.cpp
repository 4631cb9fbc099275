// SPDX-License-Identifier: GPL-2.0-or-later
#include "questionnaire/questionnaires.h"

namespace moonform {
namespace {

// Every role starts with the handle (phrase 1) and the groups (phrase 2); in
// every role step k fills slot k.
constexpr QuestionStep kCoderSteps[] = {
    {1, 1},  // handle?
    {2, 2},  // groups?
    {3, 3},  // coding language?
    {4, 4},  // how long are you coding ?
    {5, 5},  // what do you code?
    {6, 6},  // can you make crackkeys?
    {7, 7},  // why you want work for us?
    {8, 8},  // how much rels can you make per month?
};

constexpr QuestionStep kCourierSteps[] = {
    {1, 1},   // handle?
    {2, 2},   // groups?
    {9, 3},   // 3 famous boards you call?
    {10, 4},  // dudes who are voting for you?
    {11, 5},  // can you call ld ?
    {12, 6},  // can you call isdn boards ?
    {7, 7},   // why you want work for us?
    {13, 8},  // how much boards can you call per month?
};

constexpr QuestionStep kWriterSteps[] = {
    {1, 1},   // handle?
    {2, 2},   // groups?
    {14, 3},  // type of text you write ?
    {15, 4},  // hacking ?
    {16, 5},  // phreaking?
    {17, 6},  // anarchy ?
    {18, 7},  // why you want work for us? (the writer's own copy of phrase 7)
    {8, 8},   // how much rels can you make per month?
};

constexpr QuestionStep kDistroSteps[] = {
    {1, 1},   // handle?
    {2, 2},   // groups?
    {19, 3},  // board name ?
    {20, 4},  // connect speed ?
    {21, 5},  // how much nodes ?
    {22, 6},  // have you isdn nodes and how much ?
    {23, 7},  // how long is your board online ?
    {24, 8},  // how much calls have you per day ?
    {25, 9},  // how much mb upload have you per day ?
};

}  // namespace

std::span<const QuestionStep> Questionnaires::StepsOf(Role role) {
  switch (role) {
    case Role::kCoder:
      return kCoderSteps;
    case Role::kCourier:
      return kCourierSteps;
    case Role::kWriter:
      return kWriterSteps;
    case Role::kDistro:
      return kDistroSteps;
  }
  return {};
}

void Questionnaires::Ask(Role role) {
  for (const QuestionStep& step : StepsOf(role)) {
    prompter_.ShowPrompt(step.phrase);
    field_.EnterAnswer();
    field_.StoreAnswer(step.slot);
  }
  // Nothing is on disk before this point.
  app_file_.OpenAppFile();
  app_file_.WriteRoleSection(role);
  app_file_.CloseAppFile();
}

}  // namespace moonform
