// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "form/form.h"

namespace moonform::web {

// The form `make web FORM=...` built into the page (tools/form_embed): a form
// file and its logo's pixels; an empty text for the built-in form.
extern const unsigned char kEmbeddedFormToml[];
extern const std::size_t kEmbeddedFormTomlSize;
extern const std::uint8_t kEmbeddedFormLogo[kLogoWidth * kLogoHeight];

// The built-in page's form read with the form file reader, or none for the
// built-in form (and for faults, which the build has already ruled out).
std::optional<Form> EmbeddedForm();

// The form of the board that served the page, as its GET /form gives it: the
// form file's text, a NUL byte, then the logo box's pixels row by row; none
// when it isn't one (the reader's faults included).
std::optional<Form> ServedForm(std::string_view served);

}  // namespace moonform::web
