// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "form/form.h"

namespace moonform {

// The answer table: one slot per question, numbered from 1 in the order they
// are asked, the form's common questions first; slot 1 names the application
// file. In the built-in form slot 1 is the `Handle`, slot 2 the
// `Affiliations`, slots 3 to 9 the role's further answers. Each slot holds
// code-page-437 bytes; every slot the answer field stores holds exactly
// `kAnswerLength` of them, and a slot the chosen role never asks for
// stays empty.
class Answers {
 public:
  static constexpr int kSlots = static_cast<int>(Form::kMaxQuestions);

  // Slot `n`, 1..kSlots.
  std::string& operator[](int n) { return slots_[static_cast<std::size_t>(n - 1)]; }
  const std::string& operator[](int n) const { return slots_[static_cast<std::size_t>(n - 1)]; }

 private:
  std::array<std::string, kSlots> slots_{};
};

}  // namespace moonform
