// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the sheet of every glyph of the pixel font (glyph_sheet.h) as an
// indexed PNG, the documentation's docs/glyphs.png:
//
//   glyph_sheet OUTPUT.png
//
// (`make glyphs` runs it on docs/glyphs.png; the form file's tests fail while
// that picture is not the sheet the font draws.)
#include "glyph_sheet.h"

#include <cstdio>
#include <fstream>
#include <string>

#include "png/png_writer.h"

namespace {

// A display nobody watches: the sheet is drawn once and read from it.
class SheetDisplay : public moonform::platform::Display {
 private:
  void FrameStep() override {}
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: glyph_sheet OUTPUT.png\n");
    return 2;
  }
  SheetDisplay display;
  moonform::glyph_sheet::Draw(display);
  std::string reason;
  const auto png = moonform::png::EncodeScreenPng(display.frame(), display.palette(), &reason);
  if (png.empty()) {
    std::fprintf(stderr, "glyph_sheet: %s\n", reason.c_str());
    return 1;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "glyph_sheet: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
