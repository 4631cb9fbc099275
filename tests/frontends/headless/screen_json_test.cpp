// SPDX-License-Identifier: GPL-2.0-or-later
// The final text screen as --screen-out writes it.
#include "headless/screen_json.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "finale/closing_screen.h"
#include "pc/cp437.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/files.h"
#include "support/run_program.h"

namespace moonform::headless {
namespace {

using testing::ReadFile;

// Builds a small screen through TextScreen's own calls, parses what ScreenJson returns and checks
// sizes, text, colours and cursor cell by cell. The two writes at the bottom right come first,
// because the scroll they cause moves them from row 24 to row 23, where the checks look.
TEST(ScreenJsonTest, HoldsEveryRowAsUnicodeAndHexColours) {
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  screen.RestoreTextMode();
  screen.GotoXY(78, 24);
  screen.SetColour(14);
  screen.WriteChar(0xAB);  // ½
  screen.SetColour(10);
  screen.WriteChar(0x00);  // shows as a blank; writing the last cell scrolls
  // Colour 10 is still set, so this cell's digit in row 0 is a.
  screen.GotoXY(0, 0);
  screen.WriteChar(0xB3);  // │
  screen.GotoXY(17, 4);
  HideCursor(screen);

  const auto doc = nlohmann::json::parse(ScreenJson(screen));
  EXPECT_EQ(doc["columns"], 80);
  EXPECT_EQ(doc["rows"], 25);
  ASSERT_EQ(doc["text"].size(), 25u);
  ASSERT_EQ(doc["fg"].size(), 25u);
  // Characters are counted, not bytes: row 0 holds 82 bytes for its 80 columns, as U+2502 takes
  // three.
  for (std::size_t y = 0; y < 25; ++y) {
    const std::string row = doc["text"][y];
    std::size_t pos = 0;
    int count = 0;
    while (pos < row.size()) {
      pc::DecodeUtf8(row, pos);
      ++count;
    }
    EXPECT_EQ(count, 80) << "row " << y;
    EXPECT_EQ(doc["fg"][y].get<std::string>().size(), 80u) << "row " << y;
  }
  EXPECT_EQ(doc["text"][0].get<std::string>().substr(0, 4), "\u2502 ");
  // Byte 78 is also column 78 here, since only one-byte blanks come before it.
  EXPECT_EQ(doc["text"][23].get<std::string>().substr(78), "\u00BD ");
  EXPECT_EQ(doc["fg"][0].get<std::string>().substr(0, 2), "a7");
  // Column 77 keeps the default 7; 14 and 10 follow as e and a.
  EXPECT_EQ(doc["fg"][23].get<std::string>().substr(77), "7ea");
  EXPECT_EQ(doc["cursor"], (nlohmann::json{{"x", 17}, {"y", 4}, {"visible", false}}));

  // The keys stand in the documented order.
  const std::string json = ScreenJson(screen);
  // Checked on the raw string, because nlohmann::json sorts an object's keys when it parses.
  EXPECT_LT(json.find("\"columns\""), json.find("\"rows\""));
  EXPECT_LT(json.find("\"rows\""), json.find("\"text\""));
  EXPECT_LT(json.find("\"text\""), json.find("\"fg\""));
  EXPECT_LT(json.find("\"fg\""), json.find("\"cursor\""));
}

TEST(ScreenJsonTest, WritesTheFileOrSaysWhyNot) {
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  const testing::TempDir temp;
  const std::filesystem::path& dir = temp.path();
  std::string error;
  ASSERT_TRUE(WriteScreenJson(screen, (dir / "screen.json").string(), &error)) << error;
  EXPECT_EQ(ReadFile(dir / "screen.json"), ScreenJson(screen));

  // The directory "no" was never made, so the file can't be opened.
  EXPECT_FALSE(WriteScreenJson(screen, (dir / "no" / "screen.json").string(), &error));
  EXPECT_NE(error.find("--screen-out"), std::string::npos) << error;
}

}  // namespace
}  // namespace moonform::headless
