// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace moonform {

// A role that writes an application, numbered as its menu line (1 to the
// form's number of roles); the built-in form's four have names.
enum class Role : std::uint8_t { kCoder = 1, kCourier = 2, kWriter = 3, kDistro = 4 };

// The answer table: one slot per question, numbered from 1 in the order they
// are asked, the form's common questions first. In the built-in form slot 1
// is the `Handle`, slot 2 the `Affiliations`, slots 3 to 9 the role's further
// answers. Each slot holds code-page-437 bytes; every slot the answer field
// stores holds exactly 40 of them, and a slot the chosen role never asks for
// stays empty.
class Answers {
 public:
  static constexpr int kSlots = 20;

  // Slot `n`, 1..9.
  std::string& operator[](int n) { return slots_[static_cast<std::size_t>(n - 1)]; }
  const std::string& operator[](int n) const { return slots_[static_cast<std::size_t>(n - 1)]; }

 private:
  std::array<std::string, kSlots> slots_{};
};

}  // namespace moonform
