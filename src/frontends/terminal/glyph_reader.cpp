// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/glyph_reader.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "gfx/font.h"
#include "gfx/vga.h"
#include "questionnaire/answer_entry.h"
#include "questionnaire/prompt.h"

namespace moonform::terminal {
namespace {

using platform::kScreenHeight;
using platform::kScreenWidth;

// A screen to draw the masks on; it never shows anything.
class ScratchDisplay final : public platform::Display {
 public:
  void WaitFrame() override {}
};

// The show draws its text in the brightest entries: the prompts' top copy in
// 240, the menu words and the answers in 255. The logo's own grays go up to
// 249, and a shape of a darker entry is never text.
constexpr std::uint8_t kTextColour = Prompter::kTopColour;
// Pixels of a glyph's box (and the ring around it) that are as bright as the
// glyph without being its own: the tails of a neighbouring capital (W reaches
// three columns into the next cell) are no reason to miss a glyph; the
// graded logo around a shape is.
constexpr int kMaxStrays = 12;
constexpr int kTinyGlyph = 3;  // pixels: the full stop and the comma
constexpr int kEmboss = 4;     // the darker copies of a prompt lie up to 4 pixels down and right

}  // namespace

GlyphReader::GlyphReader() {
  ScratchDisplay display;
  Vga vga(display);
  // The extended sets: a form's own texts may use their added glyphs.
  Font font(vga, GlyphSets::kExtended);
  constexpr int kOrigin = 20;
  const auto add = [&](char ch, bool capital) {
    display.frame().fill(0);
    if (capital) {
      font.DrawCapital(static_cast<std::uint8_t>(ch), kOrigin, kOrigin, 1);
    } else {
      font.DrawSmall(static_cast<std::uint8_t>(ch), kOrigin, kOrigin, 1);
    }
    Mask m{ch, 0, 0, 0, capital, 0, 0, {}, {}};
    int x0 = 99, y0 = 99, x1 = -99, y1 = -99, fx = 0, fy = 0;
    for (int y = 0; y < 2 * kOrigin; ++y) {
      for (int x = 0; x < 2 * kOrigin; ++x) {
        if (display.frame()[y * kScreenWidth + x] == 0) continue;
        if (m.dx.empty()) {
          fx = x;
          fy = y;
        }
        m.dx.push_back(static_cast<std::int16_t>(x - fx));
        m.dy.push_back(static_cast<std::int16_t>(y - fy));
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    // The box is kept relative to the first pixel, like the pixels.
    m.x0 = static_cast<std::int8_t>(x0 - fx);
    m.origin_dx = static_cast<std::int8_t>(kOrigin - fx);
    m.y0 = static_cast<std::int8_t>(y0 - fy);
    m.width = static_cast<std::uint8_t>(x1 - x0 + 1);
    m.height = static_cast<std::uint8_t>(y1 - y0 + 1);
    if (capital) {
      CellMask cell{m.ch, {}, {}};
      for (std::size_t i = 0; i < m.dx.size(); ++i) {
        cell.dx.push_back(static_cast<std::int8_t>(fx + m.dx[i] - kOrigin));
        cell.dy.push_back(static_cast<std::int8_t>(fy + m.dy[i] - kOrigin));
      }
      capitals_.push_back(std::move(cell));
    }
    masks_.push_back(std::move(m));
  };
  for (const Glyph& g : SmallSet) add(static_cast<char>(g.ch), false);
  for (const Glyph& g : CapitalSet) add(static_cast<char>(std::toupper(g.ch)), true);
  for (const Glyph& g : ExtraSmallSet) add(static_cast<char>(g.ch), false);
  for (const Glyph& g : ExtraCapitalSet) add(static_cast<char>(g.ch), true);
  // Larger glyphs first: where two fit the same pixels, the larger one wins.
  std::stable_sort(masks_.begin(), masks_.end(),
                   [](const Mask& a, const Mask& b) { return a.dx.size() > b.dx.size(); });
}

void GlyphReader::ReadAnswerLine(const platform::FrameBuffer& frame, std::vector<ReadGlyph>& glyphs,
                                 std::vector<std::uint8_t>& shade) const {
  constexpr int kCells = kAnswerLength;
  constexpr int kLeft = AnswerField::kLineX, kTop = AnswerField::kLineY;
  constexpr int kStep = AnswerField::kCellWidth, kRows = AnswerField::kCellHeight;
  const auto lit = [&](int x, int y) {
    return x >= 0 && x < kScreenWidth && frame[y * kScreenWidth + x] == AnswerField::kEchoColour;
  };
  // Which capital each cell shows (-1: blank), and the pixels of the line
  // that the chosen glyphs' reach into their neighbours' cells explains.
  std::array<int, kCells + 2> chosen;
  chosen.fill(-1);
  const auto origin = [](int k) { return kLeft + kStep * k; };  // cells 1..40
  const auto explained_by = [&](int k, int x, int y) {
    if (k < 1 || k > kCells || chosen[k] < 0) return false;
    const CellMask& m = capitals_[static_cast<std::size_t>(chosen[k])];
    for (std::size_t i = 0; i < m.dx.size(); ++i) {
      if (origin(k) + m.dx[i] == x && kTop + m.dy[i] == y) return true;
    }
    return false;
  };
  // Left to right with the left neighbours known, then once more with both.
  for (int pass = 0; pass < 2; ++pass) {
    for (int k = 1; k <= kCells; ++k) {
      const int ox = origin(k);
      // The cell's lit pixels that no neighbour explains.
      std::array<bool, kStep * kRows> rest{};
      int rest_count = 0;
      for (int y = 0; y < kRows; ++y) {
        for (int x = 0; x < kStep; ++x) {
          const bool own = lit(ox + x, kTop + y) && !explained_by(k - 1, ox + x, kTop + y) &&
                           !explained_by(k + 1, ox + x, kTop + y);
          rest[static_cast<std::size_t>(y * kStep + x)] = own;
          rest_count += own;
        }
      }
      int best = -1, best_score = 0;
      for (std::size_t g = 0; g < capitals_.size() && rest_count > 0; ++g) {
        const CellMask& m = capitals_[g];
        bool fits = true;
        std::array<bool, kStep * kRows> mine{};
        for (std::size_t i = 0; i < m.dx.size() && fits; ++i) {
          if (m.dx[i] < 0 || m.dx[i] >= kStep) continue;  // beyond the cell: may be cleared
          fits = lit(ox + m.dx[i], kTop + m.dy[i]);
          mine[static_cast<std::size_t>(m.dy[i] * kStep + m.dx[i])] = true;
        }
        // What the glyph explains counts for it, what it leaves against it:
        // a fragment is no glyph. Fragments lie only where neighbours reach
        // (the first three columns, the last), so a pixel left in the
        // cell's middle counts three times.
        int score = 0;
        for (int y = 0; y < kRows; ++y) {
          for (int x = 0; x < kStep; ++x) {
            const auto at = static_cast<std::size_t>(y * kStep + x);
            if (!rest[at]) continue;
            score += mine[at] ? 1 : (x >= 3 && x < kStep - 1 ? -3 : -1);
          }
        }
        if (fits && score > best_score) {
          best = static_cast<int>(g);
          best_score = score;
        }
      }
      chosen[k] = best;
    }
  }
  for (int k = 1; k <= kCells; ++k) {
    if (chosen[k] < 0) continue;
    const int ox = origin(k);
    glyphs.push_back({capitals_[static_cast<std::size_t>(chosen[k])].ch, AnswerField::kEchoColour,
                      static_cast<std::int16_t>(ox), static_cast<std::int16_t>(kTop),
                      static_cast<std::uint8_t>(kStep), static_cast<std::uint8_t>(kRows),
                      static_cast<std::int16_t>(ox), true});
  }
  // Everything of the line is text: fragments included, none of it blocks.
  for (int y = kTop; y < kTop + kRows; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (frame[y * kScreenWidth + x] >= 32) shade[y * kScreenWidth + x] = 1;
    }
  }
}

void GlyphReader::Read(const platform::FrameBuffer& input, std::vector<ReadGlyph>& glyphs,
                       std::vector<std::uint8_t>& shade, bool answer_line) const {
  glyphs.clear();
  shade.assign(platform::kVisibleBytes, 0);
  // While an answer is typed, its line is read cell by cell; the rest of
  // the screen as always, without it.
  platform::FrameBuffer without_line;
  if (answer_line) {
    without_line = input;
    for (int y = AnswerField::kLineY; y < AnswerField::kLineY + AnswerField::kCellHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        std::uint8_t& p = without_line[static_cast<std::size_t>(y * kScreenWidth + x)];
        if (p >= 32) p = 0;
      }
    }
  }
  const platform::FrameBuffer& frame = answer_line ? without_line : input;
  struct Found {
    ReadGlyph glyph;
    const Mask* mask;
    int x, y;  // its first pixel
  };
  std::vector<Found> found;
  const auto pixel = [&](int x, int y) { return frame[y * kScreenWidth + x]; };

  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const std::uint8_t c = pixel(x, y);
      if (c < kTextColour) continue;
      for (const Mask& m : masks_) {
        const int bx = x + m.x0, by = y + m.y0;
        if (bx < 0 || by < 0 || bx + m.width > kScreenWidth || by + m.height > kScreenHeight) {
          continue;
        }
        bool all = true;
        for (std::size_t i = 1; i < m.dx.size() && all; ++i) {
          all = pixel(x + m.dx[i], y + m.dy[i]) == c;
        }
        if (!all) continue;
        int bright = 0, front = 0;
        for (int yy = std::max(0, by - 1); yy < std::min(kScreenHeight, by + m.height + 1); ++yy) {
          for (int xx = std::max(0, bx - 1); xx < std::min(kScreenWidth, bx + m.width + 1); ++xx) {
            bright += pixel(xx, yy) >= kTextColour;
            front += pixel(xx, yy) >= 32;
          }
        }
        const int size = static_cast<int>(m.dx.size());
        // The logo's grays stop at 249: white glyphs need no such test, and
        // typed capitals crowd each other's boxes.
        if (c < 250 && bright - size > std::min(kMaxStrays, size / 2)) continue;
        // A dot or a comma is text only on the black around typed answers.
        if (size <= kTinyGlyph && front > size) continue;
        found.push_back({{m.ch, c, static_cast<std::int16_t>(bx), static_cast<std::int16_t>(by),
                          m.width, m.height, static_cast<std::int16_t>(x + m.origin_dx), m.capital},
                         &m,
                         x,
                         y});
      }
    }
  }

  // Larger finds claim their pixels first; a find mostly inside others is a
  // part of them (the I in an E, the stem of an h).
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.mask->dx.size() > b.mask->dx.size();
  });
  std::vector<std::uint8_t> claimed(platform::kVisibleBytes, 0);
  std::vector<const Found*> kept;
  for (const Found& f : found) {
    const ReadGlyph& g = f.glyph;
    const Mask& m = *f.mask;
    const auto at = [&](std::size_t i) { return (f.y + m.dy[i]) * kScreenWidth + f.x + m.dx[i]; };
    std::size_t own = 0;
    for (std::size_t i = 0; i < m.dx.size(); ++i) own += !claimed[at(i)];
    if (3 * own <= m.dx.size()) continue;
    // A darker copy of an embossed glyph lies 1 to 4 pixels down and right of
    // a brighter one of the same shape.
    bool copy = false;
    for (const Found* k : kept) {
      const int d = g.x - k->glyph.x;
      if (k->glyph.ch == g.ch && d >= 1 && d <= kEmboss && g.y - k->glyph.y == d &&
          k->glyph.colour > g.colour) {
        copy = true;
        break;
      }
    }
    if (copy) continue;
    for (std::size_t i = 0; i < m.dx.size(); ++i) claimed[at(i)] = 1;
    kept.push_back(&f);
  }

  for (const Found* k : kept) {
    const ReadGlyph& g = k->glyph;
    glyphs.push_back(g);
    for (int yy = g.y; yy < std::min<int>(kScreenHeight, g.y + g.height + kEmboss); ++yy) {
      for (int xx = g.x; xx < std::min<int>(kScreenWidth, g.x + g.width + kEmboss); ++xx) {
        if (pixel(xx, yy) >= 32) shade[yy * kScreenWidth + xx] = 1;
      }
    }
  }
  // Top to bottom by centre, then left to right within a line.
  std::sort(glyphs.begin(), glyphs.end(), [](const ReadGlyph& a, const ReadGlyph& b) {
    return 2 * a.y + a.height < 2 * b.y + b.height;
  });
  std::size_t first = 0;
  while (first < glyphs.size()) {
    const int line = 2 * glyphs[first].y + glyphs[first].height;
    std::size_t end = first;
    while (end < glyphs.size() && 2 * glyphs[end].y + glyphs[end].height - line <= 8) ++end;
    std::sort(glyphs.begin() + static_cast<std::ptrdiff_t>(first),
              glyphs.begin() + static_cast<std::ptrdiff_t>(end),
              [](const ReadGlyph& a, const ReadGlyph& b) { return a.x < b.x; });
    first = end;
  }
  // The answer line last: it is a line of its own, below the prompt.
  if (answer_line) ReadAnswerLine(input, glyphs, shade);
}

}  // namespace moonform::terminal
