// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Answers as the show stores them, for tests of the questionnaire and the
// application file.

#include <string>

#include "form/answers.h"
#include "form/form.h"

namespace moonform::testing {

// An answer as the field stores it: the typed text, blanks up to its length.
inline std::string Padded(std::string typed) {
  typed.resize(kAnswerLength, ' ');
  return typed;
}

// What the applicant Night Owl, who applies as a courier, types; the golden
// file tests/fixtures/appfile/Night_Ow.APP holds it.
inline constexpr const char* kNightOwlTyped[] = {
    "Night Owl", "none", "ALPHA, BETA, GAMMA", "two sysops", "yes", "no", "fun", "200"};

// Night Owl's answers as the show stores them.
inline Answers NightOwl() {
  Answers a;
  for (int n = 1; n <= 8; ++n) a[n] = Padded(kNightOwlTyped[n - 1]);
  return a;
}

// Night Owl's answers as key-script lines, each answer typed and entered:
// what a script has after the menu's "key Down" and "key Enter".
inline std::string NightOwlKeys() {
  std::string lines;
  for (const char* answer : kNightOwlTyped)
    lines += "type " + std::string(answer) + "\nkey Enter\n";
  return lines;
}

}  // namespace moonform::testing
