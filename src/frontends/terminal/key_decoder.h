// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "form/form.h"
#include "platform/keyboard.h"

namespace moonform::terminal {

// Turns the bytes a terminal sends for keys into the characters a PC keyboard
// delivers through the BIOS: plain characters in code page 437, and extended
// keys as character 0 with the key's scan code.
//
//   Up, Down, Left, Right   ESC [ A/B/D/C or ESC O A/B/D/C       0 + 72/80/75/77
//   Home, End               ESC [ H/F, ESC O H/F, ESC [ 1/7 ~,   0 + 71/79
//                           ESC [ 4/8 ~
//   PgUp, PgDn, Ins, Del    ESC [ 5/6/2/3 ~                      0 + 73/81/82/83
//   F1..F4                  ESC O P..S, ESC [ 11..14 ~,          0 + 59..62
//                           ESC [ [ A..D
//   F5..F10                 ESC [ 15/17/18/19/20/21 ~, ESC [ [ E 0 + 63..68
//   Alt+letter, Alt+digit   ESC letter, ESC digit                0 + the key's scan code
//   Enter                   CR or LF                             13
//   Backspace               DEL (127) or BS (8)                  8
//   other bytes below 128   as they come (Tab 9, Ctrl-C 3, ...)
//   UTF-8 characters        their code-page-437 byte; dropped when it has none
//
// Modifiers in a sequence (ESC [ 1 ; 5 A for Ctrl+Up) are ignored: the key
// reads as the plain key. Sequences that name no key above (F11, mouse or
// focus reports) are consumed and dropped, so they never type garbage; so are
// the terminal's replies, which may come late (over a slow link, after the
// show stopped waiting for them): a CSI with a private marker (ESC [ ? 62 ; 4
// c, ESC [ ? 2 ; 0 ; 1000 ; 1000 S), a position or size report (ESC [ 24 ; 80
// R, ESC [ 4 ; 720 ; 1104 t), and whole control strings, APC, OSC, DCS, PM
// and SOS (ESC _ ... ESC \, ESC ] ... BEL), up to `kMaxControlString` bytes
// arriving within `kStringTimeoutNs` of their start. A string that doesn't end
// so is no string: ESC P and ESC X read as Alt+P and Alt+X, the rest as typed.
//
// Ctrl-\ (byte 28, the terminal's quit character) is no key: it sets
// `TakeQuit`, and the front-end ends the run.
//
// Pasted text (bracketed paste: ESC [ 200 ~ ... ESC [ 201 ~) types only its
// printable characters, at most `kMaxPasteKeys` of them; line ends, control
// characters and the rest of a longer paste are dropped, so a paste can't
// submit answers or keep the show busy. A paste whose end marker never comes
// ends when no byte has arrived for `kPasteTimeoutNs`.
//
// At most `kMaxWaitingKeys` decoded keys wait to be taken; keys that arrive
// while that many wait are dropped, as the PC drops keys typed into a full
// buffer. Decoding is linear in the input: a sequence longer than
// `kMaxSequence` bytes is no key (ESC reads as Esc, the rest as typed).
//
// A lone Esc and the start of a sequence begin with the same byte; the two are
// told apart by time. When the bytes after an ESC don't arrive within
// `kEscTimeoutNs`, what has arrived is taken as typed: ESC alone is Esc (27),
// ESC [ is Esc and '[', ESC O is Alt+O. Bytes may arrive split anywhere,
// including inside a sequence or a UTF-8 character.
//
// The decoder is pure: the caller hands it bytes and the time, and takes the
// keys out. It owns no terminal.
class KeyDecoder {
 public:
  static constexpr std::int64_t kEscTimeoutNs = 50'000'000;     // 50 ms
  static constexpr std::int64_t kPasteTimeoutNs = 500'000'000;  // 0.5 s
  static constexpr std::size_t kMaxWaitingKeys = 64;
  static constexpr std::size_t kMaxPasteKeys = kAnswerLength;  // one answer
  static constexpr std::size_t kMaxSequence = 32;
  static constexpr std::size_t kMaxControlString = 4096;
  static constexpr std::int64_t kStringTimeoutNs = 500'000'000;  // 0.5 s

  // Adds bytes read at time `now_ns` and decodes every complete key in them.
  void Feed(std::string_view bytes, std::int64_t now_ns);

  // Settles an incomplete sequence whose time is up at `now_ns`. The caller
  // calls this whenever it looks for keys, read or no read.
  void Tick(std::int64_t now_ns);

  // True once after each Ctrl-\ outside a paste.
  bool TakeQuit() {
    const bool q = quit_;
    quit_ = false;
    return q;
  }
  bool in_paste() const { return in_paste_; }

  // True when decoded keys wait to be taken.
  bool HasKey() const { return !keys_.empty(); }
  // The oldest decoded key. Only after `HasKey` said true.
  platform::KeyStroke TakeKey();

  // True while bytes of an unfinished key are held; `Tick` must then be
  // called again by `deadline_ns()`.
  bool Pending() const { return head_ < pending_.size(); }
  std::int64_t deadline_ns() const {
    return pending_since_ + (PendingString() ? kStringTimeoutNs : kEscTimeoutNs);
  }

 private:
  // Whether the held bytes begin a control string (ESC _, ], P, ^ or X).
  bool PendingString() const;
  // What one attempt to decode the front of `pending_` gives.
  enum class Step { kDone, kNeedMore };
  Step DecodeOne(bool timed_out);
  void Emit(platform::KeyStroke key);
  void Drain(bool timed_out);

  // The undecoded bytes are pending_[head_...]; decoded ones are skipped over
  // and cut off once per feed, so no byte is moved more than once.
  std::string pending_;
  std::size_t head_ = 0;
  std::int64_t pending_since_ = 0;
  std::int64_t last_byte_ = 0;
  std::deque<platform::KeyStroke> keys_;
  bool quit_ = false;
  bool in_paste_ = false;
  std::size_t paste_keys_ = 0;
};

}  // namespace moonform::terminal
