// SPDX-License-Identifier: GPL-2.0-or-later
// The icon tool's reader of the artwork files: a PGM image, binary P5 or
// plain P2, whose samples are palette indices (maxval 255). Any fault ends
// the tool with one line on standard error naming it.
#pragma once

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace pgm {

struct Image {
  long width = 0;
  long height = 0;
  std::vector<unsigned char> pixels;  // row by row, one palette index a pixel
};

[[noreturn]] inline void Fail(const std::string& tool, const std::string& why) {
  std::cerr << tool << ": " << why << "\n";
  std::exit(1);
}

namespace detail {

// Skips blanks and '#' comments of the header.
inline void SkipSpace(const std::string& s, std::size_t& i) {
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

inline long ReadNumber(const std::string& tool, const std::string& s, std::size_t& i) {
  SkipSpace(s, i);
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
    Fail(tool, "bad PGM header");
  long v = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    v = v * 10 + (s[i++] - '0');
    if (v > 1000000) Fail(tool, "PGM number out of range");
  }
  return v;
}

}  // namespace detail

// Reads `path`; `tool` names the program in error lines.
inline Image Read(const std::string& tool, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail(tool, "cannot read " + path);
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '2')) Fail(tool, "not a P5 or P2 PGM");
  const bool binary = s[1] == '5';
  std::size_t i = 2;
  Image image;
  image.width = detail::ReadNumber(tool, s, i);
  image.height = detail::ReadNumber(tool, s, i);
  const long maxval = detail::ReadNumber(tool, s, i);
  if (maxval != 255) Fail(tool, "maxval must be 255 (one palette index a pixel)");

  const auto count = static_cast<std::size_t>(image.width * image.height);
  image.pixels.reserve(count);
  if (binary) {
    ++i;  // the single blank after maxval
    if (s.size() < i || s.size() - i < count) Fail(tool, "picture data is short");
    image.pixels.assign(s.begin() + static_cast<long>(i), s.begin() + static_cast<long>(i + count));
  } else {
    for (std::size_t k = 0; k < count; ++k) {
      const long v = detail::ReadNumber(tool, s, i);
      if (v > 255) Fail(tool, "sample above maxval");
      image.pixels.push_back(static_cast<unsigned char>(v));
    }
  }
  return image;
}

}  // namespace pgm
