// SPDX-License-Identifier: GPL-2.0-or-later
// A form's logo: any picture fitted into the logo box, and the box's pixels
// back as a picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formfile/form_file.h"
#include "pc/dac.h"

namespace moonform::formfile {

Form::Logo FitLogo(const Picture& picture) {
  Form::Logo logo{};
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0) return logo;
  const auto width = static_cast<std::size_t>(w);
  if (picture.rgba.size() < width * static_cast<std::size_t>(h) * 4) return logo;
  // The largest size of the same aspect that fits, at least one pixel.
  int fw = kLogoWidth;
  int fh = static_cast<int>((static_cast<std::int64_t>(h) * kLogoWidth + w / 2) / w);
  if (fh > kLogoHeight) {
    fh = kLogoHeight;
    fw = static_cast<int>((static_cast<std::int64_t>(w) * kLogoHeight + h / 2) / h);
  }
  fw = std::clamp(fw, 1, kLogoWidth);
  fh = std::clamp(fh, 1, kLogoHeight);
  const int left = (kLogoWidth - fw) / 2;
  const int top = (kLogoHeight - fh) / 2;
  for (int dy = 0; dy < fh; ++dy) {
    // The source rows and columns this pixel covers (at least one).
    const int y0 = static_cast<int>(static_cast<std::int64_t>(dy) * h / fh);
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(dy + 1) * h / fh));
    for (int dx = 0; dx < fw; ++dx) {
      const int x0 = static_cast<int>(static_cast<std::int64_t>(dx) * w / fw);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(dx + 1) * w / fw));
      std::uint64_t alpha = 0;
      std::uint64_t luma = 0;  // luminance times alpha, in thousandths
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* p =
              &picture
                   .rgba[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
          alpha += p[3];
          luma += static_cast<std::uint64_t>(299 * p[0] + 587 * p[1] + 114 * p[2]) * p[3];
        }
      }
      const std::uint64_t count =
          static_cast<std::uint64_t>(y1 - y0) * static_cast<std::uint64_t>(x1 - x0);
      std::uint8_t index = 0;
      // Mostly transparent is background; so is black.
      if (alpha * 2 >= count * 255 && alpha > 0) {
        const std::uint64_t level = (luma + alpha * 500) / (alpha * 1000);
        if (level > 0) {
          // On the show's gray ramp, whose darkest entry is 32.
          index = static_cast<std::uint8_t>(
              std::clamp<std::uint64_t>(level, std::uint64_t{pc::kGrayRampFirst}, 255));
        }
      }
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
