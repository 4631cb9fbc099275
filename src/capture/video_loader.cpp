// SPDX-License-Identifier: GPL-2.0-or-later
// Opens the video module (`moonform-video.so`, which links FFmpeg's
// libraries) the first time a recording starts. Looked for beside the
// program (the build tree), then where the install puts it, relative to the
// program (MOONFORM_VIDEO_MODULE_FROM_PROGRAM).
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

#include "capture/video_file.h"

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

std::string ProgramDirectory() {
  std::array<char, PATH_MAX> path{};
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  if (n <= 0) return "";
  std::string dir(path.data(), static_cast<std::size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1);
}

struct Module {
  VideoFileFactory factory = nullptr;
  std::string unavailable;  // why not, when `factory` is null
};

Module Load() {
  const std::string program = ProgramDirectory();
  std::vector<std::string> candidates = {program + kModuleName};
#ifdef MOONFORM_VIDEO_MODULE_FROM_PROGRAM
  candidates.push_back(program + MOONFORM_VIDEO_MODULE_FROM_PROGRAM);
#endif
  std::string why;
  for (const std::string& path : candidates) {
    if (::access(path.c_str(), F_OK) != 0) continue;
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* e = ::dlerror();
      why = e ? e : "cannot be loaded";
      continue;
    }
    // The module stays loaded until the process ends: videos made by it may
    // be finished on another thread at any time.
    auto* factory = reinterpret_cast<VideoFileFactory>(::dlsym(handle, kVideoFileFactoryName));
    if (factory) return {factory, ""};
    why = std::string(kModuleName) + " has no " + kVideoFileFactoryName;
  }
  if (why.empty()) why = std::string("no ") + kModuleName + " beside the program";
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
