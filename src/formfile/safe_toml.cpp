// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/safe_toml.h"

#include <cctype>
#include <cstdio>
#include <string>

#include "quoting/shown.h"

namespace moonform::formfile {
namespace {

// What the TOML parser must not be given: a control character (TOML takes
// none but the tab and the line ends, in a string or a comment either), or a
// table header whose name begins with a character no name begins with, which
// toml++ 3.3 asserts (in a release build: assumes) never comes. A small
// lexer follows the strings and comments, so that neither counts inside them.
// A quote opens a string only where TOML lets one begin (a key at the start
// of a line or after [ { , or ., a value after = [ { or ,); a quote inside a
// bare word is part of that (bad) word, which toml++ reads on to its end.
//
// Nor a key of too many dotted parts (a.b.c = 1, [a.b.c], {a.b.c = 1}): toml++
// makes a table for each part, and reads and destroys them by recursion, so
// a long enough key overflows the stack (200,000 parts in 400 KB; 30,000
// under the sanitizers). A form's keys have at most 4 parts; the dots are
// counted outside strings between two of = { , [ ] and the line end, where a
// value holds at most one (1.5, a time's fraction).
constexpr int kMaxKeyParts = 8;

// A string of one line whose line (or the file) ends before its quote.
FormProblem Unclosed(int line) {
  return FormProblem{line, 0,
                     "a string is not closed on line " + std::to_string(line) +
                         ": end it with its quote before the line ends (text of several lines "
                         "goes between \"\"\" and \"\"\")"};
}

std::optional<FormProblem> LexicalProblem(std::string_view text) {
  enum class In { kCode, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };
  In in = In::kCode;
  int line = 1;
  int column = 1;
  bool line_start = true;
  char last = '\n';  // the last character other than a blank
  int dots = 0;      // in code since the last = { , [ ] or line end
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && c != '\t' && c != '\n' && c != '\r') || b == 127) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "not TOML: the control character %u stands here; TOML takes none but the "
                    "tab and the line ends (in a string write it as \\u%04X)",
                    static_cast<unsigned>(b), static_cast<unsigned>(b));
      return FormProblem{line, column, what};
    }
    // toml++ 3.3's test for blanks beyond ASCII reaches a point it holds
    // unreachable for most characters (U+00A1 to U+0499 among them). It runs
    // where blanks may stand between the parts of TOML, which never hold such
    // a character, and after a line-ending backslash in a multi-line string:
    // both are refused here, with the message a TOML reader would give.
    if (b >= 0x80 && in == In::kCode) {
      return FormProblem{line, column,
                         "not TOML: a character beyond ASCII outside a string or a comment; "
                         "put the text in quotes"};
    }
    const std::string_view rest = text.substr(i);
    switch (in) {
      case In::kCode:
        if (line_start && c == '[') {
          std::size_t k = i + 1;
          if (k < text.size() && text[k] == '[') ++k;
          while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
          const char first = k < text.size() ? text[k] : '\n';
          const bool name = std::isalnum(static_cast<unsigned char>(first)) || first == '_' ||
                            first == '-' || first == '"' || first == '\'' || first == ']';
          if (!name) {
            return FormProblem{line, column,
                               "not TOML: a table's name begins with a letter, a digit, _, - "
                               "or a quote"};
          }
        }
        if (c == '.' && ++dots >= kMaxKeyParts) {
          return FormProblem{line, column,
                             "a key of more than " + std::to_string(kMaxKeyParts) +
                                 " dotted parts; a form's keys have at most 4"};
        }
        if (std::string_view("={,[]").find(c) != std::string_view::npos) dots = 0;
        if (c == '#') in = In::kComment;
        if ((c == '"' || c == '\'') && !line_start &&
            std::string_view("=[{,.").find(last) == std::string_view::npos) {
          break;  // a quote inside a bare word opens nothing
        }
        if (rest.substr(0, 3) == "\"\"\"") {
          in = In::kMultiBasic;
          i += 2;
          column += 2;
        } else if (rest.substr(0, 3) == "'''") {
          in = In::kMultiLiteral;
          i += 2;
          column += 2;
        } else if (c == '"') {
          in = In::kBasic;
        } else if (c == '\'') {
          in = In::kLiteral;
        }
        break;
      case In::kComment:
        if (c == '\n') in = In::kCode;
        break;
      case In::kBasic:
      case In::kMultiBasic:
        if (c == '\\') {
          if (in == In::kMultiBasic) {
            // A line-ending backslash: the blanks and line ends after it go,
            // and what follows them must be ASCII (above).
            std::size_t k = i + 1;
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r')) ++k;
            if (k < text.size() && text[k] == '\n') {
              while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
              if (k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80) {
                return FormProblem{line, column,
                                   "a line-ending backslash before a character beyond ASCII, "
                                   "which moonform's TOML reader can't take; end the line "
                                   "without the backslash"};
              }
            }
          }
          ++i;  // the escaped character, whatever it is (a line end too)
          ++column;
          if (i >= text.size()) return std::nullopt;
        } else if (in == In::kBasic && c == '\n') {
          return Unclosed(line);
        } else if (in == In::kBasic && c == '"') {
          in = In::kCode;
        } else if (in == In::kMultiBasic && rest.substr(0, 3) == "\"\"\"") {
          in = In::kCode;
          i += 2;
          column += 2;
        }
        break;
      case In::kLiteral:
        if (c == '\n') return Unclosed(line);
        if (c == '\'') in = In::kCode;
        break;
      case In::kMultiLiteral:
        if (rest.substr(0, 3) == "'''") {
          in = In::kCode;
          i += 2;
          column += 2;
        }
        break;
    }
    if (text[i] == '\n') {
      ++line;
      column = 1;
      line_start = true;
      dots = 0;
    } else {
      if ((b & 0xC0) != 0x80) ++column;
      if (c != ' ' && c != '\t' && c != '\r') {
        line_start = false;
        last = text[i];
      }
    }
  }
  if (in == In::kBasic || in == In::kLiteral) return Unclosed(line);
  if (in == In::kMultiBasic || in == In::kMultiLiteral) {
    return FormProblem{line, 0,
                       "a string of several lines is not closed: its closing quotes are "
                       "missing before the end of the file"};
  }
  return std::nullopt;
}

}  // namespace

std::optional<toml::table> ParseTomlSafely(std::string_view text, FormProblem* problem) {
  // A byte-order mark at the start is no text, as key scripts take it.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  if (std::optional<FormProblem> lexical = LexicalProblem(text)) {
    *problem = std::move(*lexical);
    return std::nullopt;
  }
  // toml++ 3.3 reaches a point it holds unreachable when it tests certain
  // characters beyond ASCII for blanks, which it does wherever it reads bare
  // TOML, also past the first fault of a bad line. So the structure is parsed
  // first from a copy with every such character made an ASCII letter (line
  // and column unchanged): only a text that parses so is given to toml++ as
  // it is, and in a text that parses, the lexer above knows where its strings
  // and comments are.
  std::string ascii;
  ascii.reserve(text.size());
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      ascii += c;
    } else if ((b & 0xC0) != 0x80) {
      ascii += 'x';  // a character's first byte; the bytes that follow it go
    }
  }
  try {
    static_cast<void>(toml::parse(ascii));
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    *problem = {static_cast<int>(error.source().begin.line),
                static_cast<int>(error.source().begin.column),
                "not TOML: " + quoting::Shown(error.description(), quoting::kMaxQuotedChars)};
  } catch (const BrokenParserAssertion&) {
    *problem = {0, 0,
                "not TOML: the parser met something it can't read; check the brackets, commas "
                "and quotes"};
  }
  return std::nullopt;
}

}  // namespace moonform::formfile
