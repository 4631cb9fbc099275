// SPDX-License-Identifier: GPL-2.0-or-later
// A form's logo: any picture fitted into the logo box, and the box's pixels
// back as a picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formfile/form_file.h"
#include "pc/dac.h"
#include "platform/display.h"

namespace moonform::formfile {

Form::Logo FitLogo(const Picture& picture) {
  Form::Logo logo{};
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0) return logo;
  const auto width = static_cast<std::size_t>(w);
  if (picture.rgba.size() < width * static_cast<std::size_t>(h) * 4) return logo;
  // A picture of the box's own size is the box, pixel for pixel (the one
  // --print-form writes). Any other is fitted, keeping its aspect, into the
  // widest part of the box whose middle is the screen's, over the menu's
  // words: the box itself rests right of it.
  const bool exact = w == kLogoWidth && h == kLogoHeight;
  constexpr int kMiddle = platform::kScreenWidth / 2 - kLogoLeft;  // in the box
  const int span = exact ? kLogoWidth : 2 * std::min(kMiddle, kLogoWidth - kMiddle);
  int fw = span;
  int fh = static_cast<int>((static_cast<std::int64_t>(h) * span + w / 2) / w);
  if (fh > kLogoHeight) {
    fh = kLogoHeight;
    fw = static_cast<int>((static_cast<std::int64_t>(w) * kLogoHeight + h / 2) / h);
  }
  fw = std::clamp(fw, 1, span);
  fh = std::clamp(fh, 1, kLogoHeight);
  const int left = exact ? 0 : kMiddle - fw / 2;
  const int top = (kLogoHeight - fh) / 2;
  for (int dy = 0; dy < fh; ++dy) {
    // The source rows and columns this pixel covers (at least one).
    const int y0 = static_cast<int>(static_cast<std::int64_t>(dy) * h / fh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(dy + 1) * h / fh));
    for (int dx = 0; dx < fw; ++dx) {
      const int x0 = static_cast<int>(static_cast<std::int64_t>(dx) * w / fw);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(dx + 1) * w / fw));
      std::uint64_t luma = 0;  // luminance times alpha, in thousandths
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* p =
              &picture
                   .rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
          luma += static_cast<std::uint64_t>(299 * p[0] + 587 * p[1] + 114 * p[2]) * p[3];
        }
      }
      const std::uint64_t count =
          static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      // The pixels blended onto the black of the sky, as an image viewer
      // shows them on black: anti-aliased edges and half-transparent parts
      // are darker. Where that is darker than the gray ramp's first entry,
      // the stars show through.
      const std::uint64_t level = (luma + count * 127500) / (count * 255000);
      const std::uint8_t index =
          level >= pc::kGrayRampFirst
              ? static_cast<std::uint8_t>(std::min<std::uint64_t>(level, 255))
              : 0;
      logo[static_cast<std::size_t>((top + dy) * kLogoWidth + left + dx)] = index;
    }
  }
  return logo;
}

std::vector<std::uint8_t> LogoGrayAlpha(const Form::Logo& logo) {
  std::vector<std::uint8_t> out;
  out.reserve(logo.size() * 2);
  for (std::uint8_t v : logo) {
    out.push_back(v);
    out.push_back(v == 0 ? 0 : 255);
  }
  return out;
}

}  // namespace moonform::formfile
