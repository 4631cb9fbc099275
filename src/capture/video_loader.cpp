// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the video module (`moonform-video.so`, which links FFmpeg's
// libraries) the first time a recording starts.
#include <string>

#include "capture/video_file.h"
#include "posix/program_module.h"

// Only the version numbers: the program itself links no FFmpeg library.
extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
}

namespace moonform::capture {
namespace {

constexpr const char* kModuleName = "moonform-video.so";

// Debian's packages of the libraries the module links, from the versions
// it was built against.
std::string Packages() {
  return "libavformat" + std::to_string(LIBAVFORMAT_VERSION_MAJOR) + " libavcodec" +
         std::to_string(LIBAVCODEC_VERSION_MAJOR) + " libavutil" +
         std::to_string(LIBAVUTIL_VERSION_MAJOR);
}

struct Module {
  const VideoEntry* entry = nullptr;
  std::string unavailable;  // why not, when `entry` is null
};

Module Load() {
  std::string why;
  if (const auto* entry = posix::OpenModuleEntry<VideoEntry>(kModuleName, kVideoEntryName, &why))
    return {entry, ""};
  return {nullptr, "recording needs FFmpeg's libraries (" + why +
                       "); install them with: apt-get install " + Packages()};
}

// Loaded once, by the first recording (or the first question), for the
// whole process.
const Module& TheModule() {
  static const Module module = Load();
  return module;
}

// A video of the module, through its entry.
class ModuleVideoFile final : public VideoFile {
 public:
  ModuleVideoFile(const VideoEntry& entry, ModuleVideo* video) : entry_(entry), video_(video) {}
  ~ModuleVideoFile() override { entry_.destroy(video_); }
  ModuleVideoFile(const ModuleVideoFile&) = delete;
  ModuleVideoFile& operator=(const ModuleVideoFile&) = delete;

  bool Add(const ScreenPicture& picture, std::string* error) override {
    char why[posix::kModuleErrorBytes] = {};
    if (entry_.add(video_, picture.width, picture.height, picture.pixels.data(),
                   picture.pixels.size(), picture.palette, why, sizeof why) != 0) {
      return true;
    }
    if (error) *error = why;
    return false;
  }
  bool Close(std::string* error) override {
    char why[posix::kModuleErrorBytes] = {};
    if (entry_.close(video_, why, sizeof why) != 0) return true;
    if (error) *error = why;
    return false;
  }
  std::int64_t frames() const override { return entry_.frames(video_); }

 private:
  const VideoEntry& entry_;
  ModuleVideo* video_;
};

}  // namespace

std::string VideoFile::Unavailable() {
  return TheModule().unavailable;
}

std::unique_ptr<VideoFile> VideoFile::Create(int fd, VideoKind kind, std::string* error) {
  const Module& module = TheModule();
  if (!module.entry) {
    if (error) *error = module.unavailable;
    return nullptr;
  }
  char why[posix::kModuleErrorBytes] = {};
  ModuleVideo* video = module.entry->create(fd, static_cast<int>(kind), why, sizeof why);
  if (!video) {
    if (error) *error = why;
    return nullptr;
  }
  return std::make_unique<ModuleVideoFile>(*module.entry, video);
}

}  // namespace moonform::capture
