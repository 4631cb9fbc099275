// SPDX-License-Identifier: GPL-2.0-or-later
// Build tool: writes the page script's copy of the facts it shares with the
// show's C++ side, taken from the headers that state them, so that the two
// can't drift apart: the graphics screen's and the text screen's sizes, the
// frame rate and the cursor's blink, what the show reads keys for (by number),
// the bits of a queued key event, the seed's answers and how many keys may
// wait. The page's scripts read them from the frozen object `PageFacts`.
//
//   page_facts OUTPUT.js
//
// The web build compiles it with the build machine's own compiler and runs it
// there.
#include <fstream>
#include <iostream>
#include <string_view>

#include "keyboard/pc_keyboard.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "textmode/text_renderer.h"
#include "web/web_page.h"

namespace {

using moonform::platform::KeyUse;

// The page's word for each key use (its `data-key-use`). No default: a new
// key use fails the build here until it has its word.
std::string_view UseWord(KeyUse use) {
  switch (use) {
    case KeyUse::kNone:
      return "none";
    case KeyUse::kMenu:
      return "menu";
    case KeyUse::kAnswer:
      return "answer";
  }
  return "";
}

void WriteFacts(std::ostream& out) {
  namespace page = moonform::web::page;
  namespace platform = moonform::platform;
  namespace textmode = moonform::textmode;
  out << "// SPDX-License-Identifier: GPL-2.0-or-later\n"
         "\"use strict\";\n\n"
         "// Made by the build from the show's C++ headers (page_facts.cpp): edit\n"
         "// those, not this.\n"
         "const PageFacts = Object.freeze({\n";
  out << "  screenWidth: " << platform::kScreenWidth << ",\n";
  out << "  screenHeight: " << platform::kScreenHeight << ",\n";
  out << "  frameRateNumerator: " << platform::kFrameRateNumerator << ",\n";
  out << "  frameRateDenominator: " << platform::kFrameRateDenominator << ",\n";
  out << "  textColumns: " << textmode::kPictureWidth / textmode::kCellWidth << ",\n";
  out << "  textRows: " << textmode::kPictureHeight / textmode::kCellHeight << ",\n";
  out << "  blinkFrames: " << textmode::kBlinkFrames << ",\n";
  // The key uses in their numbers' order, up to the first without a word.
  out << "  keyUses: Object.freeze([";
  for (int n = 0;; ++n) {
    const std::string_view word = UseWord(static_cast<KeyUse>(n));
    if (word.empty()) break;
    out << (n == 0 ? "" : ", ") << '"' << word << '"';
  }
  out << "]),\n";
  out << "  keyDown: " << page::kKeyDown << ",\n";
  out << "  keyCtrl: " << page::kKeyCtrl << ",\n";
  out << "  keyAlt: " << page::kKeyAlt << ",\n";
  out << "  keyShift: " << page::kKeyShift << ",\n";
  out << "  keyAltGraph: " << page::kKeyAltGraph << ",\n";
  out << "  keyMeta: " << page::kKeyMeta << ",\n";
  out << "  keysLost: " << page::kKeysLost << ",\n";
  out << "  keyTyped: " << page::kKeyTyped << ",\n";
  out << "  maxQueuedKeys: " << moonform::keyboard::PcKeyboard::kMaxWaiting << ",\n";
  out << "  noSeed: " << page::kNoSeed << ",\n";
  out << "  badSeed: " << page::kBadSeed << ",\n";
  out << "  largestSeed: " << page::kLargestSeed << ",\n";
  out << "});\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: page_facts OUTPUT.js\n";
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  WriteFacts(out);
  out.close();
  if (!out) {
    std::cerr << "page_facts: can't write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
