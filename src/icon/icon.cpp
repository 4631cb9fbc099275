// SPDX-License-Identifier: GPL-2.0-or-later
#include "icon/icon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "pc/dac.h"

namespace moonform::icon {
namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied), 0..1
};

// A palette index's colour as the show sets it, on its gray ramp.
double GrayOf(std::uint8_t index) {
  return pc::Expand6To8(pc::GrayRampLevel(index)) / 255.0;
}

// `top` over `bottom`.
Rgba Over(const Rgba& top, const Rgba& bottom) {
  const double a = top.a + bottom.a * (1 - top.a);
  if (a <= 0) return {};
  auto mix = [&](double t, double u) { return (t * top.a + u * bottom.a * (1 - top.a)) / a; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

// How much of the icon pixel (x, y) lies inside the rounded square that
// fills the icon, sampled 4 x 4 times.
double SquareCoverage(int x, int y, int size) {
  const double radius = size / 8.0;
  int inside = 0;
  for (int sy = 0; sy < 4; ++sy) {
    for (int sx = 0; sx < 4; ++sx) {
      const double px = x + (sx + 0.5) / 4;
      const double py = y + (sy + 0.5) / 4;
      const double cx = std::clamp(px, radius, size - radius);
      const double cy = std::clamp(py, radius, size - radius);
      if ((px - cx) * (px - cx) + (py - cy) * (py - cy) <= radius * radius) ++inside;
    }
  }
  return inside / 16.0;
}

// The logo resampled by area into the icon rectangle of `width` x `height`
// pixels: the colour and opacity of its pixel (x, y).
Rgba LogoPixel(const Artwork& logo, double width, double height, int x, int y) {
  const double sx = logo.width / width;
  const double sy = logo.height / height;
  const double x0 = x * sx, x1 = (x + 1) * sx;
  const double y0 = y * sy, y1 = (y + 1) * sy;
  double covered = 0, gray = 0, total = 0;
  const long y_end = std::min<long>(logo.height, static_cast<long>(std::ceil(y1)));
  const long x_end = std::min<long>(logo.width, static_cast<long>(std::ceil(x1)));
  for (long v = static_cast<long>(y0); v < y_end; ++v) {
    const auto fv = static_cast<double>(v);
    const double wy = std::min(fv + 1, y1) - std::max(fv, y0);
    for (long u = static_cast<long>(x0); u < x_end; ++u) {
      const auto fu = static_cast<double>(u);
      const double w = wy * (std::min(fu + 1, x1) - std::max(fu, x0));
      if (w <= 0) continue;
      total += w;
      const std::uint8_t index = logo.pixels[static_cast<std::size_t>(v * logo.width + u)];
      if (index == 0) continue;
      covered += w;
      gray += w * GrayOf(index);
    }
  }
  if (total <= 0 || covered <= 0) return {};
  const double g = gray / covered;
  return {g, g, g, covered / total};
}

// The stars: a fixed scatter drawn with the show's own generator (a 32-bit
// linear congruential generator, multiplier 134775813), each a soft dot of
// about 1/90 of the icon, in the pale grays of the show's near stars. Small
// icons take fewer of the same stars, so the logo stays the thing one sees.
std::vector<Rgba> Stars(int size) {
  std::vector<Rgba> sky(static_cast<std::size_t>(size * size));
  std::uint32_t state = 1994;
  auto next = [&state](std::uint32_t n) {
    state = state * 134775813u + 1u;
    return static_cast<std::uint32_t>((static_cast<std::uint64_t>(state) * n) >> 32);
  };
  const int stars = std::clamp(size / 3, 10, 40);
  const double radius = std::max(0.6, size / 180.0);
  for (int n = 0; n < stars; ++n) {
    const double cx = (next(1000) + 0.5) / 1000.0 * size;
    const double cy = (next(1000) + 0.5) / 1000.0 * size;
    const double bright = 0.45 + next(56) / 100.0;
    for (int y = std::max(0, static_cast<int>(cy - 2 * radius));
         y < std::min(size, static_cast<int>(cy + 2 * radius) + 1); ++y) {
      for (int x = std::max(0, static_cast<int>(cx - 2 * radius));
           x < std::min(size, static_cast<int>(cx + 2 * radius) + 1); ++x) {
        const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
        const double a = std::clamp(radius + 0.5 - d, 0.0, 1.0);
        Rgba& p = sky[static_cast<std::size_t>(y * size + x)];
        p = Over({bright, bright, bright, a}, p);
      }
    }
  }
  return sky;
}

}  // namespace

std::vector<std::uint8_t> Compose(const Artwork& logo, int size) {
  if (logo.width <= 0 || logo.height <= 0 ||
      logo.pixels.size() <
          static_cast<std::size_t>(logo.width) * static_cast<std::size_t>(logo.height) ||
      size < kMinSize || size > kMaxSize) {
    return {};
  }
  // The logo spans the icon less a margin of 1/16 each side, its shape kept.
  const double logo_w = size * 7.0 / 8.0;
  const double logo_h = logo_w * logo.height / logo.width;
  const int left = static_cast<int>(std::lround((size - logo_w) / 2));
  const int top = static_cast<int>(std::lround((size - logo_h) / 2));
  const int cols = static_cast<int>(std::lround(logo_w));
  const int rows = static_cast<int>(std::lround(logo_h));

  const std::vector<Rgba> sky = Stars(size);
  const auto side = static_cast<std::size_t>(size);
  std::vector<std::uint8_t> out(side * side * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba p = Over(sky[static_cast<std::size_t>(y * size + x)], {0, 0, 0, 1});
      if (x >= left && x < left + cols && y >= top && y < top + rows) {
        p = Over(LogoPixel(logo, cols, rows, x - left, y - top), p);
      }
      p.a *= SquareCoverage(x, y, size);
      const std::array<double, 4> channels{p.r, p.g, p.b, p.a};
      for (std::size_t c = 0; c < channels.size(); ++c) {
        out[static_cast<std::size_t>((y * size + x) * 4) + c] =
            static_cast<std::uint8_t>(std::lround(std::clamp(channels[c], 0.0, 1.0) * 255));
      }
    }
  }
  return out;
}

}  // namespace moonform::icon
