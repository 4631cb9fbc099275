// SPDX-License-Identifier: GPL-2.0-or-later
#include "scaler/cpu_scaler.h"

#include <algorithm>
#include <cstring>

namespace moonform::scaler {
namespace {

// The linear filter's precision: weights in 128ths.
constexpr int kWeightBits = 7;
constexpr int kWeightOne = 1 << kWeightBits;
// The words a run of whole columns is written in at a time.
constexpr int kRunStore = 4;

// On x86-64 the row blends are built for AVX2 as well as for the baseline,
// and the loader takes the one the processor runs (the same sums either
// way).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MOONFORM_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define MOONFORM_WIDE_VECTORS
#endif

// Two ARGB words blended channel by channel, (a * (128 - w) + b * w) / 128
// rounded down, two channels at a time.
inline Argb Blend(Argb a, Argb b, int weight) {
  const auto w1 = static_cast<std::uint32_t>(weight);
  const std::uint32_t w0 = kWeightOne - w1;
  const std::uint32_t rb = ((a & 0x00FF00FFu) * w0 + (b & 0x00FF00FFu) * w1) >> kWeightBits;
  const std::uint32_t ag =
      (((a >> 8) & 0x00FF00FFu) * w0 + ((b >> 8) & 0x00FF00FFu) * w1) >> kWeightBits;
  return (rb & 0x00FF00FFu) | ((ag & 0x00FF00FFu) << 8);
}

// Row `a` blended with row `b` into `out`, `count` pixels, byte by byte: the
// same sums as `Blend`, in a loop the compiler turns into vector code.
MOONFORM_WIDE_VECTORS void BlendRow(const Argb* a, const Argb* b, int weight, Argb* out,
                                    int count) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a);
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const auto w1 = static_cast<std::uint16_t>(weight);
  const auto w0 = static_cast<std::uint16_t>(kWeightOne - weight);
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Argb);
  for (std::size_t k = 0; k < bytes; ++k) {
    po[k] = static_cast<std::uint8_t>((pa[k] * w0 + pb[k] * w1) >> kWeightBits);
  }
}

// Each word k of `row` blended with word k + 1 into `out`, `count` words,
// byte by byte with weights `w1` (of the second) and `w0` (of the first),
// each in 128ths: the sums of `Blend`.
MOONFORM_WIDE_VECTORS void BlendBorders(const Argb* row, const std::uint8_t* w0,
                                        const std::uint8_t* w1, Argb* out, std::size_t count) {
  const auto* pa = reinterpret_cast<const std::uint8_t*>(row);
  const auto* pb = pa + sizeof(Argb);
  auto* po = reinterpret_cast<std::uint8_t*>(out);
  const std::size_t bytes = count * sizeof(Argb);
  for (std::size_t k = 0; k < bytes; ++k) {
    po[k] = static_cast<std::uint8_t>((pa[k] * w0[k] + pb[k] * w1[k]) >> kWeightBits);
  }
}

}  // namespace

std::array<Argb, 256> ArgbPalette(const platform::Palette& palette) {
  return platform::PaletteArgb(palette);
}

// The linear filter over the prescaled picture (source x prescale texels)
// stretched to `output` pixels: output pixel i samples at texel position
// (i + 0.5) * texels / output - 0.5 in 16.16 fixed point, takes the texel
// there and the next one, weighted by the position's fraction in 128ths, and
// takes the first or last texel alone where the position lies outside the
// texel centres.
std::vector<CpuScaler::Tap> CpuScaler::Taps(int source, int prescale, int output) {
  std::vector<Tap> taps(static_cast<std::size_t>(std::max(output, 0)));
  const std::int64_t texels = std::int64_t{source} * prescale;
  const std::int64_t step = (texels << 16) / output;
  const std::int64_t start = (std::int64_t{1} << 15) * texels / output - (std::int64_t{1} << 15);
  for (int i = 0; i < output; ++i) {
    const std::int64_t at = start + step * i;
    Tap& tap = taps[static_cast<std::size_t>(i)];
    if (at < 0) {
      tap = {0, 0, 0};
      continue;
    }
    const std::int64_t texel = at >> 16;
    if (texel >= texels - 1) {
      tap = {source - 1, source - 1, 0};
      continue;
    }
    const int a = static_cast<int>(texel / prescale);
    const int b = static_cast<int>((texel + 1) / prescale);
    const int weight = static_cast<int>((at >> (16 - kWeightBits)) & (kWeightOne - 1));
    tap = a == b || weight == 0 ? Tap{a, a, 0} : Tap{a, b, weight};
  }
  return taps;
}

void CpuScaler::Configure(const ScaleLayout& layout, int output_width, int output_height) {
  layout_ = layout;
  output_width_ = output_width;
  output_height_ = output_height;
  configured_ = true;
  column_blends_.clear();
  column_blended_.clear();
  runs_.clear();
  rows_.clear();
  cached_row_ = {-1, -1};
  if (layout.width <= 0 || layout.height <= 0) return;
  const std::vector<Tap> columns = Taps(layout.source_width, layout.prescale_x, layout.width);
  for (int i = 0; i < layout.width; ++i) {
    const Tap& tap = columns[static_cast<std::size_t>(i)];
    column_blended_.push_back(tap.weight != 0);
    if (tap.weight != 0) {
      column_blends_.push_back({i, tap.a, tap.b, tap.weight});
    } else if (!runs_.empty() && runs_.back().pixel == tap.a &&
               runs_.back().first + runs_.back().count == i) {
      ++runs_.back().count;
    } else {
      runs_.push_back({tap.a, i, 1});
    }
  }
  rows_ = Taps(layout.source_height, layout.prescale_y, layout.height);
  // Room for the last run's whole stores.
  for (auto& row : cache_) row.assign(static_cast<std::size_t>(layout.width + kRunStore), 0);
  row_colours_.assign(static_cast<std::size_t>(layout.source_width), 0);
  // A blended column lies over the border of two neighbouring source pixels,
  // and no two over the same border (the prescaled picture is only ever
  // scaled down, a texel or more a column): each border's blend is worked
  // out for a whole row at once, as a blend of two rows, and then stored in
  // its column. A layout where that fails keeps a border's weight at 0 and
  // blends its columns one by one.
  const auto borders = static_cast<std::size_t>(std::max(layout.source_width - 1, 0));
  border_blends_.assign(borders, 0);
  border_weight_.assign(borders * sizeof(Argb), 0);
  border_weight_rest_.assign(borders * sizeof(Argb), kWeightOne);
  std::vector<std::uint8_t> taken(borders, 0);
  for (ColumnBlend& blend : column_blends_) {
    const auto k = static_cast<std::size_t>(blend.a);
    if (blend.b != blend.a + 1 || taken[k]) continue;
    taken[k] = 1;
    for (std::size_t byte = 0; byte < sizeof(Argb); ++byte) {
      border_weight_[k * sizeof(Argb) + byte] = static_cast<std::uint8_t>(blend.weight);
      border_weight_rest_[k * sizeof(Argb) + byte] =
          static_cast<std::uint8_t>(kWeightOne - blend.weight);
    }
    blend.weight = 0;  // its border's blend
  }
}

const Argb* CpuScaler::Expanded(int row) {
  for (int k = 0; k < 2; ++k) {
    if (cached_row_[static_cast<std::size_t>(k)] == row) {
      last_used_ = k;
      return cache_[static_cast<std::size_t>(k)].data();
    }
  }
  // Into the row not handed out last, which a blend may still be reading.
  const std::size_t k = static_cast<std::size_t>(last_used_ ^ 1);
  last_used_ = static_cast<int>(k);
  cached_row_[k] = row;
  const std::uint8_t* in =
      source_ + static_cast<std::size_t>(row) * static_cast<std::size_t>(layout_.source_width);
  const std::array<Argb, 256>& colours = *colours_;
  // Each source pixel through the palette once.
  Argb* rc = row_colours_.data();
  for (int x = 0; x < layout_.source_width; ++x) rc[x] = colours[in[x]];
  Argb* out = cache_[k].data();
  // Each source pixel's run of whole columns, then the blended columns over
  // the gaps between runs. A run is written four words at a time, past its
  // end too: the next run, the blends and the row's padding take what is
  // written beyond it, and no branch on a run's length (2, 3 and 4 alternate
  // at most sizes) goes astray.
  for (const Run& run : runs_) {
    const Argb c = rc[run.pixel];
    const Argb four[kRunStore] = {c, c, c, c};
    Argb* at = out + run.first;
    if (run.count <= kRunStore) {
      std::memcpy(at, four, sizeof four);
    } else {
      for (int n = 0; n < run.count; n += kRunStore) std::memcpy(at + n, four, sizeof four);
    }
  }
  // Every border's blend, byte by byte over the row (vector code), then each
  // into its column.
  if (column_blends_.empty()) return out;
  BlendBorders(rc, border_weight_rest_.data(), border_weight_.data(), border_blends_.data(),
               border_blends_.size());
  const Argb* borders = border_blends_.data();
  for (const ColumnBlend& blend : column_blends_) {
    out[blend.column] =
        blend.weight == 0 ? borders[blend.a] : Blend(rc[blend.a], rc[blend.b], blend.weight);
  }
  return out;
}

void CpuScaler::Present(const std::uint8_t* source, const std::array<Argb, 256>& colours,
                        void* output, std::size_t pitch) {
  auto* base = static_cast<std::uint8_t*>(output);
  const auto row_at = [&](int y) {
    return reinterpret_cast<Argb*>(base + pitch * static_cast<std::size_t>(y));
  };
  const std::size_t full_row = static_cast<std::size_t>(output_width_) * sizeof(Argb);
  const ScaleLayout& l = layout_;
  if (l.width <= 0 || l.height <= 0) {
    for (int y = 0; y < output_height_; ++y) std::memset(row_at(y), 0, full_row);
    return;
  }
  source_ = source;
  colours_ = &colours;
  cached_row_ = {-1, -1};
  // The bars above and below, then each row: its bars left and right and the
  // picture's part.
  for (int y = 0; y < l.y; ++y) std::memset(row_at(y), 0, full_row);
  for (int y = l.y + l.height; y < output_height_; ++y) std::memset(row_at(y), 0, full_row);
  const std::size_t left = static_cast<std::size_t>(l.x) * sizeof(Argb);
  const std::size_t picture = static_cast<std::size_t>(l.width) * sizeof(Argb);
  const std::size_t right = full_row - left - picture;
  const Argb* previous = nullptr;
  int previous_row = -1;
  for (int j = 0; j < l.height; ++j) {
    Argb* out = row_at(l.y + j);
    if (left) std::memset(out, 0, left);
    if (right) std::memset(out + l.x + l.width, 0, right);
    Argb* dest = out + l.x;
    const Tap& tap = rows_[static_cast<std::size_t>(j)];
    if (tap.weight == 0) {
      // A whole row: the same as the row above when that showed the same
      // source row, else that source row's expansion.
      if (previous_row == tap.a && previous) {
        std::memcpy(dest, previous, picture);
      } else {
        std::memcpy(dest, Expanded(tap.a), picture);
      }
      previous = dest;
      previous_row = tap.a;
    } else {
      const Argb* a = Expanded(tap.a);
      const Argb* b = Expanded(tap.b);
      BlendRow(a, b, tap.weight, dest, l.width);
      previous = nullptr;
      previous_row = -1;
    }
  }
}

}  // namespace moonform::scaler
