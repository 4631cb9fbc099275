// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/video_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include "capture/zmbv_encoder.h"
#include "pc/dac.h"
#include "platform/display.h"
#include "scaler/cpu_scaler.h"
#include "scaler/scale_layout.h"

namespace moonform::capture {
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

constexpr AVRational kTimeBase{kFrameRateDenominator, kFrameRateNumerator};
constexpr AVRational kFrameRate{kFrameRateNumerator, kFrameRateDenominator};
// The AVI's pixels: 640 x 400 shown at 4:3, each 5/6 as wide as tall.
constexpr AVRational kAviPixelAspect{5, 6};

// The I/O contexts' buffers.
constexpr int kIoBufferBytes = 64 * 1024;

// A position in the video's file, for one I/O context: the writer's (the
// muxer's output) or a reader's (the MP4 muxer reads its file back to put
// the index in front). Both use the same descriptor and keep their own
// position, so neither moves the other.
struct FilePosition {
  int fd = -1;
  std::int64_t at = 0;
};

int WritePacket(void* opaque, std::uint8_t* data, int size) {
  auto* file = static_cast<FilePosition*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file->fd, data + done, static_cast<std::size_t>(size - done),
                               static_cast<off_t>(file->at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    if (n == 0) return AVERROR(ENOSPC);
    done += static_cast<int>(n);
    file->at += n;
  }
  return done;
}

int ReadPacket(void* opaque, std::uint8_t* data, int size) {
  auto* file = static_cast<FilePosition*>(opaque);
  while (true) {
    const ssize_t n =
        ::pread(file->fd, data, static_cast<std::size_t>(size), static_cast<off_t>(file->at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    file->at += n;
    return static_cast<int>(n);
  }
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<FilePosition*>(opaque);
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return AVERROR(errno);
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return st.st_size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->at;
      break;
    case SEEK_END:
      offset += st.st_size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  file->at = offset;
  return offset;
}

// An I/O context over `fd` at position 0; nullptr when out of memory.
AVIOContext* OpenContext(int fd, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  auto* position = new FilePosition{fd, 0};
  AVIOContext* io =
      buffer ? avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, position,
                                  write ? nullptr : ReadPacket, write ? WritePacket : nullptr, Seek)
             : nullptr;
  if (!io) {
    av_free(buffer);
    delete position;
  }
  return io;
}

// Frees an I/O context of `OpenContext`, without flushing it.
void FreeContext(AVIOContext** io) {
  if (!*io) return;
  delete static_cast<FilePosition*>((*io)->opaque);
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

// A muxer that opens a file by name (the MP4 muxer reading its output back,
// for `+faststart`) gets the video's own file for reading, whatever the name;
// nothing is ever opened for writing by name.
int OpenByName(AVFormatContext* format, AVIOContext** io, const char* /*url*/, int flags,
               AVDictionary** /*options*/) {
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  const int fd = *static_cast<const int*>(format->opaque);
  *io = OpenContext(fd, false);
  return *io ? 0 : AVERROR(ENOMEM);
}

int CloseOpenedByName(AVFormatContext* /*format*/, AVIOContext* io) {
  FreeContext(&io);
  return 0;
}

// An opaque ARGB colour as BT.601 limited-range Y, U and V in the places of
// red, green and blue.
scaler::Argb YuvWord(scaler::Argb argb) {
  const double r = argb >> 16 & 0xFF, g = argb >> 8 & 0xFF, b = argb & 0xFF;
  auto byte = [](double v) {
    return static_cast<scaler::Argb>(std::clamp(static_cast<int>(std::lround(v)), 0, 255));
  };
  const scaler::Argb y = byte(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
  const scaler::Argb u = byte(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
  const scaler::Argb v = byte(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
  return 0xFF000000u | y << 16 | u << 8 | v;
}

struct State {
  VideoKind kind = VideoKind::kAvi;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The frames' planes come from pools, so a frame the encoder still holds
  // costs no fresh (zeroed) memory for the next one.
  std::array<AVBufferPool*, 3> planes{};
  // The `.avi` path: the picture at 640 x 400 and its palette, encoded here.
  std::unique_ptr<ZmbvEncoder> zmbv;
  std::vector<std::uint8_t> avi_pixels;
  std::array<std::uint8_t, 768> avi_palette{};
  std::vector<std::uint8_t> avi_frame;
  // The descriptor FFmpeg writes through (the caller's, copied) and the
  // context over it.
  int fd = -1;
  AVIOContext* io = nullptr;
  bool header_written = false;
  bool broken = false;
  std::int64_t frames = 0;
  // The `.mp4` path: the picture on the CPU at 1280 x 960, one scaler for
  // each source size.
  scaler::CpuScaler graphics_scaler;
  scaler::CpuScaler text_scaler;
  std::vector<scaler::Argb> yuv;  // the scaled picture, a packed Y, U, V word a pixel
  std::array<std::vector<std::uint8_t>, 3> converted;  // its planes
  int last_width = 0;
  platform::Palette last_palette{};
  std::vector<std::uint8_t> last_pixels;

  ~State() {
    for (AVBufferPool*& pool : planes) av_buffer_pool_uninit(&pool);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    if (format) {
      format->pb = nullptr;
      avformat_free_context(format);
    }
    FreeContext(&io);
    if (fd >= 0) ::close(fd);
  }

  bool Fail(std::string* error, const std::string& why) {
    broken = true;
    if (error) *error = why;
    return false;
  }

  // Writes every packet the encoder has ready.
  bool Drain(std::string* error) {
    while (true) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) return Fail(error, "encoding failed: " + AvError(got));
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      const int written = av_interleaved_write_frame(format, packet);
      av_packet_unref(packet);
      if (written < 0) return Fail(error, "cannot write: " + AvError(written));
    }
    if (kind == VideoKind::kAvi) avio_flush(format->pb);
    if (format->pb->error < 0) return Fail(error, "cannot write: " + AvError(format->pb->error));
    return true;
  }

  // The `.avi` stream, encoded by `ZmbvEncoder`: 640 x 400, 8 bits a pixel,
  // a key frame every two seconds or so (a player can seek, and a cut-off
  // file loses little). An empty string, or what failed.
  std::string SetUpAvi() {
    zmbv = std::make_unique<ZmbvEncoder>(kAviWidth, kAviHeight, kAviKeyInterval);
    avi_pixels.resize(static_cast<std::size_t>(kAviWidth) * kAviHeight);
    stream = avformat_new_stream(format, nullptr);
    if (!stream) return "out of memory";
    stream->time_base = kTimeBase;
    stream->avg_frame_rate = kFrameRate;
    stream->r_frame_rate = kFrameRate;
    // Each of the 640 x 400 pixels is 5/6 as wide as tall, so players show
    // the picture at 4:3, as the VGA's monitor and the window do.
    stream->sample_aspect_ratio = kAviPixelAspect;
    AVCodecParameters* p = stream->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_ZMBV;
    p->format = AV_PIX_FMT_PAL8;
    p->width = kAviWidth;
    p->height = kAviHeight;
    p->bits_per_coded_sample = 8;
    p->sample_aspect_ratio = kAviPixelAspect;
    return "";
  }

  // The `.mp4` stream: x264 through libavcodec, fed yuv420p.
  std::string SetUpMp4() {
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    if (!x264) return "FFmpeg has no libx264 encoder";
    codec = avcodec_alloc_context3(x264);
    frame = av_frame_alloc();
    if (!codec || !frame) return "out of memory";
    AVCodecContext* c = codec;
    c->width = kMp4Width;
    c->height = kMp4Height;
    c->time_base = kTimeBase;
    c->framerate = kFrameRate;
    c->sample_aspect_ratio = AVRational{1, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = 280;
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_SMPTE170M;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_IEC61966_2_1;
    c->thread_count = kMp4Threads;
    av_opt_set(c->priv_data, "preset", kMp4Preset, 0);
    av_opt_set(c->priv_data, "tune", kMp4Tune, 0);
    av_opt_set(c->priv_data, "crf", kMp4Crf, 0);
    if (format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, x264, nullptr);
    if (rc < 0) return "cannot start the encoder: " + AvError(rc);

    stream = avformat_new_stream(format, nullptr);
    if (!stream) return "out of memory";
    stream->time_base = kTimeBase;
    stream->avg_frame_rate = kFrameRate;
    stream->r_frame_rate = kFrameRate;
    stream->sample_aspect_ratio = c->sample_aspect_ratio;
    rc = avcodec_parameters_from_context(stream->codecpar, c);
    if (rc < 0) return "cannot set up the stream: " + AvError(rc);

    for (int i = 0; i < 3; ++i) {
      const std::size_t size = PlaneBytes(i);
      planes[static_cast<std::size_t>(i)] = av_buffer_pool_init(size, nullptr);
      if (!planes[static_cast<std::size_t>(i)]) return "out of memory";
      converted[static_cast<std::size_t>(i)].resize(size);
    }
    return "";
  }

  void FillAvi(const ScreenPicture& picture) {
    std::uint8_t* out = avi_pixels.data();
    constexpr int line = kAviWidth;
    if (picture.width == kAviWidth) {
      for (int y = 0; y < kAviHeight; ++y) {
        std::memcpy(out + y * line, picture.pixels.data() + y * kAviWidth, kAviWidth);
      }
    } else {
      // Graphics: each pixel doubled both ways.
      for (int y = 0; y < picture.height; ++y) {
        std::uint8_t* row = out + 2 * y * line;
        const std::uint8_t* src = picture.pixels.data() + y * picture.width;
        for (int x = 0; x < picture.width; ++x) row[2 * x] = row[2 * x + 1] = src[x];
        std::memcpy(row + line, row, kAviWidth);
      }
    }
    const std::array<pc::Rgb8, 256> colours = platform::PaletteColours(*picture.palette);
    for (std::size_t i = 0; i < colours.size(); ++i) {
      avi_palette[3 * i] = colours[i].r;
      avi_palette[3 * i + 1] = colours[i].g;
      avi_palette[3 * i + 2] = colours[i].b;
    }
  }

  // Encodes the picture in `avi_pixels` and writes its packet.
  bool WriteAvi(std::string* error) {
    bool ok = true;
    const bool key = zmbv->Encode(avi_pixels.data(), avi_palette, avi_frame, &ok);
    if (!ok) return Fail(error, "encoding failed: out of memory");
    if (av_new_packet(packet, static_cast<int>(avi_frame.size())) < 0) {
      return Fail(error, "out of memory");
    }
    std::memcpy(packet->data, avi_frame.data(), avi_frame.size());
    packet->pts = packet->dts = frames;
    packet->duration = 1;
    if (key) packet->flags |= AV_PKT_FLAG_KEY;
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, kTimeBase, stream->time_base);
    const int written = av_interleaved_write_frame(format, packet);
    av_packet_unref(packet);
    if (written < 0) return Fail(error, "cannot write: " + AvError(written));
    avio_flush(format->pb);
    if (format->pb->error < 0) return Fail(error, "cannot write: " + AvError(format->pb->error));
    return true;
  }

  // The `.mp4` planes' sizes: Y at the full 1280 x 960, U and V a quarter.
  static std::size_t PlaneBytes(int plane) {
    const std::size_t y = static_cast<std::size_t>(kMp4Width) * kMp4Height;
    return plane == 0 ? y : y / 4;
  }

  // The picture as the window shows it (the CPU scaler's), in yuv420p:
  // each palette entry's colour in BT.601's limited range, a 256-entry table
  // the scaler takes as its palette, so its linear step blends Y, U and V as
  // it would blend red, green and blue; then U and V averaged over each 2 x 2
  // block. A picture like the last one (the text screen stands still for
  // most of its frames) keeps the planes already made.
  void FillMp4(const ScreenPicture& picture) {
    const bool same = picture.width == last_width && *picture.palette == last_palette &&
                      std::equal(picture.pixels.begin(), picture.pixels.end(), last_pixels.begin(),
                                 last_pixels.end());
    if (!same) {
      last_width = picture.width;
      last_palette = *picture.palette;
      last_pixels.assign(picture.pixels.begin(), picture.pixels.end());
      Convert(picture);
    }
    for (std::size_t i = 0; i < 3; ++i) {
      std::memcpy(frame->data[i], converted[i].data(), converted[i].size());
    }
  }

  void Convert(const ScreenPicture& picture) {
    scaler::CpuScaler& s = picture.width == platform::kScreenWidth ? graphics_scaler : text_scaler;
    const scaler::ScaleLayout layout =
        scaler::ComputeScaleLayout(kMp4Width, kMp4Height, platform::kMonitorShapeWidth,
                                   platform::kMonitorShapeHeight, picture.width, picture.height);
    if (!s.configured_for(layout, kMp4Width, kMp4Height)) {
      s.Configure(layout, kMp4Width, kMp4Height);
    }
    std::array<scaler::Argb, 256> table{};
    const std::array<scaler::Argb, 256> rgb = scaler::ArgbPalette(*picture.palette);
    for (std::size_t i = 0; i < 256; ++i) table[i] = YuvWord(rgb[i]);
    yuv.resize(static_cast<std::size_t>(kMp4Width) * kMp4Height);
    s.Present(picture.pixels.data(), table, yuv.data(), kMp4Width * sizeof(scaler::Argb));
    constexpr int w = kMp4Width;
    std::uint8_t* y_plane = converted[0].data();
    std::uint8_t* u_plane = converted[1].data();
    std::uint8_t* v_plane = converted[2].data();
    for (int row = 0; row < kMp4Height; row += 2) {
      const scaler::Argb* a = yuv.data() + static_cast<std::size_t>(row) * w;
      const scaler::Argb* b = a + w;
      std::uint8_t* ya = y_plane + static_cast<std::size_t>(row) * w;
      std::uint8_t* yb = ya + w;
      std::uint8_t* u = u_plane + static_cast<std::size_t>(row / 2) * (w / 2);
      std::uint8_t* v = v_plane + static_cast<std::size_t>(row / 2) * (w / 2);
      for (int x = 0; x < w; x += 2) {
        const scaler::Argb p00 = a[x], p01 = a[x + 1], p10 = b[x], p11 = b[x + 1];
        ya[x] = static_cast<std::uint8_t>(p00 >> 16);
        ya[x + 1] = static_cast<std::uint8_t>(p01 >> 16);
        yb[x] = static_cast<std::uint8_t>(p10 >> 16);
        yb[x + 1] = static_cast<std::uint8_t>(p11 >> 16);
        u[x / 2] = static_cast<std::uint8_t>(
            ((p00 >> 8 & 0xFF) + (p01 >> 8 & 0xFF) + (p10 >> 8 & 0xFF) + (p11 >> 8 & 0xFF) + 2) >>
            2);
        v[x / 2] = static_cast<std::uint8_t>(
            ((p00 & 0xFF) + (p01 & 0xFF) + (p10 & 0xFF) + (p11 & 0xFF) + 2) >> 2);
      }
    }
  }

  // A fresh frame for the encoder, its planes from the pools.
  bool NewFrame() {
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kMp4Width;
    frame->height = kMp4Height;
    for (int i = 0; i < 3; ++i) {
      frame->buf[i] = av_buffer_pool_get(planes[static_cast<std::size_t>(i)]);
      if (!frame->buf[i]) return false;
      frame->data[i] = frame->buf[i]->data;
      frame->linesize[i] = i == 0 ? kMp4Width : kMp4Width / 2;
    }
    return true;
  }
};

// A new video's state, ready for its first frame, or nothing with `error`
// set.
std::unique_ptr<State> Start(int fd, VideoKind kind, std::string* error) {
  // FFmpeg's own messages would land on a terminal the show is drawing on;
  // a failure is reported in one line of ours instead.
  av_log_set_level(AV_LOG_QUIET);
  auto s = std::make_unique<State>();
  s->kind = kind;
  const bool avi = kind == VideoKind::kAvi;
  auto fail = [&](const std::string& why) -> std::unique_ptr<State> {
    if (error) *error = why;
    return nullptr;
  };

  s->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (s->fd < 0) return fail("cannot write the file: " + std::string(std::strerror(errno)));
  int rc = avformat_alloc_output_context2(&s->format, nullptr, avi ? "avi" : "mp4", nullptr);
  if (rc < 0) return fail("no " + std::string(avi ? "AVI" : "MP4") + " muxer: " + AvError(rc));
  s->packet = av_packet_alloc();
  if (!s->packet) return fail("out of memory");
  const std::string set_up = avi ? s->SetUpAvi() : s->SetUpMp4();
  if (!set_up.empty()) return fail(set_up);

  s->io = OpenContext(s->fd, true);
  if (!s->io) return fail("out of memory");
  s->format->pb = s->io;
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s->format->opaque = &s->fd;
  s->format->io_open = OpenByName;
  s->format->io_close2 = CloseOpenedByName;
  AVDictionary* options = nullptr;
  if (!avi) av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(s->format, &options);
  av_dict_free(&options);
  if (rc < 0) return fail("cannot write the file: " + AvError(rc));
  s->header_written = true;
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
  if (s.kind == VideoKind::kAvi) {
    s.FillAvi(picture);
    if (!s.WriteAvi(error)) return false;
    ++s.frames;
    return true;
  }
  // The encoder may still hold the frame before: each frame is a new one.
  if (!s.NewFrame()) return s.Fail(error, "out of memory");
  s.FillMp4(picture);
  s.frame->pts = s.frames++;
  const int sent = avcodec_send_frame(s.codec, s.frame);
  if (sent < 0) return s.Fail(error, "encoding failed: " + AvError(sent));
  return s.Drain(error);
}

bool FfmpegVideoFile::Close(std::string* error) {
  State& s = *state_;
  if (s.broken) return s.Fail(error, "the file is broken");
  if (s.codec) {
    const int sent = avcodec_send_frame(s.codec, nullptr);
    if (sent < 0) return s.Fail(error, "encoding failed: " + AvError(sent));
    if (!s.Drain(error)) return false;
  }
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
