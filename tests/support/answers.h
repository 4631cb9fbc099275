// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Answers as the show stores them, for tests of the questionnaire and the
// application file.

#include <string>

#include "questionnaire/answers.h"

namespace moonform::testing {

// An answer as the field stores it: the typed text, blanks up to 40.
inline std::string Padded(std::string typed) {
  typed.resize(40, ' ');
  return typed;
}

// The answers of the applicant Night Owl, who applies as a courier; the
// golden file tests/fixtures/appfile/Night_Ow.APP holds them.
inline Answers NightOwl() {
  Answers a;
  const char* typed[] = {"Night Owl", "none", "ALPHA, BETA, GAMMA", "two sysops", "yes", "no",
                         "fun",       "200"};
  for (int n = 1; n <= 8; ++n) a[n] = Padded(typed[n - 1]);
  return a;
}

}  // namespace moonform::testing
