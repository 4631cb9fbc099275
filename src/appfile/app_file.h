// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "form/answers.h"
#include "form/form.h"
#include "platform/file_system.h"

namespace moonform {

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
// Line `line` of the file as role `role` (1-based, as its menu line) writes
// it; the first `open_lines` (the banner and the common block,
// `Form::OpenLines`) are the same for every role.
CheckLocation LineCheck(int role, int line, int open_lines);
CheckLocation CloseCheck(int role);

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
  AppFile(platform::FileSystem& files, const Answers& answers, const Form& form)
      : files_(files), answers_(answers), form_(form) {}

  // Forms `AppName` from the first common question's answer, creates
  // `AppName` and the form's extension and writes the lines before the
  // role's part: the banner, an empty line, each common question's label and
  // answer, an empty line.
  void OpenAppFile();
  // Writes role `role`'s header (1-based, as its menu line), an empty line
  // and its label and answer lines.
  void WriteRoleSection(int role);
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
  int role_ = 1;
  int line_ = 0;  // lines written so far
};

}  // namespace moonform
