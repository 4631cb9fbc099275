// SPDX-License-Identifier: GPL-2.0-or-later
// The picture made on the CPU against the one SDL's renderer makes of the
// same frame by the window's GPU path (nearest-neighbour prescale into a
// target texture, then the linear filter to the window), here on SDL's
// software renderer drawing into memory.
#include "scaler/cpu_scaler.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "window/scale_layout.h"

namespace moonform::window {
namespace {

using scaler::Argb;

// A frame with a block of every colour on every scale: single pixels, stripes,
// large areas.
std::vector<std::uint8_t> Pattern(int width, int height) {
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) *
                                  static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
      if (y > height / 2) v = static_cast<std::uint8_t>((x / 16 + y / 10) % 2 ? 15 : 1);
      frame[static_cast<std::size_t>(y * width + x)] = v;
    }
  }
  return frame;
}

platform::Palette TestPalette() {
  platform::Palette p;
  for (int i = 0; i < 256; ++i) {
    p[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                      static_cast<std::uint8_t>(i / 4),
                                      static_cast<std::uint8_t>(63 - i % 64)};
  }
  return p;
}

// The renderer's picture of the frame, as the window's GPU path draws it.
std::vector<Argb> RendererPicture(const std::vector<std::uint8_t>& frame, int source_width,
                                  int source_height, const std::array<Argb, 256>& colours,
                                  const ScaleLayout& l, int width, int height) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SDL_Texture* screen = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                          SDL_TEXTUREACCESS_STREAMING, source_width, source_height);
  SDL_SetTextureScaleMode(screen, SDL_ScaleModeNearest);
  std::vector<Argb> argb(frame.size());
  for (std::size_t i = 0; i < frame.size(); ++i) argb[i] = colours[frame[i]];
  SDL_UpdateTexture(screen, nullptr, argb.data(), source_width * 4);
  SDL_Texture* target =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                        source_width * l.prescale_x, source_height * l.prescale_y);
  SDL_SetTextureScaleMode(target, SDL_ScaleModeLinear);
  const SDL_Rect out{l.x, l.y, l.width, l.height};
  SDL_SetRenderTarget(renderer, target);
  SDL_RenderCopy(renderer, screen, nullptr, nullptr);
  SDL_SetRenderTarget(renderer, nullptr);
  SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  SDL_RenderClear(renderer);
  SDL_RenderCopy(renderer, l.exact() ? screen : target, nullptr, &out);
  SDL_RenderPresent(renderer);
  std::vector<Argb> shown(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), width * 4);
  SDL_DestroyTexture(target);
  SDL_DestroyTexture(screen);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(surface);
  return shown;
}

int ChannelDifference(Argb a, Argb b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

TEST(CpuScalerTest, DrawsWhatTheRenderersLinearFilterDraws) {
  const struct {
    int width;
    int height;
    cli::Aspect aspect;
    int source_width;
    int source_height;
  } cases[] = {
      {320, 240, cli::Aspect::kVga, 320, 200},   // 1 x 2 prescale, shrunk to 1 x 1.2
      {1152, 864, cli::Aspect::kVga, 320, 200},  // 4 x 5 shrunk to 3.6 x 4.32
      {1280, 960, cli::Aspect::kVga, 320, 200},  // exact across, 4.8 down
      {1920, 1440, cli::Aspect::kVga, 320, 200},
      {1001, 757, cli::Aspect::kVga, 320, 200},    // odd sizes, bars
      {997, 1203, cli::Aspect::kVga, 320, 200},    // taller than wide: bars above and below
      {640, 400, cli::Aspect::kSquare, 320, 200},  // exact: no linear step at all
      {1000, 700, cli::Aspect::kSquare, 320, 200},
      {1024, 768, cli::Aspect::kVga, 640, 400},  // the text screen
      {1280, 960, cli::Aspect::kVga, 640, 400},
      {731, 509, cli::Aspect::kSquare, 640, 400},
  };
  const std::array<Argb, 256> colours = scaler::ArgbPalette(TestPalette());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " from " +
                 std::to_string(c.source_width) + "x" + std::to_string(c.source_height));
    const std::vector<std::uint8_t> frame = Pattern(c.source_width, c.source_height);
    const ScaleLayout l =
        ComputeScaleLayout(c.width, c.height, c.aspect, c.source_width, c.source_height);
    const std::vector<Argb> want =
        RendererPicture(frame, c.source_width, c.source_height, colours, l, c.width, c.height);

    scaler::CpuScaler scaler;
    scaler.Configure(l, c.width, c.height);
    // Rows padded beyond the width, as a window surface's may be.
    const std::size_t pitch = static_cast<std::size_t>(c.width + 3) * 4;
    std::vector<Argb> got(pitch / 4 * static_cast<std::size_t>(c.height), 0x12345678);
    scaler.Present(frame.data(), colours, got.data(), pitch);

    // Exact wherever neither the row nor the column is a blend, but for a
    // row or column here and there where the renderer's fixed-point position
    // lands a hair off a block's edge and blends a little; everywhere within
    // the linear filter's rounding (the renderer blends vertically first,
    // keeping more bits).
    std::vector<bool> row_off(static_cast<std::size_t>(c.height));
    std::vector<bool> column_off(static_cast<std::size_t>(c.width));
    int worst = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const Argb g =
            got[static_cast<std::size_t>(y) * (pitch / 4) + static_cast<std::size_t>(x)] |
            0xFF000000u;
        const Argb w = want[static_cast<std::size_t>(y * c.width + x)] | 0xFF000000u;
        if (g == w) continue;
        worst = std::max(worst, ChannelDifference(g, w));
        const bool inside = x >= l.x && x < l.x + l.width && y >= l.y && y < l.y + l.height;
        ASSERT_TRUE(inside) << "the bars differ at " << x << "," << y;
        const bool row_blend = scaler.RowBlended(y - l.y);
        const bool column_blend = scaler.ColumnBlended(x - l.x);
        if (!row_blend && !column_blend) {
          row_off[static_cast<std::size_t>(y)] = true;
          column_off[static_cast<std::size_t>(x)] = true;
        }
      }
    }
    EXPECT_LE(worst, 3);
    const auto rows_off = std::count(row_off.begin(), row_off.end(), true);
    const auto columns_off = std::count(column_off.begin(), column_off.end(), true);
    EXPECT_TRUE(rows_off <= 2 || columns_off <= 2)
        << rows_off << " rows, " << columns_off << " columns differ outside the blends";
  }
}

TEST(CpuScalerTest, BlendsOnlyTheRowsAndColumnsThatStraddleTwoBlocks) {
  // One white pixel on black at 1152 x 864 (4 x 5 blocks shrunk to 3.6 x
  // 4.32): 3 or 4 pure columns and 4 or 5 pure rows, at most one blend on
  // either side, and black everywhere else.
  std::vector<std::uint8_t> frame(64000, 0);
  frame[100 * 320 + 160] = 15;
  const ScaleLayout l = ComputeScaleLayout(1152, 864, cli::Aspect::kVga);
  scaler::CpuScaler scaler;
  scaler.Configure(l, 1152, 864);
  std::vector<Argb> got(1152 * 864);
  scaler.Present(frame.data(), scaler::ArgbPalette(platform::DefaultVgaPalette()), got.data(),
                 1152 * 4);
  int lit_columns = 0;
  int pure_columns = 0;
  int lit_rows = 0;
  int pure_rows = 0;
  for (int x = 0; x < 1152; ++x) {
    bool lit = false;
    bool pure = false;
    for (int y = 0; y < 864; ++y) {
      const Argb p = got[static_cast<std::size_t>(y * 1152 + x)] & 0xFFFFFF;
      lit |= p != 0;
      pure |= p == 0xFFFFFF;
    }
    lit_columns += lit;
    pure_columns += pure;
  }
  for (int y = 0; y < 864; ++y) {
    bool lit = false;
    bool pure = false;
    for (int x = 0; x < 1152; ++x) {
      const Argb p = got[static_cast<std::size_t>(y * 1152 + x)] & 0xFFFFFF;
      lit |= p != 0;
      pure |= p == 0xFFFFFF;
    }
    lit_rows += lit;
    pure_rows += pure;
  }
  EXPECT_GE(pure_columns, 3);
  EXPECT_LE(lit_columns, pure_columns + 2);
  EXPECT_LE(lit_columns, 5);
  EXPECT_GE(pure_rows, 4);
  EXPECT_LE(lit_rows, pure_rows + 2);
  EXPECT_LE(lit_rows, 6);
}

}  // namespace
}  // namespace moonform::window
