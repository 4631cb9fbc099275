// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/key_decoder.h"

#include <algorithm>
#include <optional>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace moonform::terminal {
namespace {

using platform::KeyStroke;

constexpr std::uint8_t kEsc = 27;
// Ctrl-\ as the terminal sends it: the run's end, never a key.
constexpr KeyStroke kCtrlBackslash{28, 0};

// The key a terminal means by ESC followed by `c` (its Meta prefix), if any.
std::optional<KeyStroke> AltKey(std::uint8_t c) {
  if (const int letter = pc::LetterIndex(static_cast<char>(c)); letter >= 0) {
    return pc::AltLetter(letter);
  }
  if (c >= '0' && c <= '9') return pc::AltDigit(static_cast<char>(c));
  if (c == 127 || c == 8) return pc::kAltBackspace;
  if (c == '\r') return pc::kAltEnter;
  return std::nullopt;
}

// The key of a CSI sequence: `param` is its first number (0 when none),
// `final` its last byte.
std::optional<KeyStroke> CsiKey(int param, char final) {
  switch (final) {
    case 'A':
      return pc::kUp;
    case 'B':
      return pc::kDown;
    case 'C':
      return pc::kRight;
    case 'D':
      return pc::kLeft;
    case 'H':
      return pc::kHome;
    case 'F':
      return pc::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':  // F1..F4 with a modifier: ESC [ 1 ; 2 P
      return pc::FunctionKey(1 + (final - 'P'));
    case 'Z':
      return pc::kShiftTab;
    case '~':
      switch (param) {
        case 1:
        case 7:
          return pc::kHome;
        case 2:
          return pc::kIns;
        case 3:
          return pc::kDel;
        case 4:
        case 8:
          return pc::kEnd;
        case 5:
          return pc::kPgUp;
        case 6:
          return pc::kPgDn;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:  // F1..F5
          return pc::FunctionKey(1 + (param - 11));
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:  // F6..F10
          return pc::FunctionKey(6 + (param - 17));
        default:
          return std::nullopt;
      }
    default:
      return std::nullopt;
  }
}

// The key of an SS3 sequence ESC O `c`.
std::optional<KeyStroke> Ss3Key(char c) {
  switch (c) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 'H':
    case 'F':
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return CsiKey(0, c);
    case 'M':  // Enter on the keypad
      return pc::kEnter;
    default:
      return std::nullopt;
  }
}

// Whether ESC `c` begins a control string: APC, OSC, DCS, PM or SOS.
bool StringIntroducer(std::uint8_t c) {
  return c == '_' || c == ']' || c == 'P' || c == '^' || c == 'X';
}

// The length of the UTF-8 character that starts with `lead`, or 0 when no
// character starts with it.
std::size_t Utf8Length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes, std::int64_t now_ns) {
  Tick(now_ns);
  if (bytes.empty()) return;
  last_byte_ = now_ns;
  const bool was_empty = !Pending();
  pending_.append(bytes);
  const std::size_t before = pending_.size() - head_;
  Drain(false);
  // The clock of an unfinished key starts when its first byte arrived.
  if (Pending() && (was_empty || pending_.size() - head_ < before)) pending_since_ = now_ns;
}

void KeyDecoder::Tick(std::int64_t now_ns) {
  if (Pending() && now_ns >= deadline_ns()) Drain(true);
  if (in_paste_ && now_ns - last_byte_ >= kPasteTimeoutNs) in_paste_ = false;
}

void KeyDecoder::Emit(platform::KeyStroke key) {
  if (in_paste_) {
    if (key.ch < 32 || key.ch == 127 || paste_keys_ >= kMaxPasteKeys) return;
    ++paste_keys_;
  } else if (key == kCtrlBackslash) {
    quit_ = true;
    return;
  }
  if (keys_.size() < kMaxWaitingKeys) keys_.push_back(key);
}

platform::KeyStroke KeyDecoder::TakeKey() {
  const KeyStroke key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyDecoder::PendingString() const {
  return pending_.size() - head_ >= 2 && static_cast<std::uint8_t>(pending_[head_]) == kEsc &&
         StringIntroducer(static_cast<std::uint8_t>(pending_[head_ + 1]));
}

void KeyDecoder::Drain(bool timed_out) {
  while (Pending()) {
    if (DecodeOne(timed_out) == Step::kNeedMore) break;
  }
  pending_.erase(0, head_);
  head_ = 0;
}

KeyDecoder::Step KeyDecoder::DecodeOne(bool timed_out) {
  const auto at = [this](std::size_t i) { return static_cast<std::uint8_t>(pending_[head_ + i]); };
  const auto consume = [this](std::size_t n) { head_ += n; };
  const std::size_t n = pending_.size() - head_;
  const std::uint8_t c = at(0);

  if (c == kEsc) {
    if (n == 1) {
      if (!timed_out) return Step::kNeedMore;
      Emit(pc::kEsc);
      consume(1);
      return Step::kDone;
    }
    const std::uint8_t c1 = at(1);
    if (StringIntroducer(c1)) {
      // A control string ends with ST (ESC \) or BEL; all of it is dropped.
      const std::size_t end = std::min(n, kMaxControlString);
      for (std::size_t i = 2; i < end; ++i) {
        if (at(i) == 7) {
          consume(i + 1);
          return Step::kDone;
        }
        if (at(i) == kEsc && i + 1 < n && at(i + 1) == '\\') {
          consume(i + 2);
          return Step::kDone;
        }
      }
      if (!timed_out && n < kMaxControlString) return Step::kNeedMore;
      // No string after all: ESC and what follows, as below.
    }
    if (c1 == '[') {
      // ESC [ [ A..E: F1..F5 of the Linux console.
      if (n >= 3 && at(2) == '[') {
        if (n == 3) {
          if (!timed_out) return Step::kNeedMore;
        } else {
          const std::uint8_t f = at(3);
          if (f >= 'A' && f <= 'E') Emit(pc::FunctionKey(1 + (f - 'A')));
          consume(4);
          return Step::kDone;
        }
      } else {
        // Parameters 0x30..0x3F, intermediates 0x20..0x2F, one final byte
        // 0x40..0x7E.
        int param = 0;
        int params = 1;
        bool first = true;
        bool broken = false;
        // ESC [ ? ..., ESC [ > ...: a reply of the terminal's, no key.
        const bool private_marker = n > 2 && at(2) >= 0x3C && at(2) <= 0x3F;
        const std::size_t end = std::min(n, kMaxSequence);
        for (std::size_t i = 2; i < end; ++i) {
          const std::uint8_t b = at(i);
          if (b >= 0x40 && b <= 0x7E) {
            const char final = static_cast<char>(b);
            // F1..F4 with a modifier are ESC [ 1 ; m P..S; with another
            // first number, R is a cursor position report, no key.
            const bool report = private_marker || final == 't' ||
                                (final >= 'P' && final <= 'S' && (param > 1 || params > 2));
            if (report) {
              // dropped
            } else if (final == '~' && (param == 200 || param == 201)) {
              in_paste_ = param == 200;
              paste_keys_ = 0;
            } else if (auto key = CsiKey(param, final)) {
              Emit(*key);
            }
            consume(i + 1);
            return Step::kDone;
          }
          if (b < 0x20 || b > 0x3F) {  // not a sequence after all
            broken = true;
            break;
          }
          if (b == ';') {
            first = false;
            ++params;
          }
          if (first && b >= '0' && b <= '9') param = param * 10 + (b - '0');
          if (param > 9999) param = 9999;
        }
        if (!timed_out && !broken && n < kMaxSequence) return Step::kNeedMore;
      }
      // Not a complete sequence: the Esc key, then the rest as typed.
      Emit(pc::kEsc);
      consume(1);
      return Step::kDone;
    }
    if (c1 == 'O') {
      if (n == 2) {
        if (!timed_out) return Step::kNeedMore;
        Emit(*AltKey('O'));
        consume(2);
        return Step::kDone;
      }
      if (auto key = Ss3Key(static_cast<char>(at(2)))) Emit(*key);
      consume(3);
      return Step::kDone;
    }
    if (auto key = AltKey(c1)) {
      Emit(*key);
      consume(2);
      return Step::kDone;
    }
    // ESC before anything else is the Esc key; the next byte stands alone.
    Emit(pc::kEsc);
    consume(1);
    return Step::kDone;
  }

  if (c == '\r' || c == '\n') {
    Emit(pc::kEnter);
    consume(1);
    return Step::kDone;
  }
  if (c == 127) {
    Emit(pc::kBackspace);
    consume(1);
    return Step::kDone;
  }
  if (c < 0x80) {
    Emit({c, 0});
    consume(1);
    return Step::kDone;
  }

  const std::size_t len = Utf8Length(c);
  if (len == 0) {
    consume(1);  // a stray continuation byte or an invalid lead
    return Step::kDone;
  }
  for (std::size_t i = 1; i < len && i < n; ++i) {
    if ((at(i) & 0xC0) != 0x80) {
      consume(1);  // a broken character: drop its lead, keep what follows
      return Step::kDone;
    }
  }
  if (n < len) {
    if (!timed_out) return Step::kNeedMore;
    consume(1);
    return Step::kDone;
  }
  std::size_t pos = 0;
  const char32_t u = pc::DecodeUtf8(std::string_view(pending_).substr(head_, len), pos);
  if (auto byte = pc::UnicodeToCp437(u)) Emit({*byte, 0});
  consume(len);
  return Step::kDone;
}

}  // namespace moonform::terminal
