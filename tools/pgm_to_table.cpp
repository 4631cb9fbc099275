// Build tool: turns the logo artwork (a PGM image, binary P5 or plain P2, of
// palette indices) into the C++ source of a constant table, one commented line
// per picture row.
//
//   pgm_to_table INPUT.pgm OUTPUT.cpp SYMBOL WIDTH HEIGHT HEADER
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "pgm_image.h"

int main(int argc, char** argv) {
  const std::string tool = "pgm_to_table";
  if (argc != 7) pgm::Fail(tool, "usage: pgm_to_table INPUT OUTPUT SYMBOL WIDTH HEIGHT HEADER");
  const pgm::Image image = pgm::Read(tool, argv[1]);
  const long w = image.width;
  const long h = image.height;
  const long want_w = std::atol(argv[4]);
  const long want_h = std::atol(argv[5]);
  if (w != want_w || h != want_h) {
    pgm::Fail(tool, "picture is " + std::to_string(w) + "x" + std::to_string(h) + ", expected " +
                        std::to_string(want_w) + "x" + std::to_string(want_h));
  }
  const std::vector<unsigned char>& px = image.pixels;

  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by tools/pgm_to_table; edit the picture, not this.\n";
  out << "#include \"" << argv[6] << "\"\n\nnamespace moonform {\n\n";
  out << "const std::array<std::uint8_t, " << w * h << "> " << argv[3] << " = {\n";
  for (long y = 0; y < h; ++y) {
    out << "    // row " << y << "\n   ";
    for (long x = 0; x < w; ++x) out << " " << int{px[static_cast<std::size_t>(y * w + x)]} << ",";
    out << "\n";
  }
  out << "};\n\n}  // namespace moonform\n";

  std::ofstream o(argv[2], std::ios::binary);
  o << out.str();
  if (!o) pgm::Fail(tool, std::string("cannot write ") + argv[2]);
  return 0;
}
