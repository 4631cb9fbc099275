// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "form/form.h"

namespace moonform::formfile {

// Form files: a show's form as TOML, with its logo as a picture beside it.
//
//   format = 1
//   title = "..."                  optional
//   glyphs = "extended"            or "original" (the show's own sets)
//   [logo] picture = "logo.png"    optional; a PNG in the form's folder
//   [[common]] prompt, label, max  the questions every role asks first; the
//                                  first is the handle that names the file
//   [[role]] name, header          1 to 6 roles, in menu order, each with
//     [[role.question]] prompt, label, max
//   [leave] name                   the menu's last line
//   [file] banner, extension
//   [closing] after_application, always   lists of { text, colour }
//
// with the exact layout keys `start` and `x` (a prompt's start column and its
// glyphs' offsets), `row` and `x` (a menu line's row and its glyphs' columns).

inline constexpr int kFormat = 1;
// The values of `glyphs`: the show's own sets, or those with the glyphs a
// form's texts add.
inline constexpr std::string_view kOriginalGlyphs = "original";
inline constexpr std::string_view kExtendedGlyphs = "extended";
inline constexpr std::size_t kMaxFormBytes = 1 << 20;       // 1 MiB of TOML
inline constexpr std::size_t kMaxPictureBytes = 16u << 20;  // 16 MiB of PNG
inline constexpr std::size_t kMaxFileLine = 255;            // a label, a header, a banner line
inline constexpr std::size_t kMaxBannerLines = 60;
inline constexpr std::size_t kMaxClosingLines = 20;
inline constexpr std::size_t kMaxTitle = 80;

// What is wrong with a form: where (1-based; 0 where the parser doesn't
// know it) and what, with what to do about it.
struct FormProblem {
  int line = 0;
  int column = 0;
  std::string what;
};

// "FILE:LINE:COLUMN: WHAT" (the line and column left out where unknown; the
// file's name as messages show it, `quoting::Shown`).
std::string ProblemLine(std::string_view file, const FormProblem& problem);

// The lines of a form's problems, each ending in a line end: the first
// `kMaxProblemLines`, then "FILE: and N more faults", so that a form of
// thousands of faults says a screenful.
inline constexpr std::size_t kMaxProblemLines = 20;
std::string ProblemLines(std::string_view file, const std::vector<FormProblem>& problems);

// A decoded picture: 8-bit red, green, blue and alpha, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

// Reads the picture `path` names (as the form wrote it, relative to the
// form's folder and already checked not to leave it); none, with the reason,
// when it can't.
using PictureSource =
    std::function<std::optional<Picture>(const std::string& path, std::string* reason)>;

// A form read: the form, or every problem found (then no form at all).
struct FormResult {
  std::optional<Form> form;
  std::vector<FormProblem> problems;
  // What a good form holds that likely plays otherwise than its author
  // meant (glyphs an explicit x list draws over each other or apart).
  std::vector<FormProblem> warnings;
};

// Reads a form from its TOML text.
FormResult ParseForm(std::string_view toml_text, const PictureSource& pictures);

// The logo box's pixels from any picture: fitted keeping its aspect and
// centred over the menu (the screen's middle column), each pixel the gray
// entry of its luminance times its alpha (as on black), background (0) where
// that is darker than the gray ramp's first entry, 32. A picture of exactly
// 144 x 47 fills the box pixel for pixel.
Form::Logo FitLogo(const Picture& picture);
// The logo's pixels as a gray picture with alpha for `EncodeGrayAlphaPng`:
// each entry as its gray value, the background transparent black.
std::vector<std::uint8_t> LogoGrayAlpha(const Form::Logo& logo);

// The form as a form file whose logo is `logo_name`, with every layout key
// written out, so that it reads back as the same form.
std::string FormToToml(const Form& form, std::string_view logo_name);
// The form's [submit] table as a form file writes it (`url` and `note`), or
// "" when it names no board: what a page built with the form sends to,
// which `FormToToml` leaves out of a form to hand on.
std::string SubmitToToml(const Form& form);

// Native builds: reads the form file `path` (at most `kMaxFormBytes`) and its
// logo (a PNG of at most `kMaxPictureBytes` in the form's folder).
FormResult LoadFormFile(const std::string& path);

}  // namespace moonform::formfile
