// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace moonform {

// The four roles that write an application, numbered as their menu lines.
enum class Role : std::uint8_t { kCoder = 1, kCourier = 2, kWriter = 3, kDistro = 4 };

// The answer table: nine slots, numbered 1 to 9. Slot 1 is the `Handle`, slot
// 2 the `Affiliations`, slots 3 to 9 the role's further answers. Each slot
// holds code-page-437 bytes; every slot the answer field stores holds exactly
// 40 of them, and a slot the chosen role never asks for stays empty.
class Answers {
 public:
  static constexpr int kSlots = 9;

  // Slot `n`, 1..9.
  std::string& operator[](int n) { return slots_[static_cast<std::size_t>(n - 1)]; }
  const std::string& operator[](int n) const { return slots_[static_cast<std::size_t>(n - 1)]; }

 private:
  std::array<std::string, kSlots> slots_{};
};

}  // namespace moonform
