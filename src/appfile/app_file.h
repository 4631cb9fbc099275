// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "form/form.h"
#include "platform/file_system.h"
#include "questionnaire/answers.h"

namespace moonform {

// The file's text is code page 437. The tables below are written as UTF-8
// source text for reading's sake; `ToFileText` turns them into the file's
// bytes. It knows ASCII and the box, block and Greek characters the file uses
// (the codes C9 BB C8 BC CD C4 E2 BA B3 FA D5 B8 D4 BE DB DF DC FE E4 EF 92).
// The number of file characters in `utf8`, or -1 if it holds a character the
// file doesn't use. Usable in constant expressions, so the tables' widths are
// checked when the program is built.
constexpr int FileTextLength(std::string_view utf8);
// The code-page-437 bytes of `utf8`; every character must be one the file uses.
std::string ToFileText(std::string_view utf8);

// `AppName`: the file's base name, from the first 8 characters of the handle
// (answer slot 1, always 40 characters, so the name always has 8). Blanks,
// slash, backslash, colon and the control characters 0..31 become
// underscores, so the name stays a plain name in the current directory; so
// do the signs a DOS name can't hold (* ? " < > |) and the tilde, which a
// browser would change in the page's download, and a full stop or a no-break
// space in the first place, so the name is never a hidden file's and is the
// same in the page; everything else, letters in their typed case, is kept.
// Bytes are code page 437.
std::string FormAppName(std::string_view handle);

// An answer as the file carries it: every control character (0..31) and DEL
// (127) as an underscore, as the name's rule has it, so that reading the file
// on a terminal or a board that shows ANSI never acts on what an applicant
// typed (a title, a cleared screen); everything else as stored, the length
// unchanged. The screen shows the answer as typed.
std::string AnswerInFile(std::string_view answer);

// Where a failed I/O check reports the failure: a segment and an offset, as
// the run-time error report prints them. Each check (the create, every line
// the file writes, the close) has its own place, fixed in the program, so a
// report tells which operation failed and is the same in every run.
struct CheckLocation {
  std::uint16_t segment;
  std::uint16_t offset;
  friend bool operator==(const CheckLocation&, const CheckLocation&) = default;
};
CheckLocation CreateCheck();
// Line `line` of the file as the role writes it; the first `open_lines` (the
// banner and the common block, 17 in the built-in form) are the same for
// every role.
CheckLocation LineCheck(Role role, int line, int open_lines = 17);
CheckLocation CloseCheck(Role role);

// "Runtime error NNN at SSSS:OOOO.": the error number in three decimal
// digits, the location in upper-case hexadecimal, no line end.
std::string RuntimeErrorReport(int error, CheckLocation where);

// The application file: created, written line by line with CR LF and closed in
// one go after the last answer, from the show's answer table. Every operation
// is checked at once; a failure throws `platform::ShowHalted` with the error
// number as exit code and `RuntimeErrorReport` as message, and the run ends
// there (the file system has then abandoned the unfinished file).
//
// The questionnaire calls `OpenAppFile`, `WriteRoleSection` and
// `CloseAppFile`, in that order, once per run. The file system, the answer
// table and the form belong to the show and outlive this object.
class AppFile {
 public:
  AppFile(platform::FileSystem& files, const Answers& answers, const Form& form = BuiltinForm())
      : files_(files), answers_(answers), form_(form) {}

  // Forms `AppName`, creates `AppName` and the form's extension (.APP) and
  // writes the lines before the role's part: the banner, an empty line, each
  // common question's label and answer (the handle and the affiliations), an
  // empty line.
  void OpenAppFile();
  // Writes the role's header, an empty line and its label and answer lines.
  void WriteRoleSection(Role role);
  // Closes the file; only then does it stand under its name.
  void CloseAppFile();

  // The file's base name, 8 code-page-437 characters once `OpenAppFile` has
  // run (empty before). Kept to the end of the run for the closing screen.
  std::string AppName;

 private:
  void WriteLine(std::string_view bytes);
  void Check(int error, CheckLocation where);

  platform::FileSystem& files_;
  const Answers& answers_;
  const Form& form_;
  Role role_ = Role::kCoder;
  int line_ = 0;  // lines written so far
};

// ---------------------------------------------------------------------------

namespace app_file_detail {

struct FileChar {
  char32_t unicode;
  std::uint8_t code;
};

// The characters beyond ASCII that the file uses, with their code-page-437
// codes.
inline constexpr FileChar kFileChars[] = {
    {U'╔', 0xC9}, {U'╗', 0xBB}, {U'╚', 0xC8}, {U'╝', 0xBC}, {U'═', 0xCD}, {U'─', 0xC4},
    {U'Γ', 0xE2}, {U'║', 0xBA}, {U'│', 0xB3}, {U'·', 0xFA}, {U'╒', 0xD5}, {U'╕', 0xB8},
    {U'╘', 0xD4}, {U'╛', 0xBE}, {U'█', 0xDB}, {U'▀', 0xDF}, {U'▄', 0xDC}, {U'■', 0xFE},
    {U'Σ', 0xE4}, {U'∩', 0xEF}, {U'Æ', 0x92},
};

// Decodes the UTF-8 character at `pos`, moves `pos` past it and returns its
// file code, or -1 for malformed text or a character the file doesn't use.
constexpr int NextFileChar(std::string_view s, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    c = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    c = lead & 0x1F;
    extra = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    c = lead & 0x0F;
    extra = 2;
  } else {
    ++pos;
    return -1;
  }
  ++pos;
  for (int i = 0; i < extra; ++i, ++pos) {
    if (pos >= s.size()) return -1;
    const auto cont = static_cast<unsigned char>(s[pos]);
    if ((cont & 0xC0) != 0x80) return -1;
    c = (c << 6) | (cont & 0x3F);
  }
  if (c < 0x80) return static_cast<int>(c);
  for (const FileChar& f : kFileChars)
    if (f.unicode == c) return f.code;
  return -1;
}

}  // namespace app_file_detail

constexpr int FileTextLength(std::string_view utf8) {
  int n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n)
    if (app_file_detail::NextFileChar(utf8, pos) < 0) return -1;
  return n;
}

}  // namespace moonform
