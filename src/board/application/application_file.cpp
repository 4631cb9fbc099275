// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/application/application_file.h"

#include "board/accounts/secrets.h"

namespace moonform::board {

ApplicationReading ReadApplication(const Form&, std::string_view) {
  return {std::nullopt, ApplicationFault{1, "not read yet"}};
}

FormIdentity IdentifyForm(const Form& form, std::string_view form_file_bytes) {
  return {form.title, accounts::Sha256Hex(form_file_bytes)};
}

}  // namespace moonform::board
