// SPDX-License-Identifier: GPL-2.0-or-later
#include "ffmpeg_peer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "capture/video_file.h"

namespace moonform::bench {

// Encodes 320 x 200 palette frames through libavcodec with ZMBV for the .avi kind and libx264
// otherwise, counting packet bytes and dropping the packets. The constructor opens the codec and
// allocates one frame, which Prepare overwrites and Encode then sends, so each picture needs
// Prepare before Encode. Both use the codec state without checking it, so ok() must be true first.
// The FFmpeg objects live in one struct whose destructor also copes with a half-built set.
struct PeerEncoder::Av {
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool zmbv = false;
  ~Av() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }
};

// Every early return leaves ok_ false; only a successful buffer allocation at the end sets it.
PeerEncoder::PeerEncoder(capture::VideoKind kind) : av_(std::make_unique<Av>()) {
  av_->zmbv = kind == capture::VideoKind::kAvi;
  const AVCodec* encoder = avcodec_find_encoder_by_name(av_->zmbv ? "zmbv" : "libx264");
  if (!encoder) {
    error_ = "FFmpeg has no such encoder";
    return;
  }
  AVCodecContext* c = av_->codec = avcodec_alloc_context3(encoder);
  av_->frame = av_frame_alloc();
  av_->packet = av_packet_alloc();
  if (!c || !av_->frame || !av_->packet) return;
  // One tick lasts one frame at 70.086 Hz, so Encode can number frames 0, 1, 2 as their
  // timestamps.
  c->time_base = AVRational{1000, 70086};
  c->framerate = AVRational{70086, 1000};
  if (av_->zmbv) {
    // The `.avi` stream's size, key interval and zlib level.
    c->width = capture::kAviWidth;
    c->height = capture::kAviHeight;
    c->pix_fmt = AV_PIX_FMT_PAL8;
    c->gop_size = capture::kAviKeyInterval;
    c->compression_level = 1;
  } else {
    c->width = capture::kMp4Width;
    c->height = capture::kMp4Height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->gop_size = capture::kMp4KeyInterval;
    c->thread_count = capture::kMp4Threads;
    // These options belong to x264 itself, hence priv_data, and must be set before avcodec_open2
    // reads them.
    av_opt_set(c->priv_data, "preset", capture::kMp4Preset, 0);
    av_opt_set(c->priv_data, "tune", capture::kMp4Tune, 0);
    av_opt_set(c->priv_data, "crf", capture::kMp4Crf, 0);
  }
  if (avcodec_open2(c, encoder, nullptr) < 0) {
    error_ = "cannot open FFmpeg's encoder";
    return;
  }
  // av_frame_get_buffer sizes the planes from these three fields, so they come first.
  av_->frame->format = c->pix_fmt;
  av_->frame->width = c->width;
  av_->frame->height = c->height;
  ok_ = av_frame_get_buffer(av_->frame, 0) == 0;
}

// Defined here because unique_ptr needs the complete Av to delete it.
PeerEncoder::~PeerEncoder() = default;

void PeerEncoder::Prepare(const std::uint8_t* pixels, const platform::Palette& palette) {
  AVFrame* f = av_->frame;
  // The encoder may still hold a reference to the last picture; this then gives the frame a buffer
  // of its own.
  if (av_frame_make_writable(f) != 0) return;
  const int w = f->width, h = f->height;
  if (av_->zmbv) {
    for (int y = 0; y < h; ++y) {
      // Nearest source row: were h 400, rows 6 and 7 would both read row 3.
      const std::uint8_t* row = pixels + (y * 200 / h) * 320;
      std::uint8_t* out = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
      for (int x = 0; x < w; ++x) out[x] = row[x * 320 / w];
    }
    auto* colours = reinterpret_cast<std::uint32_t*>(f->data[1]);
    for (std::size_t i = 0; i < 256; ++i) {
      // Widens 0..63 to 0..255, rounding down: 63, 32, 0 becomes 0xFFFF8100.
      const auto c = [](std::uint8_t six) { return static_cast<std::uint32_t>(six * 255 / 63); };
      colours[i] = 0xFF000000u | c(palette[i].r) << 16 | c(palette[i].g) << 8 | c(palette[i].b);
    }
    return;
  }
  // BT.601 limited range, nearest pixel; chroma of each 2 x 2 block's
  // top-left pixel.
  std::array<std::array<std::uint8_t, 3>, 256> yuv{};
  // Converting the 256 colours first leaves only lookups per pixel. Red 63, 0, 0 gives 81, 90,
  // 240.
  for (std::size_t i = 0; i < 256; ++i) {
    const double r = palette[i].r * 255.0 / 63, g = palette[i].g * 255.0 / 63,
                 b = palette[i].b * 255.0 / 63;
    yuv[i] = {static_cast<std::uint8_t>(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
              static_cast<std::uint8_t>(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
              static_cast<std::uint8_t>(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
  }
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = pixels + (y * 200 / h) * 320;
    std::uint8_t* out = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
    for (int x = 0; x < w; ++x) out[x] = yuv[row[x * 320 / w]][0];
    // Chroma planes have half the rows, so only even rows fill them.
    if (y % 2) continue;
    std::uint8_t* u = f->data[1] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[1];
    std::uint8_t* v = f->data[2] + static_cast<std::ptrdiff_t>(y / 2) * f->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      u[x] = yuv[row[2 * x * 320 / w]][1];
      v[x] = yuv[row[2 * x * 320 / w]][2];
    }
  }
}

bool PeerEncoder::Encode() {
  av_->frame->pts = next_++;
  if (avcodec_send_frame(av_->codec, av_->frame) < 0) return false;
  // One frame may yield no packet yet or several, so this drains until none is ready.
  while (avcodec_receive_packet(av_->codec, av_->packet) == 0) {
    bytes_ += static_cast<std::uint64_t>(av_->packet->size);
    av_packet_unref(av_->packet);
  }
  return true;
}

}  // namespace moonform::bench
