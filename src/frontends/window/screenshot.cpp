#include "window/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png/png_writer.h"

namespace moonform::frontends {
namespace {

constexpr int kBlockWidth = kScreenshotWidth / platform::kScreenWidth;
constexpr int kBlockHeight = kScreenshotHeight / platform::kScreenHeight;

// Creates `path` empty if no file of that name exists; false if one does.
// Any other failure is reported in `error`.
bool Claim(const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) {
    if (errno != EEXIST) *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  ::close(fd);
  return true;
}

}  // namespace

std::vector<std::uint8_t> RenderScreenshot4x3(const platform::FrameBuffer& frame,
                                              const platform::Palette& palette) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kScreenshotWidth) * kScreenshotHeight * 3);
  const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(palette);
  std::uint8_t* out = rgb.data();
  for (int y = 0; y < kScreenshotHeight; ++y) {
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
  std::string why;
  for (int n = 1; n <= 99999; ++n) {
    char base[32];
    std::snprintf(base, sizeof base, "moonform-%04d", n);
    const std::string raw = dir + "/" + base + ".png";
    const std::string wide = dir + "/" + base + "-4x3.png";
    if (!Claim(raw, &why)) {
      if (!why.empty()) break;
      continue;
    }
    if (!Claim(wide, &why)) {
      ::unlink(raw.c_str());
      if (!why.empty()) break;
      continue;
    }
    const std::vector<std::uint8_t> rgb = RenderScreenshot4x3(frame, palette);
    if (!WriteScreenPng(raw, frame, palette, &why) ||
        !WriteRgbPng(wide, rgb.data(), kScreenshotWidth, kScreenshotHeight, &why)) {
      ::unlink(raw.c_str());
      ::unlink(wide.c_str());
      break;
    }
    *saved = raw;
    return true;
  }
  *error = why.empty() ? "no free screenshot name in " + dir : why;
  return false;
}

}  // namespace moonform::frontends
