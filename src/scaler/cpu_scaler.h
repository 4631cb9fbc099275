// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "scaler/scale_layout.h"

namespace moonform::scaler {

// A pixel as the presenting code writes it: 0xAARRGGBB in a 32-bit word
// (SDL's ARGB8888, and the XRGB8888 of a window surface), alpha opaque.
using Argb = std::uint32_t;

// The palette as the DAC shows it, one opaque ARGB word per entry.
std::array<Argb, 256> ArgbPalette(const platform::Palette& palette);

// The picture on the CPU, at the cost of writing the output once: each
// source pixel through the palette, enlarged by the whole prescale factors
// and scaled linearly to the layout's rectangle, the rest of the output
// black. The linear step is the one a renderer's linear filter makes of the
// prescaled picture (texel centres, 7-bit weights, horizontal then vertical),
// so the picture equals the renderer's within a rounding step; as the
// prescaled picture is made of blocks, only the output columns and rows that
// straddle two blocks are blends, and every other output row is a copy of
// one of the few distinct rows.
//
// `Configure` works out the tables for one layout and output size; `Present`
// draws one picture with them. Neither allocates once configured.
class CpuScaler {
 public:
  // Tables for `layout` (its source size included) in an output of
  // `output_width` x `output_height` pixels.
  void Configure(const ScaleLayout& layout, int output_width, int output_height);
  bool configured_for(const ScaleLayout& layout, int output_width, int output_height) const {
    return configured_ && layout == layout_ && output_width == output_width_ &&
           output_height == output_height_;
  }

  // Draws `source` (source_width x source_height palette indices, row by
  // row) through `colours` into `output`, whose rows are `pitch` bytes apart
  // and which holds the configured output size.
  void Present(const std::uint8_t* source, const std::array<Argb, 256>& colours, void* output,
               std::size_t pitch);

  const ScaleLayout& layout() const { return layout_; }
  // Whether row `y` or column `x` of the rectangle is a blend of two source
  // rows or columns, as configured.
  bool RowBlended(int y) const { return rows_[static_cast<std::size_t>(y)].weight != 0; }
  bool ColumnBlended(int x) const { return column_blended_[static_cast<std::size_t>(x)] != 0; }

 private:
  // Where an output column or row takes its colour from: source pixel (or
  // row) `a`, blended with `b` by `weight` / 128 when `weight` is not 0.
  struct Tap {
    int a = 0;
    int b = 0;
    int weight = 0;
  };
  // A run of whole columns that all show source pixel `pixel`.
  struct Run {
    int pixel = 0;
    int first = 0;
    int count = 0;
  };
  static std::vector<Tap> Taps(int source, int prescale, int output);
  // The output-wide row of source row `row`, in one of the two cached rows.
  const Argb* Expanded(int row);

  bool configured_ = false;
  ScaleLayout layout_;
  int output_width_ = 0;
  int output_height_ = 0;
  // A blended column: output column `column` is source pixel `a` blended
  // with `b` by `weight` / 128, or, where `weight` is 0, the blend of its
  // border in `border_blends_`.
  struct ColumnBlend {
    int column = 0;
    int a = 0;
    int b = 0;
    int weight = 0;
  };
  std::vector<ColumnBlend> column_blends_;
  std::vector<std::uint8_t> column_blended_;
  std::vector<Argb> row_colours_;  // the source row being expanded, through the palette
  // Each pair of neighbouring source pixels (k, k + 1) blended by the weight
  // of the column over their border, and that weight and its complement
  // for each byte of the pair's word.
  std::vector<Argb> border_blends_;
  std::vector<std::uint8_t> border_weight_;
  std::vector<std::uint8_t> border_weight_rest_;
  std::vector<Tap> rows_;  // each rectangle row's source rows
  std::vector<Run> runs_;
  std::array<std::vector<Argb>, 2> cache_;
  std::array<int, 2> cached_row_{-1, -1};
  int last_used_ = 0;
  const std::uint8_t* source_ = nullptr;
  const std::array<Argb, 256>* colours_ = nullptr;
};

}  // namespace moonform::scaler
