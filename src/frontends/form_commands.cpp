// SPDX-License-Identifier: GPL-2.0-or-later
#include "form_commands.h"

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <span>

#include "appfile/app_file.h"
#include "formfile/form_file.h"
#include "pc/cp437.h"
#include "png/png_reader.h"
#include "posix/atomic_file.h"
#include "quoting/shown.h"
#include "runner/exit_codes.h"

namespace moonform::frontends {
namespace {

// Both form commands read through here, so a caller that finds `result.form` empty has nothing
// left to print. Warnings are shown only beside a usable form; when the form is refused, the
// faults stand alone.
formfile::FormResult ReadReporting(const std::string& path) {
  formfile::FormResult result = formfile::LoadFormFile(path);
  std::cerr << formfile::ProblemLines(path, result.problems);
  if (result.form) {
    // The "warning: " mark goes on a copy, so the result handed back keeps its warnings as the
    // loader worded them.
    std::vector<formfile::FormProblem> warnings = result.warnings;
    for (formfile::FormProblem& w : warnings) w.what = "warning: " + w.what;
    std::cerr << formfile::ProblemLines(path, warnings);
  }
  return result;
}

// What `--check-form` says of a good form: its roles, its questions and the
// file name a sample handle gives.
std::string FormSummary(const Form& form) {
  constexpr std::string_view kSampleHandle = "Night Owl";
  // Each role asks the common questions, then its own: those are counted
  // once, these role by role.
  std::size_t own = 0;
  for (const FormRole& role : form.roles) own += role.questions.size();
  // Only exactly 1 takes the singular, so none reads "0 role questions". With 5 common questions
  // and two roles of 3 and 4 of their own, the line says "2 roles, 5 common and 7 role questions".
  const auto counted = [](std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  // `FormAppName` is given the handle filled with blanks to `kAnswerLength`, while the summary
  // quotes the bare constant, without the blanks.
  std::string handle(kSampleHandle);
  handle.resize(kAnswerLength, ' ');
  return "ok: " + counted(form.roles.size(), "role", "roles") + ", " +
         counted(form.common.size(), "common", "common") + " and " +
         counted(own, "role question", "role questions") + "; the handle \"" +
         std::string(kSampleHandle) + "\" is saved as " +
         pc::Cp437ToUtf8(FormAppName(handle) + form.extension) +
         (form.submit ? "; applications are sent to " + quoting::Shown(form.submit->url) : "");
}

// A view, not a copy: `text` must outlive the span. `PrintForm` passes a local string that stays
// in place until after the write.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::shared_ptr<const Form> LoadFormForShow(const std::string& path) {
  formfile::FormResult result = ReadReporting(path);
  if (!result.form) return nullptr;
  // The form is moved out of the local result and becomes const from here on, so its holders can
  // share it without one changing it under another.
  return std::make_shared<const Form>(std::move(*result.form));
}

int CheckForm(const std::string& path) {
  const formfile::FormResult result = ReadReporting(path);
  // Only a missing form fails the check; one that merely has warnings still gets its summary and
  // exit code 0.
  if (!result.form) return runner::kExitBadForm;
  std::cout << quoting::Shown(path) << ": " << FormSummary(*result.form) << '\n';
  return 0;
}

int PrintForm(const std::string& dir, const Form& form) {
  const std::filesystem::path folder(dir);
  const std::string toml_path = (folder / "form.toml").string();
  const std::string logo_path = (folder / "logo.png").string();
  const auto there_already = [](const std::string& path) {
    std::cerr << "moonform: " << quoting::Shown(path)
              << " is there already; give --print-form a new folder\n";
    return runner::kExitCantCreate;
  };
  std::error_code error, ignored;
  for (const std::string& path : {toml_path, logo_path}) {
    // `symlink_status` looks at the name itself and doesn't follow a link, so a link that points
    // nowhere also counts as there.
    if (std::filesystem::symlink_status(path, error).type() !=
        std::filesystem::file_type::not_found) {
      return there_already(path);
    }
  }
  // A folder that exists already is no error here; it is accepted as long as neither of the two
  // names is taken in it.
  std::filesystem::create_directories(folder, error);
  if (error) {
    std::cerr << "moonform: can't make the folder " << quoting::Shown(dir) << ": "
              << error.message() << '\n';
    return runner::kExitOutputFailed;
  }
  std::string reason;
  const std::vector<std::uint8_t> gray_alpha = formfile::LogoGrayAlpha(form.logo);
  const std::vector<std::uint8_t> png =
      png::EncodeGrayAlphaPng(gray_alpha.data(), kLogoWidth, kLogoHeight, &reason);
  // An empty result is the encoder's sign of failure. The logo is encoded before either file is
  // opened, so a failure here leaves no file begun.
  if (png.empty()) {
    std::cerr << "moonform: can't encode the logo: " << reason << '\n';
    return runner::kExitOutputFailed;
  }
  // Both files are written aside whole, then take their names only where
  // nothing stands (a file made since the check above is never replaced),
  // the logo first; when the form can't follow it, the logo goes again, so
  // the folder holds both files or neither.
  const std::string toml = formfile::FormToToml(form, "logo.png");
  posix::AtomicFile logo_file, toml_file;
  const auto failed = [](const std::string& path, int code) {
    std::cerr << "moonform: " << quoting::Shown(path) << ": " << posix::ReasonOf(code) << '\n';
    return runner::kExitOutputFailed;
  };
  // Each step gives 0 or an error code, and the first failure ends the command. Both files are
  // opened and written before either is committed, so a failed write of the second can't leave the
  // first under its final name.
  if (const int code = logo_file.Open(logo_path); code != 0) return failed(logo_path, code);
  if (const int code = logo_file.Write(png); code != 0) return failed(logo_path, code);
  if (const int code = toml_file.Open(toml_path); code != 0) return failed(toml_path, code);
  if (const int code = toml_file.Write(Bytes(toml)); code != 0) return failed(toml_path, code);
  if (const int code = logo_file.CommitAsNew(logo_path); code != 0) {
    // `EEXIST` means that the name was taken after the check at the top; it gets the same message
    // and exit code as if the check had found it.
    return code == EEXIST ? there_already(logo_path) : failed(logo_path, code);
  }
  if (const int code = toml_file.CommitAsNew(toml_path); code != 0) {
    // The logo at this path is the one just committed, since `CommitAsNew` succeeded only if
    // nothing stood there. A failed removal goes to `ignored`, so the code reported stays that of
    // the form file.
    std::filesystem::remove(logo_path, ignored);
    return code == EEXIST ? there_already(toml_path) : failed(toml_path, code);
  }
  std::cout << "moonform: the form is in " << toml_path << ", its logo in " << logo_path << '\n';
  return 0;
}

}  // namespace moonform::frontends
