// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

// The page the show runs in, as the web front-end's C++ side calls it. Each
// function hands its arguments to the page's script (`MoonformPage`), which
// owns the canvas, the text screen, the key queue and the downloads; pointers
// are read during the call and not kept. All calls come from the show's one
// thread, between its sleeps.
namespace moonform::web::page {

// Key events as the page queues them: the bits of `NextKey`'s result.
inline constexpr int kKeyDown = 1 << 0;
inline constexpr int kKeyCtrl = 1 << 1;
inline constexpr int kKeyAlt = 1 << 2;
inline constexpr int kKeyShift = 1 << 3;
inline constexpr int kKeyAltGraph = 1 << 4;
inline constexpr int kKeyMeta = 1 << 5;
// The page lost the keyboard focus: no key-up will come for the keys held.
inline constexpr int kKeysLost = 1 << 6;
// A key the page typed without a key held: a character of pasted text or of
// the phone keyboard's text input, or one of the page's key buttons by its key
// value ("ArrowUp", "Enter", "Backspace"). No key-up follows.
inline constexpr int kKeyTyped = 1 << 7;

// Longest key value and key code the page passes on (UTF-8, with the 0).
inline constexpr int kKeyTextSize = 64;

// Takes the oldest key event off the page's queue: its bits, its key value
// into `key` and its code into `code` (each `kKeyTextSize` bytes); -1 when
// the queue is empty.
int NextKey(char* key, char* code);

// Puts one picture on the canvas: the screen's 320 x 200 pixels
// (`platform::kScreenWidth` x `kScreenHeight`) of red, green, blue and alpha
// bytes, row by row.
void PutPicture(const std::uint8_t* rgba);

// Shows the canvas (graphics on) or the text screen (graphics off).
void ShowPicture();
void ShowText();

// Row `y` of the text screen: `utf8` holds its `columns` characters, and
// `colours` their foreground colours 0..15.
void SetTextRow(int y, const char* utf8, const std::uint8_t* colours, int columns);
// The text cursor at cell (x, y) in one of its shapes: hidden, low (an
// underline) or tall (a block).
inline constexpr int kCursorHidden = 0;
inline constexpr int kCursorLow = 1;
inline constexpr int kCursorTall = 2;
void SetTextCursor(int x, int y, int shape);
// The text screen's picture, `width` x `height` pixels of red, green, blue
// and alpha bytes: `shown` with the cursor in the shown phase of its blink,
// `hidden` in the other; the page alternates them at the VGA's blink rate.
void PutTextPictures(const std::uint8_t* shown, const std::uint8_t* hidden, int width, int height);

// Where finished applications go from a page no board serves: the played
// form's [submit] address (UTF-8), or "" for nowhere. A board that serves the
// page names its own address, which this doesn't change.
void SendTo(const char* url);

// The browser downloads `size` bytes as the file `name` (UTF-8) and the page
// keeps a link to save it again; where a board takes applications, it sends
// them there first and downloads only what the board didn't take.
void Download(const char* name, const std::uint8_t* bytes, int size);

// The page address's seed: 0..kLargestSeed from "?seed=N", `kNoSeed` when
// the address names none, `kBadSeed` when its value is no such number.
inline constexpr double kNoSeed = -1;
inline constexpr double kBadSeed = -2;
inline constexpr std::uint32_t kLargestSeed = 4294967295;
double Seed();

// Hundredths of a second since local midnight, from the browser's clock.
std::uint32_t TimeOfDay();

// A line for the person at the page (an error, the end of the show); empty
// clears it.
void SetStatus(const char* utf8);

// What the show reads keys for (`platform::KeyUse` as a number): the page
// shows the matching hint and on-screen keys.
void SetKeyUse(int use);

// A line for the page's live region, which a screen reader speaks (UTF-8).
void Say(const char* utf8);

// The answer typed so far (UTF-8), for the answer field of the on-screen keys.
void SetAnswer(const char* utf8);

// The show is over: the page stops taking keys from the browser.
void Ended();

// Offers the "Play again" button and sleeps until it is pressed; the page is
// then ready for a new show.
void AwaitPlayAgain();

// The form of the board that served the page (its GET /form: the form file's
// text, a NUL byte, the logo's pixels), fetched once, while the show sleeps;
// empty when no board served the page. `*failed` is set when one did but its
// form didn't come.
std::string BoardForm(bool* failed);

}  // namespace moonform::web::page
