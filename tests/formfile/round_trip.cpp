// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/round_trip.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "formfile/form_file.h"
#include "support/run_program.h"

namespace moonform {

// Prints the built-in form with the real program, loads that file and keeps the result in a static
// for later calls. Without a form there is nothing to return a reference to, so failure aborts the
// test binary.
const Form& GoldenForm() {
  static const Form form = [] {
    const testing::TempDir dir;
    const auto printed = testing::RunMoonform({"--print-form", dir / "mine"});
    if (printed.exit_code != 0) {
      ADD_FAILURE() << "--print-form: " << printed.err;
      std::abort();
    }
    formfile::FormResult read = formfile::LoadFormFile(dir / "mine/form.toml");
    for (const auto& problem : read.problems) ADD_FAILURE() << problem.what;
    if (!read.form) std::abort();
    return *read.form;
  }();
  return form;
}

}  // namespace moonform
