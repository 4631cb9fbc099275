// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  // An empty vector marks a failed encoding. The second one is then skipped, so `reason` keeps the
  // first failure's text.
  const std::vector<std::uint8_t> wide_png =
      raw_png.empty() ? raw_png
                      : png::EncodeRgbPng(rgb.data(), kScreenshotWidth, kScreenshotHeight, &reason);
  if (raw_png.empty() || wide_png.empty()) {
    *error = "cannot save a screenshot: " + reason;
    return false;
  }

  // Both pictures are written aside first; each then takes its name only if
  // nothing stands there, so no file is ever overwritten.
  posix::AtomicFile raw_file;
  posix::AtomicFile wide_file;
  const std::string raw_aside = dir + "/moonform.png";
  const std::string wide_aside = dir + "/moonform-4x3.png";
  // `result` holds the first failure, as each later step runs only while it is 0.
  int result = raw_file.Open(raw_aside);
  if (result == 0) result = raw_file.Write(raw_png);
  if (result == 0) result = wide_file.Open(wide_aside);
  if (result == 0) result = wide_file.Write(wide_png);
  if (result != 0) {
    *error = "cannot write a screenshot in " + dir + ": " + posix::ReasonOf(result);
    return false;
  }
  std::string stem;
  result = posix::ClaimNumberedName(
      dir,
      [&](const std::string& base) {
        const std::string raw = base + ".png";
        const std::string wide = base + "-4x3.png";
        // Tested before either commit, so a number with just one of its names taken is passed over
        // with nothing to undo.
        if (Taken(raw) || Taken(wide)) return EEXIST;
        const int raw_result = raw_file.CommitAsNew(raw);
        // The name can still be taken between the test above and this commit; that is answered
        // like any taken name.
        if (raw_result == EEXIST) return EEXIST;
        if (raw_result != 0) {
          *error = "cannot write " + raw + ": " + posix::ReasonOf(raw_result);
          return raw_result;
        }
        const int wide_result = wide_file.CommitAsNew(wide);
        if (wide_result != 0) {
          // The pair goes together or not at all.
          ::unlink(raw.c_str());
          *error = "cannot write " + wide + ": " +
                   (wide_result == EEXIST ? std::string("another program took the name meanwhile")
                                          : posix::ReasonOf(wide_result));
          // Another number would part the pair's names from the run's.
          return wide_result == EEXIST ? EIO : wide_result;
        }
        return 0;
      },
      &stem);
  if (result == 0) {
    *saved = stem + ".png";
    return true;
  }
  // The lambda returns `EEXIST` only where it has set no message, so this line replaces no more
  // exact reason.
  if (result == EEXIST) *error = "no free screenshot name in " + dir;
  return false;
}

bool SaveTextScreenshot(const std::string& dir, const std::vector<std::uint8_t>& picture, int width,
                        int height, const platform::Palette& palette, std::string* saved,
                        std::string* error) {
  // The encoder is given only a pointer and the two sizes, so the picture must hold exactly that
  // many pixels; 640 x 400 needs 256000 entries.
  if (picture.size() != static_cast<std::size_t>(width) * height) {
    *error = "no text screen shown yet";
    return false;
  }
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(picture.size() * 3);
  for (const std::uint8_t index : picture) {
    // The table has 256 entries, so no byte value can index past its end.
    rgb.insert(rgb.end(), {colours[index].r, colours[index].g, colours[index].b});
  }
  std::string reason;
  const std::vector<std::uint8_t> png = png::EncodeRgbPng(rgb.data(), width, height, &reason);
  if (png.empty()) {
    *error = "cannot save a screenshot: " + reason;
    return false;
  }
  // Written aside first, then it takes a free name; no file is overwritten.
  posix::AtomicFile file;
  int result = file.Open(dir + "/moonform.png");
  if (result == 0) result = file.Write(png);
  if (result != 0) {
    *error = "cannot write a screenshot in " + dir + ": " + posix::ReasonOf(result);
    return false;
  }
  std::string stem;
  result = posix::ClaimNumberedName(
      dir,
      [&](const std::string& base) {
        const std::string path = base + ".png";
        // The name is free only when the graphics' pair is free too.
        if (Taken(path) || Taken(base + "-4x3.png")) return EEXIST;
        const int commit = file.CommitAsNew(path);
        // `EEXIST` gets no message here, as it only says that this name is taken; the text for it
        // is set after the search.
        if (commit != 0 && commit != EEXIST) {
          *error = "cannot write " + path + ": " + posix::ReasonOf(commit);
        }
        return commit;
      },
      &stem);
  if (result == 0) {
    *saved = stem + ".png";
    return true;
  }
  if (result == EEXIST) *error = "no free screenshot name in " + dir;
  return false;
}

}  // namespace moonform::window
