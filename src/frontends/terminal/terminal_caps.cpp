// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_caps.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace moonform::terminal {
namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool LocaleIsUtf8() {
  // The program runs in the "C" locale; ask the user's without keeping it.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  // The name is copied because a later setlocale call may overwrite the string it returned, and
  // line by line below the locale changes before it is put back.
  const std::string keep = saved ? saved : "C";
  bool utf8 = false;
  // A null result means the environment names a locale the system can't load; the answer then
  // stays false and the caller falls back to ASCII.
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
  }
  std::setlocale(LC_CTYPE, keep.c_str());
  return utf8;
}

// The numbers of the CSI sequence that starts at `at` (after ESC [ and an
// optional private mark) up to its final byte, which is returned in `final`;
// the index after it. npos when the sequence is incomplete.
std::size_t CsiNumbers(std::string_view b, std::size_t at, std::vector<int>& n, char& final) {
  // The list starts with one zero, so an empty parameter reads as 0: "4;;8" gives 4, 0, 8.
  n.assign(1, 0);
  for (std::size_t i = at; i < b.size(); ++i) {
    const char c = b[i];
    if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing: the largest step is 1,000,000 * 10 +
      // 9, which fits an int.
      n.back() = std::min(n.back() * 10 + (c - '0'), 1'000'000);
    } else if (c == ';') {
      n.push_back(0);
    } else if (c >= 0x40 && c <= 0x7E) {
      final = c;
      return i + 1;
    } else if (c != '?' && c != '>') {
      // A byte that can't belong to the sequence, such as a new ESC, ends it here with `final`
      // untouched, and the returned index lets the caller look at that byte again.
      return i;
    }
  }
  return std::string_view::npos;
}

}  // namespace

GraphicsReplies ParseGraphicsReplies(std::string_view b) {
  GraphicsReplies r;
  std::vector<int> n;
  for (std::size_t i = 0; i + 1 < b.size(); ++i) {
    if (b[i] != '\x1b') continue;
    // The loop's bound keeps i + 2 within the view's size, so substr yields a short piece at the
    // end instead of throwing.
    if (b[i + 1] == '_' && b.substr(i + 2, 6) == "Gi=31;") {
      // Only a whole answer counts: "OK" and the string's end.
      r.kitty = b.substr(i + 8, 4) == "OK\x1b\\";
      continue;
    }
    if (b[i + 1] != '[') continue;
    const bool private_mark = i + 2 < b.size() && b[i + 2] == '?';
    char final = 0;
    const std::size_t end = CsiNumbers(b, i + 2, n, final);
    // Only parameter bytes followed, so no further answer can start in what is left.
    if (end == std::string_view::npos) break;
    if (final == 'c' && private_mark) {
      r.answered = true;
      // The first number is the terminal's class, not a feature, so the search starts at the
      // second: "?62;4c" sets sixel.
      for (std::size_t k = 1; k < n.size(); ++k) r.sixel = r.sixel || n[k] == 4;
    } else if (final == 't' && n.size() == 3 && n[0] == 4) {
      // Height comes before width: "4;600;800t" means 800 wide and 600 high.
      r.height_px = n[1];
      r.width_px = n[2];
    } else if (final == 't' && n.size() == 3 && n[0] == 6) {
      r.cell_height_px = n[1];
      r.cell_width_px = n[2];
    } else if (final == 'S' && private_mark && n.size() == 4 && n[0] == 2 && n[1] == 0 &&
               n[2] > 0 && n[3] > 0) {
      r.sixel_max_width = n[2];
      r.sixel_max_height = n[3];
    }
    // The loop's increment then lands exactly on `end`.
    i = end - 1;
  }
  return r;
}

std::string WithoutGraphicsReplies(std::string_view b) {
  std::string keys;
  std::vector<int> n;
  std::size_t i = 0;
  while (i < b.size()) {
    if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == '_') {
      const std::size_t end = b.find("\x1b\\", i + 2);
      // An unterminated string isn't removed; its bytes fall through and are kept as keys.
      if (end != std::string_view::npos) {
        i = end + 2;
        continue;
      }
    }
    if (b[i] == '\x1b' && i + 1 < b.size() && b[i + 1] == '[') {
      char final = 0;
      const std::size_t end = CsiNumbers(b, i + 2, n, final);
      const bool private_mark = i + 2 < b.size() && b[i + 2] == '?';
      // Other complete sequences stay, so an arrow key's ESC [ A is copied byte by byte below.
      if (end != std::string_view::npos &&
          (((final == 'c' || final == 'S') && private_mark) || final == 't')) {
        i = end;
        continue;
      }
    }
    keys.push_back(b[i++]);
  }
  return keys;
}

bool HasDeviceAttributes(std::string_view bytes) {
  return ParseGraphicsReplies(bytes).answered;
}

Graphics ChooseGraphics(Graphics wanted, const GraphicsReplies& r) {
  if (wanted != Graphics::kAuto) return wanted;
  // A kitty answer counts only beside the device attributes, which every
  // terminal sends last: bytes that merely look like it, in a cut-off answer,
  // choose nothing.
  if (r.kitty && r.answered) return Graphics::kKitty;
  if (r.sixel &&
      ((r.width_px > 0 && r.height_px > 0) || (r.cell_width_px > 0 && r.cell_height_px > 0))) {
    return Graphics::kSixel;
  }
  return Graphics::kSymbols;
}

std::string TermProblem() {
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    return "TERM is not set, so the terminal's kind is unknown";
  }
  if (std::strcmp(term, "dumb") == 0) return "TERM=dumb: the terminal can't move its cursor";
  return "";
}

TerminalCaps DetectCaps() {
  TerminalCaps caps;
  const char* term_env = std::getenv("TERM");
  const std::string term = term_env ? term_env : "";
  const char* colorterm = std::getenv("COLORTERM");
  const std::string_view ct = colorterm ? colorterm : "";

  int colours = -1;
  bool rgb = false;
  int err = 0;
  // Passing `err` makes setupterm return on failure instead of ending the program; `colours` then
  // stays -1 and only the variables decide.
  if (!term.empty() && setupterm(term.c_str(), -1, &err) == OK) {
    colours = tigetnum(const_cast<char*>("colors"));
    // tigetflag gives -1 for a name that isn't a boolean capability, hence the test for more than
    // 0.
    rgb = tigetflag(const_cast<char*>("RGB")) > 0 || tigetflag(const_cast<char*>("Tc")) > 0;
    del_curterm(cur_term);
  }
  if (ct == "truecolor" || ct == "24bit" || rgb || colours > 256) {
    caps.depth = ColourDepth::kTrue;
  } else if (colours >= 256 || EndsWith(term, "256color")) {
    caps.depth = ColourDepth::k256;
  } else {
    caps.depth = ColourDepth::k16;
  }

  caps.utf8 = LocaleIsUtf8();
  // The character set is tested first, so a Linux console without UTF-8 gets ASCII, not half
  // blocks.
  if (!caps.utf8) {
    caps.symbols = Symbols::kAscii;
  } else if (term == "linux") {
    caps.symbols = Symbols::kHalfBlocks;
  }
  return caps;
}

}  // namespace moonform::terminal
