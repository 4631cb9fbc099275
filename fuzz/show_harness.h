// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Whole shows driven by arbitrary bytes: the fuzzer's target and the corpus
// replay test both run inputs through `RunFuzzedShow`, so a finding of the one
// is a failing test of the other.

#include <cstdint>
#include <span>
#include <string>

#include "form/form.h"
#include "keyscript/key_script.h"

namespace moonform::fuzzing {

// How bytes become keys, one entry after another:
//
//   00..EF     that character as a plain key (8 is Backspace, 13 Enter, 27 Esc,
//              3 Ctrl-C, 72 and 80 the menu's H and P ...)
//   F0..F7     an extended key: Up, Down, Left, Right, Home, End, Del, F1
//   F8 n       n mod 64 frames pass before the next key
//   F9         Enter          FA   Backspace
//   FB, FC, FD the extended keys Alt-X, Ins and PgDn
//   FE n       the plain character n (any of 0..255, 255 among them)
//   FF n       the extended key with scan code n
//
// A prefix without its byte at the very end is dropped. The waits of one input
// add up to at most `kWaitBudget`; later waits are dropped, so one input
// costs a bounded number of frames.
inline constexpr long kWaitBudget = 1000;
keyscript::KeyScript KeysFromBytes(std::span<const std::uint8_t> bytes);

// What follows the input's own keys, so that every input ends its show:
// "x" and Enter, ten times over. In the menu "x" only redraws and Enter
// carries out the selected line; in a question "x" is typed (or dropped in a
// full field) and Enter accepts the answer. The menu and the longest
// questionnaire (nine questions) need no more than that.
inline constexpr int kFallbackRounds = 10;

// The frames a show may pass after its last key: the logo's drop and bounces
// and the 64 fade steps take 152 in every run; a little room on top.
inline constexpr long kExitFrames = 160;

// The frames an input's show may pass at most: one per character its keys
// deliver (each pass of the menu and of the answer field reads at most one, and
// a key is always waiting), one per waited frame, and the exit sequence. A show
// that passes more is hung.
long FrameLimit(const keyscript::KeyScript& keys);

// Runs one complete show in-process from `bytes` (the input's keys, then the
// fallback): the menu, the role chosen or Leave, every question, the file, the
// exit sequence and the closing screen, on a virtual clock with the real
// POSIX file system in a fresh directory of its own. Then checks what every
// run must give:
//
//   - the show ends normally with exit code 0: no halt, no exception, no more
//     frames than `FrameLimit`;
//   - after Leave the directory is empty and `AppName` is empty;
//   - after a role the directory holds exactly one entry: a regular file of
//     the role's size (Coder 1228, Courier 1246, Writer 1201, Distro 1272
//     bytes) named `AppName` + ".APP", where `AppName` has 8 characters
//     none of which is a blank, '/', '\', ':' or a control character. No
//     temporary file is left.
//
// Returns an empty string when all of that holds, otherwise one line saying
// what broke. The directory is removed before it returns. Thread-compatible:
// every run owns all of its state.
//
// With `form`, the show plays that form instead: its menu's last line is
// Leave, the fallback rounds cover its longest questionnaire, and the file is
// `AppName` and the form's extension, of any size but empty.
std::string RunFuzzedShow(std::span<const std::uint8_t> bytes, const Form* form = nullptr);

// One input of the form show fuzzer: a form's TOML text, a NUL byte, then the
// keys as `RunFuzzedShow` reads bytes. A form that reads (every picture it
// names one white pixel) is played with those keys; "" or what broke.
std::string RunFuzzedFormShow(std::span<const std::uint8_t> bytes);

// A fuzzer's verdict on one input: a broken promise (`failure` not empty) is
// said on standard error after `fuzzer`'s name and aborts, so libFuzzer
// keeps the input as a crash.
void AbortOnBrokenPromise(const char* fuzzer, const std::string& failure);

}  // namespace moonform::fuzzing
