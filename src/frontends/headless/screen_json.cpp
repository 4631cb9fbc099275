// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/screen_json.h"

#include <nlohmann/json.hpp>

#include "pc/cp437.h"
#include "posix/atomic_file.h"

namespace moonform::headless {

// Turns a text screen into a JSON document and writes it out whole. The grid is walked row by row,
// building two strings side by side, one of characters and one of colours, which become parallel
// arrays. The writer builds the complete text before it opens the way to the file.
std::string ScreenJson(const platform::TextScreen& screen) {
  static constexpr char kHex[] = "0123456789abcdef";
  nlohmann::ordered_json text = nlohmann::ordered_json::array();
  nlohmann::ordered_json fg = nlohmann::ordered_json::array();
  for (int y = 0; y < screen.rows(); ++y) {
    std::string row_text;
    std::string row_fg;
    for (int x = 0; x < screen.columns(); ++x) {
      const platform::TextCell& cell = screen.Cell(x, y);
      // A character may take several UTF-8 bytes, so a column is found by counting code points
      // here, but by plain index in `row_fg`.
      pc::AppendUtf8(row_text, pc::Cp437ToUnicode(cell.ch));
      // The mask keeps the index inside the sixteen digits.
      row_fg += kHex[cell.fg & 0x0F];
    }
    text.push_back(std::move(row_text));
    fg.push_back(std::move(row_fg));
  }
  // The ordered type keeps keys as inserted, so these assignments fix the order in the output.
  nlohmann::ordered_json doc;
  doc["columns"] = screen.columns();
  doc["rows"] = screen.rows();
  doc["text"] = std::move(text);
  doc["fg"] = std::move(fg);
  doc["cursor"] = {
      {"x", screen.CursorX()}, {"y", screen.CursorY()}, {"visible", screen.CursorVisible()}};
  return doc.dump(2) + "\n";
}

bool WriteScreenJson(const platform::TextScreen& screen, const std::string& path,
                     std::string* error) {
  const std::string json = ScreenJson(screen);
  std::string why;
  // On failure `error` is written without a null test, so callers must pass a real string.
  if (!posix::WriteFileWhole(
          path, std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()), &why)) {
    *error = "--screen-out: " + why;
    return false;
  }
  return true;
}

}  // namespace moonform::headless
