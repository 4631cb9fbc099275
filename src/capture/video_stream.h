// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The video module's streams: what one container holds, encoded from the
// screen's pictures (the `.avi` stream, ZMBV of our own; the `.mp4` stream,
// x264 through libavcodec).
extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdint>
#include <memory>
#include <string>

#include "capture/video_file.h"

namespace moonform::capture {

// Every stream's time: one tick a frame.
inline constexpr AVRational kTimeBase{kFrameRateDenominator, kFrameRateNumerator};
inline constexpr AVRational kFrameRate{kFrameRateNumerator, kFrameRateDenominator};

// One stream of a video, written into the container it was set up in. Each
// call answers "" or what failed.
class VideoStream {
 public:
  virtual ~VideoStream() = default;
  // Adds the stream to `format`, before its header is written.
  virtual std::string SetUp(AVFormatContext* format) = 0;
  // Encodes `picture` as frame number `frame` and writes what is ready.
  virtual std::string Add(const ScreenPicture& picture, std::int64_t frame) = 0;
  // Writes what the encoder still holds, before the container's trailer.
  virtual std::string Finish() = 0;
};

std::unique_ptr<VideoStream> MakeAviStream();
std::unique_ptr<VideoStream> MakeMp4Stream();

}  // namespace moonform::capture
