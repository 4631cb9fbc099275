// SPDX-License-Identifier: GPL-2.0-or-later
// The libchafa renderer. Chafa scales the screen to 8 x 8 pixels a cell and
// picks for each cell the symbol and two colours that fit best; its cells are
// read back and go through the same change encoder as every other renderer.
#include "terminal/chafa_picture.h"

#include <chafa.h>

#include <vector>

namespace moonform::terminal {
namespace {

// Render turns palette indices into packed RGB, has the canvas match symbols to them, and copies
// the result into the caller's grid. The symbol map is made once and serves each canvas in turn,
// while the canvas lasts only as long as the grid keeps its size.
class ChafaRenderer final : public PictureRenderer {
 public:
  ChafaRenderer() {
    symbols_ = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_BORDER |
                                               CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_DOT));
  }
  ~ChafaRenderer() override {
    if (canvas_) chafa_canvas_unref(canvas_);
    chafa_symbol_map_unref(symbols_);
  }
  // A copy would hold the same raw pointers, and both destructors would release them.
  ChafaRenderer(const ChafaRenderer&) = delete;
  ChafaRenderer& operator=(const ChafaRenderer&) = delete;

  void Render(const platform::FrameBuffer& frame, const platform::Palette& palette,
              CellGrid& grid) override {
    // A canvas's geometry is fixed when it is made; the first call always builds one, as canvas_
    // is still null.
    if (!canvas_ || cols_ != grid.cols || rows_ != grid.rows) Rebuild(grid.cols, grid.rows);
    Rgb24 colour[256];
    for (int i = 0; i < 256; ++i) colour[i] = PaletteColour(palette[i]);
    rgb_.resize(platform::kVisibleBytes * 3);
    for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) {
      const Rgb24 c = colour[frame[i]];
      // Bytes go in as R, G, B: 0x123456 is stored as 0x12, 0x34, 0x56.
      rgb_[3 * i] = static_cast<guint8>(c >> 16);
      rgb_[3 * i + 1] = static_cast<guint8>(c >> 8);
      rgb_[3 * i + 2] = static_cast<guint8>(c);
    }
    chafa_canvas_draw_all_pixels(canvas_, CHAFA_PIXEL_RGB8, rgb_.data(), platform::kScreenWidth,
                                 platform::kScreenHeight, platform::kScreenWidth * 3);
    for (int y = 0; y < grid.rows; ++y) {
      for (int x = 0; x < grid.cols; ++x) {
        gint fg = 0, bg = 0;
        chafa_canvas_get_raw_colors_at(canvas_, x, y, &fg, &bg);
        Cell& cell = grid.at(x, y);
        cell.ch = chafa_canvas_get_char_at(canvas_, x, y);
        // Chafa gives -1 for a transparent colour, which becomes black here.
        cell.fg = static_cast<Rgb24>(fg < 0 ? 0 : fg) & 0xFFFFFF;
        cell.bg = static_cast<Rgb24>(bg < 0 ? 0 : bg) & 0xFFFFFF;
        // Stored as a blank over its own colour, it compares equal in SameLook to a space on that
        // background, so an unchanged look isn't sent again.
        if (cell.ch == U'\u2588') cell = {U' ', cell.fg, cell.fg};  // a full block
      }
    }
  }

 private:
  void Rebuild(int cols, int rows) {
    if (canvas_) chafa_canvas_unref(canvas_);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, cols, rows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_symbol_map(config, symbols_);
    // The factor runs from 0 to 1; a low one trades quality of match for speed.
    chafa_canvas_config_set_work_factor(config, 0.2f);
    canvas_ = chafa_canvas_new(config);
    // The canvas holds its own copy of the settings, so this reference can go.
    chafa_canvas_config_unref(config);
    cols_ = cols;
    rows_ = rows;
  }

  ChafaSymbolMap* symbols_ = nullptr;
  ChafaCanvas* canvas_ = nullptr;
  int cols_ = 0;
  int rows_ = 0;
  std::vector<guint8> rgb_;
};

}  // namespace

std::unique_ptr<PictureRenderer> MakeChafaRenderer() {
  return std::make_unique<ChafaRenderer>();
}

}  // namespace moonform::terminal
