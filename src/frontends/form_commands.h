// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "form/form.h"

namespace moonform::frontends {

// The form file `path` read for a show, or none after its faults were
// printed on standard error, one "FILE:LINE:COLUMN: what" line each.
std::shared_ptr<const Form> LoadFormForShow(const std::string& path);

// --check-form: the faults, or one summary line on standard output; the exit
// code (0, or 65 for a bad form).
int CheckForm(const std::string& path);

// --print-form: writes `form` into the folder `dir` (made when missing) as
// dir/form.toml and its logo as dir/logo.png, each written whole, replacing
// neither file when there; the exit code (0, 73 when a file is there, 74 when
// one can't be written).
int PrintForm(const std::string& dir, const Form& form);

}  // namespace moonform::frontends
