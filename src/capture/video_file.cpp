// SPDX-License-Identifier: GPL-2.0-or-later
// The video module (`moonform-video.so`): a container (AVI or MP4, muxed by
// libavformat) written through the caller's descriptor (ffmpeg_io.h), with
// the one stream of its kind (avi_stream.cpp, mp4_stream.cpp).
#include "capture/video_file.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "capture/ffmpeg_io.h"
#include "capture/video_stream.h"

namespace moonform::capture {
namespace {

// A video's container and its stream, ready for its first frame once
// `Start` has made it.
struct State {
  // The descriptor FFmpeg writes through (the caller's, copied) and the
  // context over it.
  int fd = -1;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  std::unique_ptr<VideoStream> stream;
  bool broken = false;
  std::int64_t frames = 0;

  ~State() {
    stream.reset();
    if (format) {
      format->pb = nullptr;
      avformat_free_context(format);
    }
    FreeFileContext(&io);
    if (fd >= 0) ::close(fd);
  }

  bool Fail(std::string* error, const std::string& why) {
    broken = true;
    if (error) *error = why;
    return false;
  }
};

// A new video's state, ready for its first frame, or nothing with `error`
// set.
std::unique_ptr<State> Start(int fd, VideoKind kind, std::string* error) {
  // FFmpeg's own messages would land on a terminal the show is drawing on;
  // a failure is reported in one line of ours instead.
  av_log_set_level(AV_LOG_QUIET);
  auto s = std::make_unique<State>();
  const bool avi = kind == VideoKind::kAvi;
  auto fail = [&](const std::string& why) -> std::unique_ptr<State> {
    if (error) *error = why;
    return nullptr;
  };

  s->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (s->fd < 0) return fail("cannot write the file: " + std::string(std::strerror(errno)));
  int rc = avformat_alloc_output_context2(&s->format, nullptr, avi ? "avi" : "mp4", nullptr);
  if (rc < 0) return fail("no " + std::string(avi ? "AVI" : "MP4") + " muxer: " + AvError(rc));
  s->stream = avi ? MakeAviStream() : MakeMp4Stream();
  const std::string set_up = s->stream->SetUp(s->format);
  if (!set_up.empty()) return fail(set_up);

  s->io = OpenFileContext(s->fd, true);
  if (!s->io) return fail("out of memory");
  UseFileContext(s->format, s->io, &s->fd);
  AVDictionary* options = nullptr;
  if (!avi) av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(s->format, &options);
  av_dict_free(&options);
  if (rc < 0) return fail("cannot write the file: " + AvError(rc));
  if (avi) avio_flush(s->format->pb);
  if (s->format->pb->error < 0)
    return fail("cannot write the file: " + AvError(s->format->pb->error));
  return s;
}

// A video as the module's entry hands it out.
class FfmpegVideoFile {
 public:
  explicit FfmpegVideoFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
  bool Add(const ScreenPicture& picture, std::string* error);
  bool Close(std::string* error);
  std::int64_t frames() const { return state_->frames; }

 private:
  std::unique_ptr<State> state_;
};

bool FfmpegVideoFile::Add(const ScreenPicture& picture, std::string* error) {
  State& s = *state_;
  if (s.broken) return s.Fail(error, "the file is broken");
  const std::string failed = s.stream->Add(picture, s.frames);
  if (!failed.empty()) return s.Fail(error, failed);
  ++s.frames;
  return true;
}

bool FfmpegVideoFile::Close(std::string* error) {
  State& s = *state_;
  if (s.broken) return s.Fail(error, "the file is broken");
  if (const std::string failed = s.stream->Finish(); !failed.empty()) return s.Fail(error, failed);
  const int rc = av_write_trailer(s.format);
  if (rc < 0) return s.Fail(error, "cannot finish the file: " + AvError(rc));
  if (s.format->pb->error < 0) {
    return s.Fail(error, "cannot finish the file: " + AvError(s.format->pb->error));
  }
  avio_flush(s.format->pb);
  if (s.format->pb->error < 0) {
    return s.Fail(error, "cannot finish the file: " + AvError(s.format->pb->error));
  }
  s.broken = true;  // closed: no more frames
  return true;
}

}  // namespace
}  // namespace moonform::capture

// The entry's functions: C calls over the opaque `ModuleVideo`, which is an
// `FfmpegVideoFile`; no exception leaves them.
namespace moonform::capture {

struct ModuleVideo {
  FfmpegVideoFile file;
};

namespace {

ModuleVideo* CreateVideo(int fd, int kind, char* error, std::size_t size) noexcept try {
  std::string why;
  std::unique_ptr<State> state = Start(fd, static_cast<VideoKind>(kind), &why);
  if (!state) {
    posix::PutModuleError(why, error, size);
    return nullptr;
  }
  return new ModuleVideo{FfmpegVideoFile(std::move(state))};
} catch (const std::bad_alloc&) {
  posix::PutModuleError("out of memory", error, size);
  return nullptr;
}

int AddFrame(ModuleVideo* video, int width, int height, const std::uint8_t* pixels,
             std::size_t count, const platform::Palette* palette, char* error,
             std::size_t size) noexcept try {
  std::string why;
  if (video->file.Add(ScreenPicture{width, height, {pixels, count}, palette}, &why)) return 1;
  posix::PutModuleError(why, error, size);
  return 0;
} catch (const std::bad_alloc&) {
  posix::PutModuleError("out of memory", error, size);
  return 0;
}

int CloseVideo(ModuleVideo* video, char* error, std::size_t size) noexcept try {
  std::string why;
  if (video->file.Close(&why)) return 1;
  posix::PutModuleError(why, error, size);
  return 0;
} catch (const std::bad_alloc&) {
  posix::PutModuleError("out of memory", error, size);
  return 0;
}

std::int64_t Frames(const ModuleVideo* video) noexcept {
  return video->file.frames();
}

void DestroyVideo(ModuleVideo* video) noexcept {
  delete video;
}

}  // namespace
}  // namespace moonform::capture

// The module's one exported symbol (everything else in it is hidden).
extern "C" __attribute__((visibility("default")))
const moonform::capture::VideoEntry moonform_video_entry = {
    {moonform::capture::VideoEntry::kAbiVersion, sizeof(moonform::capture::VideoEntry)},
    moonform::capture::CreateVideo,
    moonform::capture::AddFrame,
    moonform::capture::CloseVideo,
    moonform::capture::Frames,
    moonform::capture::DestroyVideo,
};
