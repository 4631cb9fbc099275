// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_text_mirror.h"

#include <string>
#include <vector>

#include "pc/cp437.h"
#include "platform/display.h"
#include "web/web_page.h"

namespace moonform::web {

WebTextMirror::WebTextMirror(platform::TextScreen& screen)
    : screen_(screen), changes_(screen, [this] { Flush(); }) {
  std::uint8_t rgb[48];
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(platform::DefaultVgaPalette());
  for (int i = 0; i < 16; ++i) {
    rgb[3 * i + 0] = colours[i].r;
    rgb[3 * i + 1] = colours[i].g;
    rgb[3 * i + 2] = colours[i].b;
  }
  page::SetTextColours(rgb);
}

void WebTextMirror::Flush() {
  const int columns = screen_.columns();
  std::string text;
  std::vector<std::uint8_t> colours(static_cast<std::size_t>(columns));
  for (int y = 0; y < screen_.rows(); ++y) {
    if (!changes_.TakeRow(y)) continue;
    text.clear();
    for (int x = 0; x < columns; ++x) {
      const platform::TextCell& cell = screen_.Cell(x, y);
      pc::AppendUtf8(text, pc::Cp437ToUnicode(cell.ch));
      colours[x] = cell.fg;
    }
    page::SetTextRow(y, text.c_str(), colours.data(), columns);
  }
  if (changes_.TakeCursor()) {
    const int shape = !screen_.CursorVisible() ? 0 : screen_.CursorLow() ? 1 : 2;
    page::SetTextCursor(screen_.CursorX(), screen_.CursorY(), shape);
  }
}

}  // namespace moonform::web
