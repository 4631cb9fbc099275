// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/embedded_form.h"

#include <string_view>

#include "formfile/form_file.h"

namespace moonform::web {

namespace {

// A form file's text and its logo box's pixels, read with the form file
// reader. The logo comes as the box's pixels, which the reader's fitting
// keeps as they are (each entry its own gray, 0 transparent).
std::optional<Form> ReadWithLogo(std::string_view toml, const std::uint8_t* pixels) {
  formfile::Picture logo{kLogoWidth, kLogoHeight, {}};
  for (std::size_t i = 0; i < std::size_t{kLogoWidth} * kLogoHeight; ++i) {
    const std::uint8_t v = pixels[i];
    logo.rgba.insert(logo.rgba.end(), {v, v, v, static_cast<std::uint8_t>(v == 0 ? 0 : 255)});
  }
  formfile::FormResult read = formfile::ParseForm(
      toml, [&logo](const std::string&, std::string*) -> std::optional<formfile::Picture> {
        return logo;
      });
  return std::move(read.form);
}

}  // namespace

std::optional<Form> EmbeddedForm() {
  if (kEmbeddedFormTomlSize == 0) return std::nullopt;
  return ReadWithLogo(
      std::string_view(reinterpret_cast<const char*>(kEmbeddedFormToml), kEmbeddedFormTomlSize),
      kEmbeddedFormLogo);
}

std::optional<Form> ServedForm(std::string_view served) {
  const std::size_t nul = served.find('\0');
  if (nul == std::string_view::npos || nul > formfile::kMaxFormBytes ||
      served.size() - nul - 1 != std::size_t{kLogoWidth} * kLogoHeight) {
    return std::nullopt;
  }
  return ReadWithLogo(served.substr(0, nul),
                      reinterpret_cast<const std::uint8_t*>(served.data() + nul + 1));
}

}  // namespace moonform::web
