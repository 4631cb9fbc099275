// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/sixel_encoder.h"

#include <algorithm>
#include <charconv>

namespace moonform::terminal {
namespace {

void AppendInt(std::string& out, int v) {
  char buf[12];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  out.append(buf, end);
}

// `n` sixels of `c`: a repeat introducer where it is shorter.
void AppendRun(std::string& out, char c, int n) {
  if (n >= 4) {
    out += '!';
    AppendInt(out, n);
    out += c;
  } else {
    out.append(static_cast<std::size_t>(n), c);
  }
}

// A register's colour definition: `#n;2;r;g;b` (RGB in per cents).
void AppendDefinition(std::string& out, int reg, int key) {
  out += '#';
  AppendInt(out, reg);
  out += ";2;";
  AppendInt(out, key / (101 * 101));
  out += ';';
  AppendInt(out, key / 101 % 101);
  out += ';';
  AppendInt(out, key % 101);
}

}  // namespace

void SixelEncoder::Configure(int width, int height) {
  width_ = width;
  height_ = height;
  source_row_.resize(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    source_row_[static_cast<std::size_t>(y)] =
        static_cast<std::uint16_t>((2 * y + 1) * platform::kScreenHeight / (2 * height));
  }
  // Picture column x shows screen column (2x + 1) * 320 / (2 width), which
  // never decreases with x.
  int x = 0;
  for (int sx = 0; sx <= platform::kScreenWidth; ++sx) {
    while (x < width && (2 * x + 1) * platform::kScreenWidth / (2 * width) < sx) ++x;
    column_start_[static_cast<std::size_t>(sx)] = static_cast<std::uint16_t>(x);
  }
  column_start_[platform::kScreenWidth] = static_cast<std::uint16_t>(width);
}

void SixelEncoder::Encode(const platform::FrameBuffer& frame, const platform::Palette& palette,
                          int width, int height, std::string& out) {
  if (width <= 0 || height <= 0) return;
  if (width != width_ || height != height_) Configure(width, height);

  // Each palette entry's colour in per cents, as one number.
  std::array<int, 256> key{};
  for (int i = 0; i < 256; ++i) {
    const platform::Rgb6 c = palette[static_cast<std::size_t>(i)];
    key[static_cast<std::size_t>(i)] =
        (SixelPercent(c.r) * 101 + SixelPercent(c.g)) * 101 + SixelPercent(c.b);
  }
  // How often each entry is shown, counted in four tables over every fourth
  // pixel and summed: through one table, a run of one colour (most pixels
  // are the sky's black) makes each increment wait for the one before.
  std::array<std::array<int, 256>, 4> counts{};
  static_assert(platform::kVisibleBytes % 4 == 0);
  for (std::size_t i = 0; i < platform::kVisibleBytes; i += 4) {
    ++counts[0][frame[i]];
    ++counts[1][frame[i + 1]];
    ++counts[2][frame[i + 2]];
    ++counts[3][frame[i + 3]];
  }
  std::array<int, 256> count{};
  for (std::size_t i = 0; i < count.size(); ++i) {
    count[i] = counts[0][i] + counts[1][i] + counts[2][i] + counts[3][i];
  }
  const int background =
      static_cast<int>(std::max_element(count.begin(), count.end()) - count.begin());

  // Registers: the background's colour is 0; every other colour shown gets
  // the next number, entries of one colour the same one.
  std::array<std::uint8_t, 256> reg_of{};
  std::array<int, 256> reg_key{};
  int registers = 1;
  reg_key[0] = key[static_cast<std::size_t>(background)];
  for (int i = 0; i < 256; ++i) {
    if (count[static_cast<std::size_t>(i)] == 0) continue;
    const int k = key[static_cast<std::size_t>(i)];
    int r = 0;
    while (r < registers && reg_key[static_cast<std::size_t>(r)] != k) ++r;
    if (r == registers) reg_key[static_cast<std::size_t>(registers++)] = k;
    reg_of[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(r);
  }
  std::array<bool, 256> defined{};

  // P1 0 and the raster attributes 1;1: square pixels; P2 0: the picture's
  // whole area filled with register 0 first.
  out += "\x1bP0;0;0q\"1;1;";
  AppendInt(out, width);
  out += ';';
  AppendInt(out, height);
  AppendDefinition(out, 0, reg_key[0]);
  defined[0] = true;

  std::vector<std::uint8_t> band_regs;
  band_regs.reserve(256);
  for (int y0 = 0; y0 < height; y0 += 6) {
    const int rows = std::min(6, height - y0);
    const std::uint8_t* line[6];
    for (int k = 0; k < rows; ++k) {
      line[k] =
          frame.data() + static_cast<std::size_t>(source_row_[static_cast<std::size_t>(y0 + k)]) *
                             platform::kScreenWidth;
    }
    // Each screen column shown: the six bits of each register in it.
    band_regs.clear();
    for (int sx = 0; sx < platform::kScreenWidth; ++sx) {
      if (column_start_[static_cast<std::size_t>(sx)] ==
          column_start_[static_cast<std::size_t>(sx) + 1]) {
        continue;
      }
      std::uint8_t regs[6];
      std::uint8_t bits[6];
      int n = 0;
      for (int k = 0; k < rows; ++k) {
        const std::uint8_t r = reg_of[line[k][sx]];
        if (r == 0) continue;
        int j = 0;
        while (j < n && regs[j] != r) ++j;
        if (j == n) {
          regs[n] = r;
          bits[n++] = 0;
        }
        bits[j] = static_cast<std::uint8_t>(bits[j] | (1u << k));
      }
      for (int j = 0; j < n; ++j) {
        std::vector<std::uint32_t>& strokes = strokes_[regs[j]];
        if (strokes.empty()) band_regs.push_back(regs[j]);
        strokes.push_back(static_cast<std::uint32_t>(sx) << 8 | bits[j]);
      }
    }
    // One line a register, from the band's left edge.
    bool first = true;
    for (const std::uint8_t r : band_regs) {
      if (!first) out += '$';
      first = false;
      if (defined[r]) {
        out += '#';
        AppendInt(out, r);
      } else {
        AppendDefinition(out, r, reg_key[r]);
        defined[r] = true;
      }
      int at = 0;  // the line's next picture column
      char run = 0;
      int run_length = 0;
      for (const std::uint32_t stroke : strokes_[r]) {
        const std::size_t sx = stroke >> 8;
        const int start = column_start_[sx];
        const int end = column_start_[sx + 1];
        const char c = static_cast<char>(63 + (stroke & 0x3F));
        if (start == at && c == run) {
          run_length += end - start;
        } else {
          if (run_length > 0) AppendRun(out, run, run_length);
          if (start > at) AppendRun(out, '?', start - at);
          run = c;
          run_length = end - start;
        }
        at = end;
      }
      AppendRun(out, run, run_length);
      strokes_[r].clear();
    }
    if (y0 + 6 < height) out += '-';
  }
  out += "\x1b\\";
}

}  // namespace moonform::terminal
