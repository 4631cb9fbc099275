// SPDX-License-Identifier: GPL-2.0-or-later
#include "textmode/text_renderer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "textmode/text_font.h"

namespace moonform::textmode {
namespace {

// The last scan line of the VGA's 16-line cell.
constexpr int kLastLine = kCellHeight - 1;

// The eight pixels of a glyph row as bytes of 0 or 1, for every row pattern;
// times a colour, they are the row's pixels.
constexpr std::array<std::uint64_t, 256> MakeRowMasks() {
  std::array<std::uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    std::uint64_t m = 0;
    for (int x = 0; x < 8; ++x) {
      // Byte x of the word is pixel x, as the picture is laid out in memory.
      if (bits & (0x80 >> x)) m |= std::uint64_t{1} << (8 * x);
    }
    masks[static_cast<std::size_t>(bits)] = m;
  }
  return masks;
}
constexpr std::array<std::uint64_t, 256> kRowMasks = MakeRowMasks();
static_assert(std::endian::native == std::endian::little, "row masks are laid out little-endian");

}  // namespace

CursorLines CursorScanLines(const platform::TextScreen& screen) {
  if (!screen.CursorVisible()) return {};
  int first = screen.cursor_start() & 0x1F;
  int last = screen.cursor_end() & 0x1F;
  if (first <= 7 && last <= 7 && last > 3) {
    // A shape in the 8-line cell's terms, reaching into its lower half.
    if (first + 2 < last) {
      // Tall: to the bottom of the cell, from the top or from the middle.
      if (first > 2) first = (kLastLine + 1) / 2;
      last = kLastLine;
    } else {
      // Short: as many lines, ending one above the cell's last line.
      first = first - last + kLastLine - 1;
      last = kLastLine - 1;
    }
  }
  first = std::min(first, kLastLine);
  last = std::min(last, kLastLine);
  return {true, first, last};
}

const platform::Palette& TextPalette() {
  return platform::DefaultVgaPalette();
}

void RenderTextScreen(const platform::TextScreen& screen, bool cursor_on,
                      std::span<std::uint8_t> picture) {
  const int columns = screen.columns();
  const int rows = screen.rows();
  const std::size_t width = static_cast<std::size_t>(columns) * kCellWidth;
  if (picture.size() != width * static_cast<std::size_t>(rows) * kCellHeight) return;
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      const platform::TextCell& cell = screen.Cell(cx, cy);
      const Glyph& glyph = kTextFont[cell.ch];
      const std::uint64_t colour = cell.fg & 0x0F;
      std::uint8_t* at = picture.data() + static_cast<std::size_t>(cy) * kCellHeight * width +
                         static_cast<std::size_t>(cx) * kCellWidth;
      for (int line = 0; line < kCellHeight; ++line, at += width) {
        const std::uint64_t pixels = kRowMasks[glyph[static_cast<std::size_t>(line)]] * colour;
        std::memcpy(at, &pixels, sizeof pixels);
      }
    }
  }
  if (!cursor_on) return;
  const CursorLines lines = CursorScanLines(screen);
  const int x = screen.CursorX();
  const int y = screen.CursorY();
  if (!lines.visible || x < 0 || x >= columns || y < 0 || y >= rows) return;
  const std::uint8_t colour = screen.Cell(x, y).fg & 0x0F;
  for (int line = lines.first; line <= lines.last; ++line) {
    std::uint8_t* at =
        picture.data() +
        (static_cast<std::size_t>(y) * kCellHeight + static_cast<std::size_t>(line)) * width +
        static_cast<std::size_t>(x) * kCellWidth;
    std::memset(at, colour, kCellWidth);
  }
}

}  // namespace moonform::textmode
