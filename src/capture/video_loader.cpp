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
  VideoFileFactory factory = nullptr;
  std::string unavailable;  // why not, when `factory` is null
};

Module Load() {
  std::string why;
  void* entry = posix::OpenProgramModule(kModuleName, kVideoFileFactoryName, &why);
  if (entry) return {reinterpret_cast<VideoFileFactory>(entry), ""};
  return {nullptr, "recording needs FFmpeg's libraries (" + why +
                       "); install them with: apt-get install " + Packages()};
}

// Loaded once, by the first recording (or the first question), for the
// whole process.
const Module& TheModule() {
  static const Module module = Load();
  return module;
}

}  // namespace

std::string VideoFile::Unavailable() {
  return TheModule().unavailable;
}

std::unique_ptr<VideoFile> VideoFile::Create(int fd, VideoKind kind, std::string* error) {
  const Module& module = TheModule();
  if (!module.factory) {
    if (error) *error = module.unavailable;
    return nullptr;
  }
  return std::unique_ptr<VideoFile>(module.factory(fd, static_cast<int>(kind), error));
}

}  // namespace moonform::capture
