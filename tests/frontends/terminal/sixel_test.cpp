// SPDX-License-Identifier: GPL-2.0-or-later
// Sixel pictures of the show read back: every pixel of every size is the
// screen pixel under its middle, in that colour to sixel's whole per cents.
// Read twice: by a decoder here that follows the VT340's rules (the raster
// area filled with register 0 first, as xterm does), and by libsixel's own
// decoder (`sixel2png`), which fills the area with a background of its own
// choosing, so only the pixels drawn are compared there. The libsixel half is
// skipped where sixel2png is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "pc/dac.h"
#include "support/image.h"
#include "support/on_path.h"
#include "support/process.h"
#include "support/run_program.h"
#include "support/show_rig.h"
#include "terminal/sixel_encoder.h"

namespace moonform::terminal {
namespace {

namespace fs = std::filesystem;

using Decoded = testing::Image;

// The sixel picture in `sixel` (one device control string) as libsixel
// decodes it.
Decoded Decode(const std::string& sixel, const fs::path& dir) {
  Decoded d;
  const fs::path in = dir / "picture.six", out = dir / "picture.png";
  std::ofstream(in, std::ios::binary) << sixel;
  if (testing::RunCommand({"sixel2png", "-i", in.string(), "-o", out.string()},
                          testing::Environment({}), dir) != 0) {
    return d;
  }
  return testing::ReadPng(out.string());
}

// A VT340's reading of one sixel device control string with `P2 = 0`: the
// area of the raster attributes in register 0, then the bands drawn over it.
// Registers are given in RGB per cents and shown as `SixelPercentTo8` does.
Decoded DecodeHere(const std::string& s) {
  Decoded d;
  std::size_t i = s.find('q');
  if (i == std::string::npos) return d;
  ++i;
  auto number = [&] {
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
  };
  auto params = [&] {
    std::vector<int> v{number()};
    while (i < s.size() && s[i] == ';') {
      ++i;
      v.push_back(number());
    }
    return v;
  };
  std::vector<std::array<std::uint8_t, 3>> reg(256);
  int x = 0, band = 0, current = 0;
  for (; i < s.size() && s[i] != '\x1b';) {
    const char c = s[i];
    if (c == '"') {
      ++i;
      const std::vector<int> p = params();
      if (p.size() < 4) return {};
      d.width = p[2];
      d.height = p[3];
      d.rgb.assign(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height) * 3, 0);
    } else if (c == '#') {
      ++i;
      const std::vector<int> p = params();
      current = p[0];
      if (p.size() == 5 && p[1] == 2) {
        reg[static_cast<std::size_t>(current)] = {static_cast<std::uint8_t>(SixelPercentTo8(p[2])),
                                                  static_cast<std::uint8_t>(SixelPercentTo8(p[3])),
                                                  static_cast<std::uint8_t>(SixelPercentTo8(p[4]))};
        if (current == 0) {
          for (std::size_t k = 0; k < d.rgb.size(); k += 3) {
            std::copy(reg[0].begin(), reg[0].end(), d.rgb.begin() + static_cast<long>(k));
          }
        }
      }
    } else if (c == '$') {
      ++i;
      x = 0;
    } else if (c == '-') {
      ++i;
      x = 0;
      ++band;
    } else {
      int repeat = 1;
      if (c == '!') {
        ++i;
        repeat = number();
      }
      const int bits = s[i++] - 63;
      for (int n = 0; n < repeat; ++n, ++x) {
        for (int k = 0; k < 6; ++k) {
          const int y = 6 * band + k;
          if (!(bits >> k & 1) || x >= d.width || y >= d.height) continue;
          std::copy(reg[static_cast<std::size_t>(current)].begin(),
                    reg[static_cast<std::size_t>(current)].end(),
                    d.rgb.begin() + (static_cast<long>(y) * d.width + x) * 3);
        }
      }
    }
  }
  return d;
}

struct Screen {
  platform::FrameBuffer frame{};
  platform::Palette palette{};
};

// The menu after a second of stars, with the show's own palette.
Screen Menu() {
  testing::ShowRig rig;
  rig.show.StartUp();
  for (int i = 0; i < 70; ++i) rig.show.MenuPass();
  return {rig.display.frame(), rig.display.palette()};
}

// The menu halfway through a fade: many entries then share a colour, and
// so a register.
Screen HalfFaded() {
  Screen s = Menu();
  for (platform::Rgb6& c : s.palette) {
    c = {static_cast<std::uint8_t>(c.r / 8), static_cast<std::uint8_t>(c.g / 8),
         static_cast<std::uint8_t>(c.b / 8)};
  }
  return s;
}

// A bright background: the most frequent colour is the picture's background
// whatever its index.
Screen WhiteSky() {
  Screen s = Menu();
  for (std::uint8_t& p : s.frame) p = p == 0 ? 255 : p;
  return s;
}

struct SixelCase {
  const char* name;
  Screen (*screen)();
  int width, height;
};

// Sizes a terminal gives: 80 x 24 and 160 x 50 cells of 8 x 16 pixels, a
// picture of the screen's own size, one smaller than it (columns and rows
// skipped) and one whose height is no multiple of a band's six rows.
const SixelCase kCases[] = {
    {"menu_80x24", Menu, 488, 368},    {"menu_160x50", Menu, 1048, 784},
    {"menu_1x", Menu, 320, 200},       {"menu_smaller", Menu, 213, 133},
    {"menu_odd", Menu, 997, 751},      {"half_faded", HalfFaded, 488, 368},
    {"white_sky", WhiteSky, 488, 368},
};

// Pixels of `d` that are not the screen pixel under their middle to sixel's
// precision (the screen's most frequent colour, the background, left out
// when `drawn_only`); the first few fail the test with their place.
long Mismatches(const Screen& s, const SixelCase& c, const Decoded& d, bool drawn_only) {
  EXPECT_EQ(d.width, c.width);
  EXPECT_EQ(d.height, c.height);
  if (d.width != c.width || d.height != c.height) return -1;
  std::array<int, 256> count{};
  for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) ++count[s.frame[i]];
  const auto background =
      static_cast<std::uint8_t>(std::max_element(count.begin(), count.end()) - count.begin());
  long off = 0;
  for (int y = 0; y < c.height; ++y) {
    const int sy = (2 * y + 1) * 200 / (2 * c.height);
    for (int x = 0; x < c.width; ++x) {
      const int sx = (2 * x + 1) * 320 / (2 * c.width);
      const std::uint8_t index = s.frame[static_cast<std::size_t>(sy * 320 + sx)];
      if (drawn_only && s.palette[index] == s.palette[background]) continue;
      const platform::Rgb6 want = s.palette[index];
      const std::uint8_t* got = &d.rgb[static_cast<std::size_t>(y * c.width + x) * 3];
      const std::uint8_t dac[3] = {want.r, want.g, want.b};
      for (int k = 0; k < 3; ++k) {
        // The register's colour as sixel carries it (a decoder may round its
        // per cents to 8 bits its own way: within one), and so within
        // sixel's precision of the screen's colour.
        const int as_sent = SixelPercentTo8(SixelPercent(dac[k]));
        const bool ok =
            std::abs(got[k] - as_sent) <= 1 && std::abs(got[k] - pc::Expand6To8(dac[k])) <= 3;
        if (!ok && ++off <= 5) {
          ADD_FAILURE() << "pixel " << x << "," << y << " component " << k << ": " << int{got[k]}
                        << ", screen " << int{pc::Expand6To8(dac[k])};
        }
      }
    }
  }
  return off;
}

// A failing case names itself, not its bytes.
void PrintTo(const SixelCase& c, std::ostream* os) {
  *os << c.name;
}

class SixelPictures : public ::testing::TestWithParam<SixelCase> {
 protected:
  testing::TempDir temp_{"sixel"};
  fs::path dir_ = temp_.path();
};

TEST_P(SixelPictures, DecodeToTheScreenPixelUnderEachPixelsMiddle) {
  const SixelCase& c = GetParam();
  const Screen s = c.screen();
  SixelEncoder encoder;
  std::string out;
  // Twice: the second picture from the kept buffers must be the same.
  encoder.Encode(s.frame, s.palette, c.width, c.height, out);
  std::string again;
  encoder.Encode(s.frame, s.palette, c.width, c.height, again);
  EXPECT_EQ(out, again);
  const std::string head =
      "\x1bP0;0;0q\"1;1;" + std::to_string(c.width) + ";" + std::to_string(c.height) + "#0;2;";
  ASSERT_EQ(out.rfind(head, 0), 0u);
  ASSERT_EQ(out.substr(out.size() - 2), "\x1b\\");

  const Decoded here = DecodeHere(out);
  EXPECT_EQ(Mismatches(s, c, here, false), 0);
  if (!testing::OnPath("sixel2png")) GTEST_SKIP() << "sixel2png is not installed";
  EXPECT_EQ(Mismatches(s, c, Decode(out, dir_), true), 0) << "read by libsixel";
}

INSTANTIATE_TEST_SUITE_P(Cases, SixelPictures, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

// The sky is never drawn: a screen of one colour is the declaration of its
// size and register 0 alone, whatever its size.
TEST(SixelEncoder, AOneColourScreenIsItsBackgroundAlone) {
  platform::FrameBuffer frame{};
  platform::Palette palette{};
  palette[0] = {63, 0, 0};
  SixelEncoder encoder;
  std::string out;
  encoder.Encode(frame, palette, 1048, 784, out);
  const std::string bands((784 + 5) / 6, '-');  // 131 bands, 130 band ends
  EXPECT_EQ(out, "\x1bP0;0;0q\"1;1;1048;784#0;2;100;0;0" + bands.substr(1) + "\x1b\\");
}

}  // namespace
}  // namespace moonform::terminal
