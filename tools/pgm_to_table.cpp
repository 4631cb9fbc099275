// Build tool: turns the logo artwork (a PGM image, binary P5 or plain P2, of
// palette indices) into the C++ source of a constant table, one commented line
// per picture row.
//
//   pgm_to_table INPUT.pgm OUTPUT.cpp SYMBOL WIDTH HEIGHT HEADER
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& why) {
  std::cerr << "pgm_to_table: " << why << "\n";
  std::exit(1);
}

// Skips blanks and '#' comments of the PGM header.
void SkipSpace(const std::string& s, std::size_t& i) {
  while (i < s.size()) {
    if (s[i] == '#') {
      while (i < s.size() && s[i] != '\n') ++i;
    } else if (std::isspace(static_cast<unsigned char>(s[i]))) {
      ++i;
    } else {
      break;
    }
  }
}

long ReadNumber(const std::string& s, std::size_t& i) {
  SkipSpace(s, i);
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) Fail("bad PGM header");
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
    v = v * 10 + (s[i++] - '0');
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) Fail("usage: pgm_to_table INPUT OUTPUT SYMBOL WIDTH HEIGHT HEADER");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) Fail(std::string("cannot read ") + argv[1]);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long want_w = std::atol(argv[4]);
  const long want_h = std::atol(argv[5]);

  if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '2')) Fail("not a P5 or P2 PGM");
  const bool binary = s[1] == '5';
  std::size_t i = 2;
  const long w = ReadNumber(s, i);
  const long h = ReadNumber(s, i);
  const long maxval = ReadNumber(s, i);
  if (w != want_w || h != want_h) {
    Fail("picture is " + std::to_string(w) + "x" + std::to_string(h) + ", expected " +
         std::to_string(want_w) + "x" + std::to_string(want_h));
  }
  if (maxval != 255) Fail("maxval must be 255 (one palette index a pixel)");

  std::vector<int> px;
  px.reserve(static_cast<std::size_t>(w * h));
  if (binary) {
    ++i;  // the single blank after maxval
    if (s.size() - i < static_cast<std::size_t>(w * h)) Fail("picture data is short");
    for (long k = 0; k < w * h; ++k) px.push_back(static_cast<unsigned char>(s[i + k]));
  } else {
    for (long k = 0; k < w * h; ++k) px.push_back(static_cast<int>(ReadNumber(s, i)));
  }

  std::ostringstream out;
  out << "// Generated from " << argv[1] << " by tools/pgm_to_table; edit the picture, not this.\n";
  out << "#include \"" << argv[6] << "\"\n\nnamespace moonform {\n\n";
  out << "const std::array<std::uint8_t, " << w * h << "> " << argv[3] << " = {\n";
  for (long y = 0; y < h; ++y) {
    out << "    // row " << y << "\n   ";
    for (long x = 0; x < w; ++x) out << " " << px[static_cast<std::size_t>(y * w + x)] << ",";
    out << "\n";
  }
  out << "};\n\n}  // namespace moonform\n";

  std::ofstream o(argv[2], std::ios::binary);
  o << out.str();
  if (!o) Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
