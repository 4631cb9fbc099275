#include "terminal/terminal_caps.h"

#include <curses.h>
#include <langinfo.h>
#include <term.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace moonform::frontends {
namespace {

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool LocaleIsUtf8() {
  // The program runs in the "C" locale; ask the user's without keeping it.
  const char* saved = std::setlocale(LC_CTYPE, nullptr);
  const std::string keep = saved ? saved : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0);
  }
  std::setlocale(LC_CTYPE, keep.c_str());
  return utf8;
}

}  // namespace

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
  if (!term.empty() && setupterm(term.c_str(), -1, &err) == OK) {
    colours = tigetnum(const_cast<char*>("colors"));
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
  if (!caps.utf8) {
    caps.symbols = Symbols::kAscii;
  } else if (term == "linux") {
    caps.symbols = Symbols::kHalfBlocks;
  }
  return caps;
}

}  // namespace moonform::frontends
