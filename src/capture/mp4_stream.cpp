// SPDX-License-Identifier: GPL-2.0-or-later
// The `.mp4` stream: the picture as the window shows it (the CPU scaler's),
// at 1280 x 960, in yuv420p, encoded by x264 through libavcodec with the
// settings of video_file.h.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "capture/ffmpeg_io.h"
#include "capture/video_stream.h"
#include "platform/display.h"
#include "scaler/cpu_scaler.h"
#include "scaler/scale_layout.h"

namespace moonform::capture {
namespace {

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

class Mp4Stream final : public VideoStream {
 public:
  ~Mp4Stream() override {
    for (AVBufferPool*& pool : planes) av_buffer_pool_uninit(&pool);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }

  std::string SetUp(AVFormatContext* container) override {
    format = container;
    packet = av_packet_alloc();
    if (!packet) return "out of memory";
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
    c->gop_size = kMp4KeyInterval;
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

  std::string Add(const ScreenPicture& picture, std::int64_t number) override {
    // The encoder may still hold the frame before: each frame is a new one.
    if (!NewFrame()) return "out of memory";
    Fill(picture);
    frame->pts = number;
    const int sent = avcodec_send_frame(codec, frame);
    if (sent < 0) return "encoding failed: " + AvError(sent);
    return Drain();
  }

  std::string Finish() override {
    const int sent = avcodec_send_frame(codec, nullptr);
    if (sent < 0) return "encoding failed: " + AvError(sent);
    return Drain();
  }

 private:
  // Writes every packet the encoder has ready.
  std::string Drain() {
    while (true) {
      const int got = avcodec_receive_packet(codec, packet);
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) break;
      if (got < 0) return "encoding failed: " + AvError(got);
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (std::string failed = WriteVideoPacket(format, packet); !failed.empty()) return failed;
    }
    return OutputError(format);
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
  void Fill(const ScreenPicture& picture) {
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

  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The frames' planes come from pools, so a frame the encoder still holds
  // costs no fresh (zeroed) memory for the next one.
  std::array<AVBufferPool*, 3> planes{};
  // One scaler for each source size.
  scaler::CpuScaler graphics_scaler;
  scaler::CpuScaler text_scaler;
  std::vector<scaler::Argb> yuv;  // the scaled picture, a packed Y, U, V word a pixel
  std::array<std::vector<std::uint8_t>, 3> converted;  // its planes
  int last_width = 0;
  platform::Palette last_palette{};
  std::vector<std::uint8_t> last_pixels;
};

}  // namespace

std::unique_ptr<VideoStream> MakeMp4Stream() {
  return std::make_unique<Mp4Stream>();
}

}  // namespace moonform::capture
