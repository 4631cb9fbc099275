// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace moonform::platform {

// Ends a run early, at once, from anywhere inside the engine or a front-end's
// frame wait. The run sequence that started the show catches it, lets the
// front-end tear down its graphics, finishes the text output, reports the halt
// as its kind says and exits with `exit_code`.
class ShowHalted : public std::exception {
 public:
  enum class Kind {
    // The show's own report of a failed file operation ("Runtime error NNN
    // at SSSS:OOOO."), printed as the PC's run-time printed it, with CR LF.
    kRuntimeError,
    // A front-end's message: one line of its own words, no line end.
    kFrontEnd,
    // The user ended the run (a closed window): nothing to report.
    kClosed,
  };

  ShowHalted(Kind kind, int exit_code, std::string message)
      : kind_(kind), exit_code_(exit_code), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  int exit_code() const { return exit_code_; }
  // The report without a line end; empty for `kClosed`.
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  Kind kind_;
  int exit_code_;
  std::string message_;
};

}  // namespace moonform::platform
