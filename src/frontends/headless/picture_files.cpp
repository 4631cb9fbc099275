// SPDX-License-Identifier: GPL-2.0-or-later
#include "headless/picture_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "png/png_writer.h"
#include "posix/atomic_file.h"
#include "quoting/shown.h"

namespace moonform::headless {
namespace {

bool WritePng(const std::string& path, const platform::FrameBuffer& frame,
              const platform::Palette& palette, std::string* error, posix::AtomicFile::Stale stale,
              posix::AtomicFile::Sync sync, png::PngCompression compression) {
  std::string reason;
  // The whole PNG is made in memory first, so a picture that can't be encoded never touches the
  // file at `path`.
  const std::vector<std::uint8_t> encoded =
      png::EncodeScreenPng(frame, palette, &reason, compression);
  if (encoded.empty()) {
    if (error) *error = "cannot write " + quoting::Shown(path) + ": " + reason;
    return false;
  }
  return posix::WriteFileWhole(path, encoded, error, stale, sync);
}

bool IsFrameName(std::string_view name) {
  // Six digits, then ".png": the first character that is no digit must be at index 6. "000042.png"
  // passes; "shot01.png" doesn't.
  return name.size() == 10 && name.ends_with(".png") && name.find_first_not_of("0123456789") == 6;
}

}  // namespace

bool WriteShotPng(const std::string& path, const platform::FrameBuffer& frame,
                  const platform::Palette& palette, std::string* error) {
  // No sync for each shot, which would hold up the show; `SyncShots` does it once at the end.
  return WritePng(path, frame, palette, error, posix::AtomicFile::Stale::kRemove,
                  posix::AtomicFile::Sync::kNone, png::PngCompression{});
}

bool SyncShots(const std::string& dir, std::string* error) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // `syncfs` flushes the whole file system that holds `dir`, so one descriptor on the directory
  // serves for every shot in it.
  if (fd < 0 || ::syncfs(fd) != 0) {
    *error = "cannot write the shots in " + quoting::Shown(dir) + ": " + posix::ReasonOf(errno);
    // Closed only after the message is built, because `close` may change `errno`.
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

bool WriteFramePng(const std::string& dir, long number, const platform::FrameBuffer& frame,
                   const platform::Palette& palette, std::string* error) {
  // Done once, at the first frame; the later ones pass `kLeave`, so the directory isn't cleared
  // again for each picture.
  if (number == 1) posix::AtomicFile::RemoveStaleTemporaries(dir, IsFrameName);
  char name[32];
  // The slash is part of the name, so it can be appended to `dir` as it is: frame 7 becomes
  // "/000007.png".
  std::snprintf(name, sizeof name, "/%06ld.png", number);
  return WritePng(dir + name, frame, palette, error, posix::AtomicFile::Stale::kLeave,
                  posix::AtomicFile::Sync::kNone, kFrameCompression);
}

}  // namespace moonform::headless
