// SPDX-License-Identifier: GPL-2.0-or-later
#include "form_harness.h"

#include <string_view>

#include "form/layout.h"
#include "formfile/form_file.h"
#include "gfx/font.h"
#include "gfx/spacing.h"
#include "png/png_reader.h"

namespace moonform::fuzz {
namespace {

// `x` holds one column for each character that isn't a blank, so "A B" needs two entries, not
// three. InkOfText is called on a text only after this has passed.
std::string CheckText(const std::string& text, const std::vector<std::int16_t>& x, GlyphSets sets) {
  std::size_t glyphs = 0;
  for (char c : text) {
    if (c == ' ') continue;
    ++glyphs;
    // The cast keeps bytes from 128 up from turning negative where char is signed.
    if (SmallGlyph(static_cast<std::uint8_t>(c), sets) == nullptr) return "an undrawable glyph";
  }
  return glyphs == x.size() ? "" : "glyphs and columns differ";
}

std::string CheckForm(const Form& form) {
  if (form.roles.empty() || form.roles.size() > Form::kMaxRoles) return "a wrong number of roles";
  if (form.common.empty()) return "no handle question";
  // Stops before the last menu line, which has no questions counted here; the loop below checks
  // the place of every line, the last included.
  for (int role = 1; role < form.MenuLines(); ++role) {
    if (form.QuestionCount(role) > Form::kMaxQuestions) return "too many questions";
  }
  // Far above the screen, so that the first line has no pitch to keep; starting from 0 would
  // refuse a first line closer to the top than kMenuPitch.
  int before = -1000;
  for (int line = 1; line <= form.MenuLines(); ++line) {
    const MenuWord& word = form.MenuLine(line);
    if (std::string why = CheckText(word.text, word.x, form.glyphs); !why.empty()) return why;
    const TextInk ink = InkOfText(word.text, word.x, form.glyphs);
    if (ink.left < kMenuLeft || ink.right > kMenuRight) return "a menu word beyond the arrows";
    // A line takes the rows from y - 1 to y + 8: at y = 100, 99 mustn't lie above kMenuTop nor 108
    // below kMenuBottom. The pitch is measured from the line before, so the lines must also come
    // in order down the screen.
    if (word.y - 1 < kMenuTop || word.y + 8 > kMenuBottom || word.y - before < kMenuPitch)
      return "a menu line out of place";
    before = word.y;
  }
  // The return type is spelled out because the body returns both literals and a std::string, from
  // which a lambda can't deduce one type.
  const auto check_questions = [&](const std::vector<FormQuestion>& questions) -> std::string {
    for (const FormQuestion& q : questions) {
      if (q.max_length < 1 || q.max_length > kAnswerLength) return "a wrong answer length";
      if (std::string why = CheckText(q.prompt.text, q.prompt.offsets, form.glyphs); !why.empty())
        return why;
      const TextInk ink = InkOfText(q.prompt.text, q.prompt.offsets, form.glyphs);
      // Prompt offsets count from start_x, unlike the menu's columns, which are compared as they
      // are. The left edge also leaves room for the further passes: with 3 passes, start_x 50 and
      // ink from 0, the leftmost column is 48.
      if (q.prompt.start_x - (kPromptPasses - 1) + ink.left < kPromptLeft ||
          q.prompt.start_x + ink.right > kPromptRight)
        return "a prompt beyond the band";
      if (q.label.size() > formfile::kMaxFileLine) return "a label too long";
    }
    return "";
  };
  if (std::string why = check_questions(form.common); !why.empty()) return why;
  for (const FormRole& role : form.roles)
    if (std::string why = check_questions(role.questions); !why.empty()) return why;
  if (form.banner.size() > formfile::kMaxBannerLines) return "too many banner lines";
  return "";
}

}  // namespace

// Scans bytes rather than decoded characters and returns "" or a phrase naming the first control
// found. It doesn't check that the line is valid UTF-8.
std::string TerminalSafe(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    // Gives 0 past the end, which lies in none of the ranges below, so a sequence cut short
    // matches nothing and nothing is read beyond the line.
    const auto next = [&](std::size_t k) {
      return i + k < line.size() ? static_cast<unsigned char>(line[i + k]) : 0;
    };
    if (b < 32 || b == 127) return "a control character in a fault";
    // U+0080 to U+009F in UTF-8: C2 9B is refused, while C2 A0, the no-break space, passes.
    if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) return "a C1 control in a fault";
    // U+202A to U+202E and U+2066 to U+2069, which can reorder the text shown: E2 80 AE is
    // refused, the dash E2 80 94 passes.
    if (b == 0xE2 && ((next(1) == 0x80 && next(2) >= 0xAA && next(2) <= 0xAE) ||
                      (next(1) == 0x81 && next(2) >= 0xA6 && next(2) <= 0xA9))) {
      return "a bidirectional control in a fault";
    }
  }
  return "";
}

std::string CheckFormInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // Only the first NUL divides the input; later ones belong to the PNG. Without one, substr takes
  // everything as text and the PNG is empty.
  const std::size_t nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view png =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
  // Ignores the name asked for, so any picture the text mentions is decoded from the same bytes
  // and no file is opened.
  const formfile::PictureSource pictures =
      [png](const std::string&, std::string* reason) -> std::optional<formfile::Picture> {
    std::optional<png::RgbaPicture> picture =
        png::DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, reason);
    if (!picture) return std::nullopt;
    return formfile::Picture{picture->width, picture->height, std::move(picture->rgba)};
  };
  const formfile::FormResult result = formfile::ParseForm(text, pictures);
  if (result.form && !result.problems.empty()) return "a form with faults";
  if (!result.form && result.problems.empty()) return "no form and no fault";
  for (const formfile::FormProblem& problem : result.problems) {
    if (problem.what.empty() || problem.what.size() > 1000) return "a fault's line is unbounded";
    if (std::string why = TerminalSafe(problem.what); !why.empty()) return why;
  }
  // A refused input is a good outcome once its faults have passed; only an accepted form goes on
  // to the layout and round-trip checks.
  if (!result.form) return "";
  if (std::string why = CheckForm(*result.form); !why.empty()) return why;

  // Written back and read again (the logo as the picture it is): the same.
  const Form& form = *result.form;
  const std::vector<std::uint8_t> gray_alpha = formfile::LogoGrayAlpha(form.logo);
  formfile::Picture logo{kLogoWidth, kLogoHeight, {}};
  // Each pair of gray and alpha becomes four bytes, the gray repeated for red, green and blue:
  // (200, 255) gives (200, 200, 200, 255).
  for (std::size_t i = 0; i < gray_alpha.size(); i += 2)
    logo.rgba.insert(logo.rgba.end(),
                     {gray_alpha[i], gray_alpha[i], gray_alpha[i], gray_alpha[i + 1]});
  const formfile::FormResult again = formfile::ParseForm(
      formfile::FormToToml(form, "logo.png"),
      [&logo](const std::string&, std::string*) -> std::optional<formfile::Picture> {
        return logo;
      });
  if (!again.form) {
    return "the form written back doesn't read: " +
           (again.problems.empty() ? std::string() : again.problems.front().what);
  }
  // A form without [logo] has an empty box, which reads back the same; the
  // board a form sends to is never written back.
  Form unsent = form;
  // Dropped from a copy, so that the comparison below covers all the rest of the form and a board
  // is reported on its own.
  unsent.submit.reset();
  if (again.form->submit) return "a form written back names a board";
  if (!(*again.form == unsent)) return "the form written back reads as another form";
  return "";
}

}  // namespace moonform::fuzz
