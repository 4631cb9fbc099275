// SPDX-License-Identifier: GPL-2.0-or-later
// The `.avi` stream, encoded by `ZmbvEncoder`: 640 x 400, 8 bits a pixel,
// its palette with every frame, a key frame every `kAviKeyInterval` frames
// (a player can seek, and a cut-off file loses little), each packet flushed
// to the file as it is written, so that a file cut off plays to its last
// frame.
#include <array>
#include <cstring>
#include <vector>

#include "capture/ffmpeg_io.h"
#include "capture/video_stream.h"
#include "capture/zmbv_encoder.h"
#include "pc/dac.h"

namespace moonform::capture {
namespace {

// The AVI's pixels: 640 x 400 shown at 4:3, each 5/6 as wide as tall.
constexpr AVRational kAviPixelAspect{5, 6};

class AviStream final : public VideoStream {
 public:
  ~AviStream() override { av_packet_free(&packet_); }

  std::string SetUp(AVFormatContext* format) override {
    format_ = format;
    packet_ = av_packet_alloc();
    if (!packet_) return "out of memory";
    zmbv_ = std::make_unique<ZmbvEncoder>(kAviWidth, kAviHeight, kAviKeyInterval);
    pixels_.resize(static_cast<std::size_t>(kAviWidth) * kAviHeight);
    stream_ = avformat_new_stream(format, nullptr);
    if (!stream_) return "out of memory";
    stream_->time_base = kTimeBase;
    stream_->avg_frame_rate = kFrameRate;
    stream_->r_frame_rate = kFrameRate;
    // Each of the 640 x 400 pixels is 5/6 as wide as tall, so players show
    // the picture at 4:3, as the VGA's monitor and the window do.
    stream_->sample_aspect_ratio = kAviPixelAspect;
    AVCodecParameters* p = stream_->codecpar;
    p->codec_type = AVMEDIA_TYPE_VIDEO;
    p->codec_id = AV_CODEC_ID_ZMBV;
    p->format = AV_PIX_FMT_PAL8;
    p->width = kAviWidth;
    p->height = kAviHeight;
    p->bits_per_coded_sample = 8;
    p->sample_aspect_ratio = kAviPixelAspect;
    return "";
  }

  std::string Add(const ScreenPicture& picture, std::int64_t frame) override {
    Fill(picture);
    bool ok = true;
    const bool key = zmbv_->Encode(pixels_.data(), palette_, encoded_, &ok);
    if (!ok) return "encoding failed: out of memory";
    if (av_new_packet(packet_, static_cast<int>(encoded_.size())) < 0) return "out of memory";
    std::memcpy(packet_->data, encoded_.data(), encoded_.size());
    packet_->pts = packet_->dts = frame;
    packet_->duration = 1;
    if (key) packet_->flags |= AV_PKT_FLAG_KEY;
    packet_->stream_index = stream_->index;
    av_packet_rescale_ts(packet_, kTimeBase, stream_->time_base);
    if (std::string failed = WriteVideoPacket(format_, packet_); !failed.empty()) return failed;
    avio_flush(format_->pb);
    return OutputError(format_);
  }

  std::string Finish() override { return ""; }

 private:
  // The picture at 640 x 400 in `pixels_`, its palette in `palette_`.
  void Fill(const ScreenPicture& picture) {
    std::uint8_t* out = pixels_.data();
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
      palette_[3 * i] = colours[i].r;
      palette_[3 * i + 1] = colours[i].g;
      palette_[3 * i + 2] = colours[i].b;
    }
  }

  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVPacket* packet_ = nullptr;
  std::unique_ptr<ZmbvEncoder> zmbv_;
  std::vector<std::uint8_t> pixels_;
  std::array<std::uint8_t, 768> palette_{};
  std::vector<std::uint8_t> encoded_;
};

}  // namespace

std::unique_ptr<VideoStream> MakeAviStream() {
  return std::make_unique<AviStream>();
}

}  // namespace moonform::capture
