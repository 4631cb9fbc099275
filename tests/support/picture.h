// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Text pictures of parts of the frame buffer, and golden files holding them.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/display.h"

namespace moonform::testing {

// Which character stands for which palette index in a text picture; an index
// missing from the legend shows as '?'.
using Legend = std::map<std::uint8_t, char>;

// Columns x0..x1 of rows y0..y1 of the visible screen, one text line per row,
// preceded by a line naming the region.
inline std::string Picture(const platform::FrameBuffer& frame, int x0, int y0, int x1, int y1,
                           const Legend& legend) {
  std::ostringstream out;
  out << "region x " << x0 << ".." << x1 << " y " << y0 << ".." << y1 << "\n";
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const auto it = legend.find(frame[static_cast<std::size_t>(320 * y + x)]);
      out << (it == legend.end() ? '?' : it->second);
    }
    out << "\n";
  }
  return out.str();
}

// True when golden files are to be rewritten from what the code draws now:
// only on purpose, with MOONFORM_UPDATE_FIXTURES=1 in the environment.
inline bool UpdatingFixtures() {
  const char* v = std::getenv("MOONFORM_UPDATE_FIXTURES");
  return v != nullptr && std::string(v) == "1";
}

// Compares `actual` with the golden file at `path` (under the fixture
// directory), or rewrites the file when fixtures are being updated.
inline void ExpectGolden(const std::string& path, const std::string& actual) {
  const std::string full = std::string(MOONFORM_FIXTURES) + "/" + path;
  if (UpdatingFixtures()) {
    std::ofstream(full, std::ios::binary) << actual;
    return;
  }
  std::ifstream in(full, std::ios::binary);
  ASSERT_TRUE(in) << "missing golden file " << full
                  << " (run with MOONFORM_UPDATE_FIXTURES=1 to write it)";
  std::ostringstream want;
  want << in.rdbuf();
  EXPECT_EQ(actual, want.str()) << "picture differs from " << full;
}

}  // namespace moonform::testing
