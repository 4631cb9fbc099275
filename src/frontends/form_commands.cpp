// SPDX-License-Identifier: GPL-2.0-or-later
#include "form_commands.h"

#include <filesystem>
#include <iostream>
#include <span>

#include "formfile/form_file.h"
#include "png/png_reader.h"
#include "posix/atomic_file.h"
#include "runner/exit_codes.h"

namespace moonform::frontends {
namespace {

// Loads form files, reports their faults, and exports a form as TOML with its logo.
// LoadFormForShow and CheckForm share ReadReporting, which prints the problems first and leaves
// the caller to judge the outcome by whether `form` is set, not by whether problems were found.
// PrintForm takes a form already in memory and works in a fixed order: refuse existing targets,
// make the folder, encode the logo, write both files.
formfile::FormResult ReadReporting(const std::string& path) {
  formfile::FormResult result = formfile::LoadFormFile(path);
  for (const formfile::FormProblem& problem : result.problems)
    std::cerr << formfile::ProblemLine(path, problem) << '\n';
  return result;
}

// The span borrows the text's storage and copies nothing, so the string must outlive its use; a
// temporary passed in a call lasts until that full expression ends.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::shared_ptr<const Form> LoadFormForShow(const std::string& path) {
  formfile::FormResult result = ReadReporting(path);
  if (!result.form) return nullptr;
  return std::make_shared<const Form>(std::move(*result.form));
}

int CheckForm(const std::string& path) {
  const formfile::FormResult result = ReadReporting(path);
  if (!result.form) return runner::kExitBadForm;
  std::cout << path << ": " << formfile::FormSummary(*result.form) << '\n';
  return 0;
}

int PrintForm(const std::string& dir, const Form& form) {
  const std::filesystem::path folder(dir);
  const std::string toml_path = (folder / "form.toml").string();
  const std::string logo_path = (folder / "logo.png").string();
  std::error_code error;
  // Both names are looked up before anything is made, so a refusal leaves the folder untouched.
  // symlink_status doesn't follow links, so even a link that leads nowhere counts as there.
  for (const std::string& path : {toml_path, logo_path}) {
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
      std::cerr << "moonform: " << path << " is there already; give --print-form a new folder\n";
      return runner::kExitCantCreate;
    }
  }
  // A folder that exists already is no error here.
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "moonform: can't make the folder " << dir << ": " << error.message() << '\n';
    return runner::kExitOutputFailed;
  }
  std::string reason;
  const std::vector<std::uint8_t> gray_alpha = formfile::LogoGrayAlpha(form.logo);
  const std::vector<std::uint8_t> png =
      png::EncodeGrayAlphaPng(gray_alpha.data(), kLogoWidth, kLogoHeight, &reason);
  if (png.empty()) {
    std::cerr << "moonform: can't encode the logo: " << reason << '\n';
    return runner::kExitOutputFailed;
  }
  std::string line;
  // The logo goes first, and a failure skips the second write, so form.toml is never written
  // without the logo it names.
  if (!posix::WriteFileWhole(logo_path, png, &line) ||
      !posix::WriteFileWhole(toml_path, Bytes(formfile::FormToToml(form, "logo.png")), &line)) {
    std::cerr << "moonform: " << line << '\n';
    return runner::kExitOutputFailed;
  }
  std::cout << "moonform: the form is in " << toml_path << ", its logo in " << logo_path << '\n';
  return 0;
}

}  // namespace moonform::frontends
