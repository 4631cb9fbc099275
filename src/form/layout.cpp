// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/layout.h"

#include <algorithm>

#include "platform/display.h"

namespace moonform {
namespace {

// Twice the screen's middle column (159.5): its first and last columns added.
constexpr int kTwiceMiddle = platform::kScreenWidth - 1;

}  // namespace

std::int16_t CentredPromptStart(TextInk ink) {
  // The copies reach from start - 4 + left to start + right; their middle
  // goes on the screen's, 159.5.
  const int passes = kPromptPasses - 1;
  return static_cast<std::int16_t>((kTwiceMiddle + passes - ink.left - ink.right) / 2);
}

std::int16_t CentredMenuStart(TextInk ink) {
  return static_cast<std::int16_t>((kTwiceMiddle - ink.left - ink.right) / 2);
}

std::int16_t MenuRow(int line, int lines) {
  // Centred on the built-in menu's middle (its arrows use rows 99..148), or
  // as low as the band's bottom allows.
  const int centred = 120 - 5 * (lines - 1);
  const int lowest_fit = kMenuBottom - 8 - kMenuPitch * (lines - 1);
  const int first = std::min(centred, lowest_fit);
  return static_cast<std::int16_t>(first + kMenuPitch * (line - 1));
}

}  // namespace moonform
