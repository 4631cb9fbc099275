// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moonform {

// The most characters an answer takes: the answer field's length, and the
// length every stored answer is padded to.
inline constexpr int kAnswerLength = 40;

// The window's and the page's title when a form names none, and the built-in
// form's: the program's name.
inline constexpr std::string_view kDefaultTitle = "moonform";

// The logo's box: every form's logo is this many columns by rows, and rests
// with its top-left corner here until the exit.
inline constexpr int kLogoWidth = 144;
inline constexpr int kLogoHeight = 47;
inline constexpr int kLogoLeft = 95;
inline constexpr int kLogoTop = 10;

// Which glyphs the pixel font draws: the show's own two sets alone, or those
// sets with the glyphs added for a form's own texts (the rest of the small
// set's letters, its digits and signs, capitals drawn with its letters, and a
// few more signs in the capital set).
enum class GlyphSets : std::uint8_t { kOriginal, kExtended };

// A question's prompt as the screen shows it: small-set glyphs in one row,
// each at its own offset from the start column. `text` lists the glyphs in
// drawing order; a blank marks a word gap and is no glyph, so `offsets` has
// one entry per non-blank character.
struct PromptLayout {
  std::int16_t start_x = 0;
  std::string text;  // ASCII
  std::vector<std::int16_t> offsets;
  friend bool operator==(const PromptLayout&, const PromptLayout&) = default;
};

// One question: its prompt, the label line the file writes above the answer
// and how many characters the answer field takes (1..kAnswerLength; the
// answer is still stored and written padded with blanks to kAnswerLength).
struct FormQuestion {
  PromptLayout prompt;
  std::string label;  // code page 437
  int max_length = kAnswerLength;
  friend bool operator==(const FormQuestion&, const FormQuestion&) = default;
};

// One line of the role menu: its word in small-set glyphs, the row of their
// origins and each glyph's column (one per non-blank character).
struct MenuWord {
  std::string text;  // ASCII
  std::int16_t y = 0;
  std::vector<std::int16_t> x;
  friend bool operator==(const MenuWord&, const MenuWord&) = default;
};

// A role the applicant can choose: its menu line, the header line of its part
// of the file and its own questions, asked after the common ones.
struct FormRole {
  MenuWord word;
  std::string header;  // code page 437
  std::vector<FormQuestion> questions;
  friend bool operator==(const FormRole&, const FormRole&) = default;
};

// A line of the closing screen: its text, in which "{file}" stands for the
// application file's whole name, and the colour value that picks its colour
// rule (1..7: each word's first character bright, the rest in that colour;
// any other value: white, light gray, then dark gray).
struct ClosingLine {
  std::string text;  // code page 437
  std::int16_t colour = 0;
  friend bool operator==(const ClosingLine&, const ClosingLine&) = default;
};

// Where a finished application is sent: the group's board's address for
// applications (`url`), and the line the player is shown once it is there
// (`note`, UTF-8). A form without one sends nothing.
inline constexpr std::string_view kDefaultSubmitNote = "sent to the board";
inline constexpr std::size_t kMaxSubmitUrl = 2000;
inline constexpr std::size_t kMaxSubmitNote = 60;
struct FormSubmit {
  std::string url;
  std::string note{kDefaultSubmitNote};
  friend bool operator==(const FormSubmit&, const FormSubmit&) = default;
};

// Why `url` can't be a board's address, or "" when it can: an absolute
// https:// URL, or http:// only to a loopback host (localhost, 127.x.x.x,
// [::1]), of at most `kMaxSubmitUrl` printable ASCII characters, with a host,
// no user or password in it and no fragment.
std::string SubmitUrlProblem(std::string_view url);

// Everything a show takes from its form: the logo, the menu, the questions,
// the application file's texts and the closing screen. The show reads nothing
// of these from anywhere else; `BuiltinForm()` is the group's own.
struct Form {
  // The most roles a form may have (the menu's last line, leave, comes on
  // top), and the most questions a role asks, the common ones included.
  static constexpr std::size_t kMaxRoles = 6;
  static constexpr std::size_t kMaxQuestions = 20;

  // The window's and the page's title (UTF-8).
  std::string title{kDefaultTitle};
  GlyphSets glyphs = GlyphSets::kOriginal;
  // The logo's 144 x 47 palette indices, row by row; 0 is background, the
  // picture uses the gray entries 32..255. All 0 leaves the box empty.
  using Logo = std::array<std::uint8_t, kLogoWidth * kLogoHeight>;
  Logo logo{};

  // The questions every role asks first, in order; the file writes them under
  // the banner. The first one's answer names the file.
  std::vector<FormQuestion> common;
  // The roles in menu order, then the menu's last line, which ends the show
  // without a file.
  std::vector<FormRole> roles;
  MenuWord leave;

  // The application file: its banner lines, then an empty line, the common
  // block, an empty line and the chosen role's part. Its name is the first
  // answer's first 8 characters and `extension`.
  std::vector<std::string> banner;  // code page 437, one entry per line
  std::string extension = ".APP";

  // The closing screen: the lines shown only after an application was
  // written (an empty row follows them), then those shown always.
  std::vector<ClosingLine> after_application;
  std::vector<ClosingLine> always;

  // Where the application goes once written; none keeps it in the file alone.
  std::optional<FormSubmit> submit;

  friend bool operator==(const Form&, const Form&) = default;

  // The menu's lines, 1 (the first role) to `MenuLines()` (leave).
  int MenuLines() const { return static_cast<int>(roles.size()) + 1; }
  const MenuWord& MenuLine(int line) const {
    return line <= static_cast<int>(roles.size()) ? roles[static_cast<std::size_t>(line - 1)].word
                                                  : leave;
  }
  // Role `role`, 1-based as its menu line.
  const FormRole& RoleAt(int role) const { return roles[static_cast<std::size_t>(role - 1)]; }
  // How many questions role `role` asks, the common ones included.
  std::size_t QuestionCount(int role) const {
    return common.size() + RoleAt(role).questions.size();
  }
  // The application file's lines before the role's part: the banner, an
  // empty line, a label and an answer line for each common question, an
  // empty line.
  int OpenLines() const { return static_cast<int>(banner.size() + 2 * common.size() + 2); }
};

// `text` (a closing line, a banner line) with every "{file}" replaced by
// `file_name`, the application file's whole name.
std::string FillInFileName(std::string_view text, std::string_view file_name);

// The group's own form: the show as it always was, played byte for byte.
const Form& BuiltinForm();

}  // namespace moonform
