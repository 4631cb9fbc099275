// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <span>

#include "png/png_writer.h"
#include "posix/atomic_file.h"
#include "posix/numbered_name.h"

namespace moonform::window {
namespace {

// Turns a graphics frame or a text screen into PNG files under numbered names. Each save encodes
// in memory, writes to aside files, then has `posix::ClaimNumberedName` offer base names to a
// lambda that commits under them. The lambda answers `EEXIST` for a taken name, 0 once the files
// have their names, and another error when the save must stop. Both saves count a number as free
// only if its plain and its -4x3 name are absent, so the two kinds of screenshot share one
// numbering.
constexpr int kBlockWidth = kScreenshotWidth / platform::kScreenWidth;
constexpr int kBlockHeight = kScreenshotHeight / platform::kScreenHeight;

bool Taken(const std::string& path) {
  struct stat st {};
  // `lstat` doesn't follow links, so a dangling symbolic link counts as taken. So does a path that
  // fails with anything but `ENOENT`, as its absence isn't proved.
  return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// A screenshot's picture: the ending of its name and its PNG.
struct ShotPicture {
  const char* ending;
  const std::vector<std::uint8_t>& png;
};

// The endings a screenshot's number is taken with: a number is free only
// where none of them stands (a text screen's single picture keeps the
// graphics' pair apart from it).
constexpr const char* kShotEndings[] = {".png", "-4x3.png"};

// Writes `pictures` aside in `dir` (`AtomicFile`), then gives them the
// first number free for every ending, each taking its name only if nothing
// stands there, so no file is ever overwritten; the pictures go together
// or not at all. On success `saved` holds the first picture's path.
bool SaveNumbered(const std::string& dir, std::span<const ShotPicture> pictures, std::string* saved,
                  std::string* error) {
  std::vector<posix::AtomicFile> files(pictures.size());
  int result = 0;
  for (std::size_t i = 0; i < pictures.size() && result == 0; ++i) {
    result = files[i].Open(dir + "/moonform" + pictures[i].ending);
    if (result == 0) result = files[i].Write(pictures[i].png);
  }
  if (result != 0) {
    *error = "cannot write a screenshot in " + dir + ": " + posix::ReasonOf(result);
    return false;
  }
  std::string stem;
  result = posix::ClaimNumberedName(
      dir,
      [&](const std::string& base) {
        for (const char* ending : kShotEndings) {
          if (Taken(base + ending)) return EEXIST;
        }
        for (std::size_t i = 0; i < pictures.size(); ++i) {
          const std::string path = base + pictures[i].ending;
          const int commit = files[i].CommitAsNew(path);
          if (commit == 0) continue;
          if (i == 0) {
            if (commit != EEXIST) *error = "cannot write " + path + ": " + posix::ReasonOf(commit);
            return commit;
          }
          // The pictures go together or not at all.
          for (std::size_t named = 0; named < i; ++named) {
            ::unlink((base + pictures[named].ending).c_str());
          }
          *error = "cannot write " + path + ": " +
                   (commit == EEXIST ? std::string("another program took the name meanwhile")
                                     : posix::ReasonOf(commit));
          // Another number would part the pictures' names from the run's.
          return commit == EEXIST ? EIO : commit;
        }
        return 0;
      },
      &stem);
  if (result == 0) {
    *saved = stem + pictures.front().ending;
    return true;
  }
  if (result == EEXIST) *error = "no free screenshot name in " + dir;
  return false;
}

}  // namespace

std::vector<std::uint8_t> RenderScreenshot4x3(const platform::FrameBuffer& frame,
                                              const platform::Palette& palette) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenshotWidth) * kScreenshotHeight * 3);
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < kScreenshotHeight; ++y) {
    // Integer division repeats the source: output rows 0 to 5 read row 0 and row 6 reads row 1,
    // just as columns 0 to 4 read column 0.
    const std::uint8_t* row = frame.data() + (y / kBlockHeight) * platform::kScreenWidth;
    for (int x = 0; x < kScreenshotWidth; ++x) {
      const pc::Rgb8& c = colours[row[x / kBlockWidth]];
      *out++ = c.r;
      *out++ = c.g;
      *out++ = c.b;
    }
  }
  return rgb;
}

bool SaveScreenshot(const std::string& dir, const platform::FrameBuffer& frame,
                    const platform::Palette& palette, std::string* saved, std::string* error) {
  std::string reason;
  const std::vector<std::uint8_t> raw_png = png::EncodeScreenPng(frame, palette, &reason);
  const std::vector<std::uint8_t> rgb = RenderScreenshot4x3(frame, palette);
  const std::vector<std::uint8_t> wide_png =
      raw_png.empty() ? raw_png
                      : png::EncodeRgbPng(rgb.data(), kScreenshotWidth, kScreenshotHeight, &reason);
  if (raw_png.empty() || wide_png.empty()) {
    *error = "cannot save a screenshot: " + reason;
    return false;
  }

  const ShotPicture pictures[] = {{kShotEndings[0], raw_png}, {kShotEndings[1], wide_png}};
  return SaveNumbered(dir, pictures, saved, error);
}

bool SaveTextScreenshot(const std::string& dir, const std::vector<std::uint8_t>& picture, int width,
                        int height, const platform::Palette& palette, std::string* saved,
                        std::string* error) {
  if (picture.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    *error = "no text screen shown yet";
    return false;
  }
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.size() * 3);
  for (const std::uint8_t index : picture) {
    rgb.insert(rgb.end(), {colours[index].r, colours[index].g, colours[index].b});
  }
  std::string reason;
  const std::vector<std::uint8_t> png = png::EncodeRgbPng(rgb.data(), width, height, &reason);
  if (png.empty()) {
    *error = "cannot save a screenshot: " + reason;
    return false;
  }
  const ShotPicture pictures[] = {{kShotEndings[0], png}};
  return SaveNumbered(dir, pictures, saved, error);
}

}  // namespace moonform::window
