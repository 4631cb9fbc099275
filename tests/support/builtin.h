// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The built-in form as the tests name its parts: its menu lines and roles by
// name, its phrases by number, its banner by line.

#include <cstddef>
#include <string>

#include "form/builtin_form.h"
#include "questionnaire/prompt.h"

namespace moonform::testing {

// The built-in form's menu lines, as `MenuChoice` numbers them; the roles
// carry the numbers of their lines.
inline constexpr int kCoder = 1;
inline constexpr int kCourier = 2;
inline constexpr int kWriter = 3;
inline constexpr int kDistro = 4;
inline constexpr int kLeave = 5;

// Shows phrase `n` of the built-in form (1..25, as `Phrases` numbers them);
// any other `n` shows no prompt.
inline void ShowPhrase(Prompter& prompter, int n) {
  if (n >= 1 && n <= static_cast<int>(Phrases.size())) {
    const PromptLayout phrase = PhraseLayout(n);
    prompter.ShowPrompt(&phrase);
  } else {
    prompter.ShowPrompt(nullptr);
  }
}

// Line `n` (1..11) of the built-in form's banner, as the file's 58 bytes.
inline const std::string& AppBannerLine(int n) {
  return BuiltinForm().banner[static_cast<std::size_t>(n - 1)];
}

}  // namespace moonform::testing
