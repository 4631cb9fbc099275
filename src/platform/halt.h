#pragma once

#include <exception>
#include <string>
#include <utility>

namespace moonform::platform {

// Ends a run early, at once, from anywhere inside the engine or a front-end's
// frame wait: a failed file operation, a closed window, an exhausted key
// script. The front-end that started the show catches it, restores its
// terminal, prints `message` (if any) on standard error and exits with
// `exit_code`.
class ShowHalted : public std::exception {
 public:
  ShowHalted(int exit_code, std::string message)
      : exit_code_(exit_code), message_(std::move(message)) {}

  int exit_code() const { return exit_code_; }
  const std::string& message() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  int exit_code_;
  std::string message_;
};

}  // namespace moonform::platform
