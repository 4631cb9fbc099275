// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/screenshot.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/run_program.h"

namespace moonform::window {
namespace {

// Checks the 4:3 enlargement pixel by pixel, then saves pictures into real directories to pin down
// naming, failure reports and cleanup. The saving tests that use a directory compare its whole
// contents through Entries, whose set of bare names makes listing order irrelevant and shows up a
// stray file as well as a missing one. The last test forks, so that a file size limit binds the
// child alone, and gets the outcome back through a pipe.
std::set<std::string> Entries(const std::filesystem::path& d) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(d))
    names.insert(e.path().filename().string());
  return names;
}

TEST(RenderScreenshot4x3, EnlargesEachPixelToAFiveBySixBlock) {
  platform::FrameBuffer frame{};
  platform::Palette palette{};
  // Palette channels run from 0 to 63 and come out as 0 to 255: 63 gives 255, and 32 gives 130
  // rather than the 128 of a plain shift by two.
  palette[1] = {63, 0, 0};
  palette[2] = {0, 32, 63};
  frame[0] = 1;                // (0, 0)
  // Index 63999, the last of the 320 x 200 visible pixels; 64000 below is the first one past them.
  frame[199 * 320 + 319] = 2;  // (319, 199)
  frame[64000] = 1;            // the hidden tail is not shown
  const std::vector<std::uint8_t> rgb = RenderScreenshot4x3(frame, palette);
  // 320 x 5 by 200 x 6, at three bytes a pixel.
  ASSERT_EQ(rgb.size(), 1600u * 1200u * 3u);
  auto at = [&](int x, int y) {
    const std::uint8_t* p = &rgb[static_cast<std::size_t>(y * 1600 + x) * 3];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(0, 0), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(4, 5), (std::array<int, 3>{255, 0, 0}));
  EXPECT_EQ(at(5, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(0, 6), (std::array<int, 3>{0, 0, 0}));
  // Column 319 starts at 319 x 5 = 1595 and row 199 at 199 x 6 = 1194; one step left or up is
  // already the neighbour's block, which is black.
  EXPECT_EQ(at(1595, 1194), (std::array<int, 3>{0, 130, 255}));
  EXPECT_EQ(at(1599, 1199), (std::array<int, 3>{0, 130, 255}));
  EXPECT_EQ(at(1594, 1199), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(at(1599, 1193), (std::array<int, 3>{0, 0, 0}));
}

TEST(SaveScreenshot, NeverOverwritesAFile) {
  const testing::TempDir temp("names");
  const std::filesystem::path& dir = temp.path();
  // Someone else's files: 0001 is taken whole, of 0002 only the 4:3 copy;
  // 0003 is a link to nowhere, which is a taken name and never followed.
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002-4x3.png"}) {
    std::ofstream(dir / name) << "keep";
  }
  // A check that follows links would report this name as free, since its target doesn't exist.
  std::filesystem::create_symlink(dir / "victim", dir / "moonform-0003.png");
  platform::FrameBuffer frame{};
  std::string saved;
  std::string error;
  ASSERT_TRUE(SaveScreenshot(dir.string(), frame, platform::DefaultVgaPalette(), &saved, &error))
      << error;
  // The two names are taken as a pair, so 0002 is passed over although its raw name is free.
  EXPECT_EQ(saved, (dir / "moonform-0004.png").string());
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"moonform-0001.png", "moonform-0001-4x3.png",
                                                 "moonform-0002-4x3.png", "moonform-0003.png",
                                                 "moonform-0004.png", "moonform-0004-4x3.png"}));
  // Writing through the link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
  for (const char* name : {"moonform-0001.png", "moonform-0001-4x3.png", "moonform-0002-4x3.png"}) {
    std::ifstream in(dir / name);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep") << name;
  }
}

TEST(SaveScreenshot, ReportsADirectoryItCannotWriteTo) {
  platform::FrameBuffer frame{};
  std::string saved;
  std::string error;
  // The message has to carry both the path and the system's reason.
  EXPECT_FALSE(SaveScreenshot("/nonexistent-moonform-dir", frame, platform::DefaultVgaPalette(),
                              &saved, &error));
  EXPECT_NE(error.find("/nonexistent-moonform-dir: No such file or directory"), std::string::npos)
      << error;
}

// A size limit that the 4:3 copy crosses, in a child process: neither picture
// stands afterwards, nothing partial is left, and the line gives the reason.
TEST(SaveScreenshot, AFailedWriteLeavesNeitherPicture) {
  const testing::TempDir temp("limit");
  const std::filesystem::path& dir = temp.path();
  platform::FrameBuffer frame{};
  std::uint32_t x = 7;
  // The fixed seed gives the same noise on each run, and noise hardly compresses, which keeps the
  // files large. The top byte is used because the low bits of such a generator repeat after short
  // periods.
  for (auto& pixel : frame) pixel = static_cast<std::uint8_t>((x = x * 134775813u + 1u) >> 24);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    // By default this signal kills the process at the limit; ignored, it lets the write fail with
    // EFBIG, "File too large".
    std::signal(SIGXFSZ, SIG_IGN);
    // The raw picture of this noise takes about 65 KB, its 4:3 copy far more.
    const rlimit limit{200000, 200000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string saved, error;
    const bool ok =
        SaveScreenshot(dir.string(), frame, platform::DefaultVgaPalette(), &saved, &error);
    const std::string report = (ok ? "saved " + saved : error);
    // _exit runs no destructors, so the child's copy of temp does not clean up the directory the
    // parent still has to inspect.
    if (::write(fds[1], report.data(), report.size()) < 0) ::_exit(91);
    ::_exit(0);
  }
  ::close(fds[1]);
  // The read loop ends only once every write end is closed, hence the parent closes its own first.
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, nullptr, 0);
  EXPECT_NE(report.find("File too large"), std::string::npos) << report;
  // The raw picture alone fits under the limit, so an empty directory shows that the failure of
  // one takes back both.
  EXPECT_EQ(Entries(dir), std::set<std::string>{});
}

}  // namespace
}  // namespace moonform::window
