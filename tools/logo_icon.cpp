// SPDX-License-Identifier: GPL-2.0-or-later
// Build tool: composes the program's square desktop icon from the logo artwork
// (a PGM of palette indices, 0 the background, entry i of the show's palette
// gray level i / 4) and writes it as an 8-bit RGBA PNG.
//
//   logo_icon INPUT.pgm SIZE OUTPUT.png
//
// The icon is a night-black rounded square, as the show's screen, with a few
// stars, and the logo across it at the show's gray levels, centred. The logo
// is resampled by area (each icon pixel takes the mean of the artwork it
// covers), so it stays crisp when enlarged and keeps its strokes when
// shrunk; its background pixels let the stars show through, as in the show.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pgm_image.h"

namespace {

const std::string kTool = "logo_icon";

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // straight (not premultiplied), 0..1
};

// A palette index's colour as the show sets it: the 6-bit VGA level i / 4,
// widened to 8 bits as the show's pictures store it.
double GrayOf(unsigned char index) {
  const int level = index / 4;
  return ((level << 2) | (level >> 4)) / 255.0;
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
Rgba LogoPixel(const pgm::Image& logo, double width, double height, int x, int y) {
  const double sx = logo.width / width;
  const double sy = logo.height / height;
  const double x0 = x * sx, x1 = (x + 1) * sx;
  const double y0 = y * sy, y1 = (y + 1) * sy;
  double covered = 0, gray = 0, total = 0;
  for (long v = static_cast<long>(y0); v < std::min<long>(logo.height, std::ceil(y1)); ++v) {
    const double wy = std::min<double>(v + 1, y1) - std::max<double>(v, y0);
    for (long u = static_cast<long>(x0); u < std::min<long>(logo.width, std::ceil(x1)); ++u) {
      const double w = wy * (std::min<double>(u + 1, x1) - std::max<double>(u, x0));
      if (w <= 0) continue;
      total += w;
      const unsigned char index = logo.pixels[static_cast<std::size_t>(v * logo.width + u)];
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

void WritePng(const std::string& path, int size, const std::vector<std::uint8_t>& rgba) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) pgm::Fail(kTool, "cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    pgm::Fail(kTool, "cannot encode " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) {
    png_write_row(png, rgba.data() + static_cast<std::size_t>(y) * size * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0) pgm::Fail(kTool, "cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) pgm::Fail(kTool, "usage: logo_icon INPUT.pgm SIZE OUTPUT.png");
  const pgm::Image logo = pgm::Read(kTool, argv[1]);
  if (logo.width <= 0 || logo.height <= 0) pgm::Fail(kTool, "the logo is empty");
  const int size = std::atoi(argv[2]);
  if (size < 16 || size > 4096) pgm::Fail(kTool, "SIZE must be 16 to 4096");

  // The logo spans the icon less a margin of 1/16 each side, its shape kept.
  const double logo_w = size * 7.0 / 8.0;
  const double logo_h = logo_w * logo.height / logo.width;
  const int left = static_cast<int>(std::lround((size - logo_w) / 2));
  const int top = static_cast<int>(std::lround((size - logo_h) / 2));
  const int cols = static_cast<int>(std::lround(logo_w));
  const int rows = static_cast<int>(std::lround(logo_h));

  const std::vector<Rgba> sky = Stars(size);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size * size * 4));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      Rgba p = Over(sky[static_cast<std::size_t>(y * size + x)], {0, 0, 0, 1});
      if (x >= left && x < left + cols && y >= top && y < top + rows) {
        p = Over(LogoPixel(logo, cols, rows, x - left, y - top), p);
      }
      p.a *= SquareCoverage(x, y, size);
      const std::array<double, 4> channels{p.r, p.g, p.b, p.a};
      for (int c = 0; c < 4; ++c) {
        out[static_cast<std::size_t>((y * size + x) * 4 + c)] =
            static_cast<std::uint8_t>(std::lround(std::clamp(channels[c], 0.0, 1.0) * 255));
      }
    }
  }
  WritePng(argv[3], size, out);
  return 0;
}
