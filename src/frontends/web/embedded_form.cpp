// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/embedded_form.h"

#include <string_view>

#include "formfile/form_file.h"

namespace moonform::web {

std::optional<Form> EmbeddedForm() {
  if (kEmbeddedFormTomlSize == 0) return std::nullopt;
  // The logo comes as the box's pixels, which the reader's fitting keeps as
  // they are (each entry its own gray, 0 transparent).
  formfile::Picture logo{kLogoWidth, kLogoHeight, {}};
  for (std::uint8_t v : kEmbeddedFormLogo)
    logo.rgba.insert(logo.rgba.end(), {v, v, v, static_cast<std::uint8_t>(v == 0 ? 0 : 255)});
  formfile::FormResult read = formfile::ParseForm(
      std::string_view(reinterpret_cast<const char*>(kEmbeddedFormToml), kEmbeddedFormTomlSize),
      [&logo](const std::string&, std::string*) -> std::optional<formfile::Picture> {
        return logo;
      });
  return std::move(read.form);
}

}  // namespace moonform::web
