// SPDX-License-Identifier: GPL-2.0-or-later
#include "finale/closing_screen.h"

#include <cstddef>
#include <string>

namespace moonform {
namespace {

constexpr std::uint8_t kWhite = 15;
constexpr std::uint8_t kLightGray = 7;
constexpr std::uint8_t kDarkGray = 8;
constexpr std::uint8_t kBlank = ' ';

// A text's characters counted from 1, as the colour rules count them.
class Text {
 public:
  explicit Text(std::string_view s) : s_(s.substr(0, kMaxSpinText)) {}
  int length() const { return static_cast<int>(s_.size()); }
  std::uint8_t operator[](int p) const {
    return static_cast<std::uint8_t>(s_[static_cast<std::size_t>(p - 1)]);
  }

 private:
  std::string_view s_;
};

// Colours 1..7: the first character of a word bright, the rest of it in the
// base colour.
void SpinWriteBright(platform::TextConsole& console, const Text& text, std::uint8_t base,
                     std::uint8_t turns) {
  const auto bright = static_cast<std::uint8_t>(base + 8);
  const int last = text.length();
  console.SetColour(bright);
  int p = 1;
  while (p < last) {
    console.SetColour(bright);
    SpinChar(console, text[p++], turns);
    console.SetColour(base);
    while (text[p] != kBlank && p != last) SpinChar(console, text[p++], turns);
    SpinChar(console, text[p++], turns);  // the word's closing blank, or the last character
  }
  // A one-character last word, or a one-character text: no spinner, no wait.
  if (p == last) console.WriteChar(text[last]);
}

// Every other colour: white, light gray, then dark gray.
void SpinWriteGray(platform::TextConsole& console, const Text& text, std::uint8_t turns) {
  const int last = text.length();
  console.SetColour(kWhite);
  int p = 1;
  while (p < last) {
    console.SetColour(kWhite);
    SpinChar(console, text[p++], turns);
    console.SetColour(kLightGray);
    SpinChar(console, text[p++], turns);  // may be the blank after a one-character word
    console.SetColour(kDarkGray);
    if (p > last) break;
    while (text[p] != kBlank && p != last) SpinChar(console, text[p++], turns);
    SpinChar(console, text[p++], turns);
  }
  if (p == last) SpinChar(console, text[last], turns);
}

}  // namespace

void SpinChar(platform::TextConsole& console, std::uint8_t ch, std::uint8_t turns) {
  const int x = console.CursorX();
  const int y = console.CursorY();
  std::size_t k = 0;
  for (int turn = 0; turn < turns; ++turn) {
    console.WriteChar(SpinnerChars[k]);
    k = (k + 1) % SpinnerChars.size();
    console.GotoXY(x, y);
    console.Delay(kSpinnerFrameMs);
  }
  console.WriteChar(ch);
}

void SpinWrite(platform::TextConsole& console, std::string_view text, std::int16_t colour,
               std::uint8_t turns) {
  const Text t(text);
  if (colour >= 1 && colour <= 7) {
    SpinWriteBright(console, t, static_cast<std::uint8_t>(colour), turns);
  } else {
    SpinWriteGray(console, t, turns);
  }
}

void HideCursor(platform::TextConsole& console) {
  console.SetCursorShape(0x26, 0x07);
}

void ShowCursor(platform::TextConsole& console) {
  console.SetCursorShape(0x05, 0x06);
}

void ClosingScreen(Vga& vga, platform::TextConsole& console, bool app_written,
                   std::string_view app_name, const Form& form) {
  vga.RestoreTextMode(console);
  HideCursor(console);
  console.SetColour(kLightGray);
  console.EndLine();  // the top row stays empty
  if (app_written) {
    const std::string file_name = std::string(app_name) + form.extension;
    for (const ClosingLine& line : form.after_application) {
      SpinWrite(console, FillInFileName(line.text, file_name), line.colour, 1);
      console.EndLine();
    }
    console.EndLine();  // an empty row before the rest
  }
  for (const ClosingLine& line : form.always) {
    SpinWrite(console, line.text, line.colour, 1);
    console.EndLine();
  }
  ShowCursor(console);
}

}  // namespace moonform
