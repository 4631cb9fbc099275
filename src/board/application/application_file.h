// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form.h"

namespace moonform::board {

// The largest application file worth reading: the longest a form can make
// (60 banner lines and 20 questions, every line at its bound) is far below.
inline constexpr std::size_t kMaxApplicationBytes = 64 * 1024;

// One answer of an application: the question's label and what the applicant
// typed, both as UTF-8 (the file's code page 437 turned into the characters a
// PC shows), the answer without the blanks the file pads it with.
struct ApplicationAnswer {
  std::string label;
  std::string answer;
  friend bool operator==(const ApplicationAnswer&, const ApplicationAnswer&) = default;
};

// An application file read against the form it was written for.
struct ApplicationContent {
  // The first common answer, the one that names the file (UTF-8, blanks
  // trimmed).
  std::string handle;
  int role = 0;             // the role's menu line, 1-based
  std::string role_header;  // the role's header line, UTF-8
  // The common answers, then the role's, in the file's order.
  std::vector<ApplicationAnswer> answers;
  friend bool operator==(const ApplicationContent&, const ApplicationContent&) = default;
};

// Why a file is not an application of the form: the line (1-based; the line
// after the last for a file that ends early, 0 for the file as a whole) and
// what the form expects there, as a sentence an applicant can act on (UTF-8;
// a label or header of the form is quoted in it as the form has it).
struct ApplicationFault {
  int line = 0;
  std::string expected;
  friend bool operator==(const ApplicationFault&, const ApplicationFault&) = default;
};

struct ApplicationReading {
  std::optional<ApplicationContent> content;  // set when the file is one
  std::optional<ApplicationFault> fault;      // set when it isn't
};

// Reads `bytes` as the show writes an application of `form`: the banner, an
// empty line, each common question's label and answer line, an empty line,
// exactly one role's header, an empty line and that role's labels and answer
// lines, every line ended by CR LF and nothing after the last. An answer
// line holds at most 40 characters (the show pads it with blanks to 40);
// no line carries a control byte (0..31, 127) but its CR LF. The first
// difference from the form is the fault.
ApplicationReading ReadApplication(const Form& form, std::string_view bytes);

// The form as the board stores it beside each application, so that an
// application outlives later edits of the form: its title and the SHA-256 of
// the form file's bytes as the board read them, in lower-case hexadecimal.
struct FormIdentity {
  std::string title;
  std::string digest;
  friend bool operator==(const FormIdentity&, const FormIdentity&) = default;
};
FormIdentity IdentifyForm(const Form& form, std::string_view form_file_bytes);

}  // namespace moonform::board
