// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "form/form.h"
#include "gfx/vga.h"
#include "platform/text_console.h"

namespace moonform {

// The closing messages in text mode: every character is first shown as a
// turning bar at the cursor and then written, and every word is coloured by a
// fixed rule. All texts are code page 437.

// The spinner's frames in turn order, a bar turning clockwise: "│" (B3h),
// "/", "─" (C4h) and the backslash.
inline constexpr std::array<std::uint8_t, 4> SpinnerChars = {0xB3, 0x2F, 0xC4, 0x5C};
// How long each spinner frame stands on the screen.
inline constexpr int kSpinnerFrameMs = 40;
// The longest text `SpinWrite` takes; the rest of a longer text is cut off.
inline constexpr std::size_t kMaxSpinText = 255;

// Writes `ch` at the cursor after `turns` spinner frames in the current
// colour; the cursor moves on by one. Each frame is drawn at the cursor, the
// cursor is put back, and the frame stands for `kSpinnerFrameMs`. Every call
// starts again from the first spinner frame.
void SpinChar(platform::TextConsole& console, std::uint8_t ch, std::uint8_t turns);

// Writes `text` at the cursor, each character through `SpinChar` with
// `turns`, and leaves the cursor behind the last character (no line end).
// The colour value chooses the rule:
//  - 1..7: the first character of each word in the bright colour (colour + 8),
//    the rest of the word and its closing blank in `colour`;
//  - any other value: the first character of each word white (15), the
//    second light gray (7) even when it is the blank after a one-character
//    word, the rest dark gray (8).
// A word begins after a blank or at the start and ends with the next blank,
// which belongs to it. A last character that follows a blank (and the only
// character of a one-character text) is put on the screen at once, without
// spinner frames, by the first rule; the second rule spins it as any other.
void SpinWrite(platform::TextConsole& console, std::string_view text, std::int16_t colour,
               std::uint8_t turns);

// Cursor shapes through the BIOS's scan lines: hidden (start 26h: bit 5 set)
// and visible over scan lines 5 and 6, a low two-line cursor. The shape found
// at start is neither saved nor restored.
void HideCursor(platform::TextConsole& console);
void ShowCursor(platform::TextConsole& console);

// The last act of a show, after the fade to black: ends graphics and returns
// to text mode through `vga`, then types the form's closing messages on
// `console`, which must be the console `vga` restores. When `app_written`
// (the show's `AppWritten`), the form's lines for an application come first,
// "{file}" in them standing for `app_name` (its `AppName`, code page 437,
// without blanks) followed by the form's extension (".APP"), then an empty
// row; the lines shown always follow in every case. Reads no keys. Returns
// once the cursor is visible again; the caller then ends the program with
// exit code 0.
void ClosingScreen(Vga& vga, platform::TextConsole& console, bool app_written,
                   std::string_view app_name, const Form& form);

}  // namespace moonform
