// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_text_mirror.h"

#include <string>
#include <vector>

#include "pc/cp437.h"
#include "platform/display.h"
#include "textmode/text_renderer.h"
#include "web/rgba_picture.h"
#include "web/web_page.h"

namespace moonform::web {

// Mirrors a text screen to the page in two forms, text rows and a pair of pictures. The change
// tracker calls `Flush` through the callback given here, and the owner may call it too; it sends
// the changed rows and cursor, then has `SendPictures` redraw both pictures if anything changed.
// The picture buffers are allocated once and reused: one palette index a pixel, and four bytes a
// pixel for each RGBA copy.
WebTextMirror::WebTextMirror(platform::TextScreen& screen)
    : screen_(screen),
      changes_(screen, [this] { Flush(); }),
      indices_(textmode::kPictureBytes),
      shown_(textmode::kPictureBytes * 4),
      hidden_(textmode::kPictureBytes * 4) {}

void WebTextMirror::Flush() {
  const int columns = screen_.columns();
  std::string text;
  // One buffer serves all rows, as `SetTextRow` doesn't keep the pointer.
  std::vector<std::uint8_t> colours(static_cast<std::size_t>(columns));
  bool changed = false;
  for (int y = 0; y < screen_.rows(); ++y) {
    if (!changes_.TakeRow(y)) continue;
    changed = true;
    text.clear();
    for (int x = 0; x < columns; ++x) {
      const platform::TextCell& cell = screen_.Cell(x, y);
      // A character may take up to three bytes in UTF-8 (a full block does), so the byte length of
      // `text` can exceed `columns`.
      pc::AppendUtf8(text, pc::Cp437ToUnicode(cell.ch));
      colours[static_cast<std::size_t>(x)] = cell.fg;
    }
    page::SetTextRow(y, text.c_str(), colours.data(), columns);
  }
  // The cursor is drawn into the pictures, so a cursor change alone also calls for new ones.
  if (changes_.TakeCursor()) {
    changed = true;
    const int shape = !screen_.CursorVisible() ? page::kCursorHidden
                      : screen_.CursorLow()    ? page::kCursorLow
                                               : page::kCursorTall;
    page::SetTextCursor(screen_.CursorX(), screen_.CursorY(), shape);
  }
  if (changed) SendPictures();
}

void WebTextMirror::SendPictures() {
  // The renderer draws the 80 x 25 screen; any other size would not fit the
  // page's picture.
  if (screen_.columns() * textmode::kCellWidth != textmode::kPictureWidth ||
      screen_.rows() * textmode::kCellHeight != textmode::kPictureHeight) {
    return;
  }
  for (const bool cursor_on : {true, false}) {
    // Both passes share `indices_`, so each must be converted to RGBA before the next one draws
    // over it.
    textmode::RenderTextScreen(screen_, cursor_on, indices_);
    PictureToRgba(indices_.data(), indices_.size(), textmode::TextPalette(),
                  (cursor_on ? shown_ : hidden_).data());
  }
  page::PutTextPictures(shown_.data(), hidden_.data(), textmode::kPictureWidth,
                        textmode::kPictureHeight);
}

}  // namespace moonform::web
