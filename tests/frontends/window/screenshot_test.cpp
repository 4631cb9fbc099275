#include "window/screenshot.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace moonform::frontends {
namespace {

TEST(RenderScreenshot4x3, EnlargesEachPixelToAFiveBySixBlock) {
  platform::FrameBuffer frame{};
  platform::Palette palette{};
  palette[1] = {63, 0, 0};
  palette[2] = {0, 32, 63};
  frame[0] = 1;                // (0, 0)
  frame[199 * 320 + 319] = 2;  // (319, 199)
  frame[64000] = 1;            // the hidden tail is not shown
  const std::vector<std::uint8_t> rgb = RenderScreenshot4x3(frame, palette);
  ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * 1600 + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(4, 5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(5, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(0, 6), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(1595, 1194), (std::array<int, 3>{0, 130, 255}));
  EXPECT_EQ(at(1599, 1199), (std::array<int, 3>{0, 130, 255}));
  EXPECT_EQ(at(1594, 1199), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(1599, 1193), (std::array<int, 3>{0, 0, 0}));
}

TEST(SaveScreenshot, NeverOverwritesAFile) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("moonform-names-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Someone else's files: 0001 is taken whole, of 0002 only the 4:3 copy.
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002-4x3.png"}) {
    std::ofstream(dir / name) << "keep";
  }
  platform::FrameBuffer frame{};
  std::string saved;
  std::string error;
  ASSERT_TRUE(SaveScreenshot(dir.string(), frame, platform::DefaultVgaPalette(), &saved, &error))
      << error;
  EXPECT_EQ(saved, (dir / "moonform-0003.png").string());
  EXPECT_TRUE(std::filesystem::exists(dir / "moonform-0003-4x3.png"));
  EXPECT_FALSE(std::filesystem::exists(dir / "moonform-0002.png"));
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002-4x3.png"}) {
    std::ifstream in(dir / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep") << name;
  }
  std::filesystem::remove_all(dir);
}

TEST(SaveScreenshot, ReportsADirectoryItCannotWriteTo) {
  platform::FrameBuffer frame{};
  std::string saved;
  std::string error;
  EXPECT_FALSE(SaveScreenshot("/nonexistent-moonform-dir", frame, platform::DefaultVgaPalette(),
                              &saved, &error));
  EXPECT_NE(error.find("/nonexistent-moonform-dir/moonform-0001.png"), std::string::npos) << error;
}

}  // namespace
}  // namespace moonform::frontends
