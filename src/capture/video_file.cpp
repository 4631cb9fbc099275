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

class FfmpegVideoFile final : public VideoFile {
 public:
  explicit FfmpegVideoFile(std::unique_ptr<State> state) : state_(std::move(state)) {}
  bool Add(const ScreenPicture& picture, std::string* error) override;
  bool Close(std::string* error) override;
  std::int64_t frames() const override { return state_->frames; }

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

// The module's entry point (`VideoFileFactory`).
extern "C" __attribute__((visibility("default"))) moonform::capture::VideoFile*
moonform_video_file_create_v1(int fd, int kind, std::string* error) {
  using namespace moonform::capture;
  std::unique_ptr<State> state = Start(fd, static_cast<VideoKind>(kind), error);
  return state ? new FfmpegVideoFile(std::move(state)) : nullptr;
}
