// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "capture/video_kind.h"
#include "platform/display.h"
#include "posix/program_module.h"

namespace moonform::capture {

// A video runs at the show's frame rate, an exact fraction
// (`platform::kFrameRateNumerator` / `kFrameRateDenominator`); its time base
// is the inverse, so every frame lasts exactly one tick.
using platform::kFrameRateDenominator;
using platform::kFrameRateNumerator;

// One picture as the screen shows it at a frame boundary: palette indices,
// row by row, 320 x 200 (graphics) or 640 x 400 (the text mode's picture),
// through a 6-bit-per-component palette.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> pixels;
  const platform::Palette* palette = nullptr;
};

// A video being written through FFmpeg's libraries, one frame a call, into a
// file the caller opened: FFmpeg gets the descriptor (a custom I/O context),
// never a name, so no name is ever taken for one of its addresses (`pipe:`,
// `tcp://`, `file:`). Not thread-safe: one thread writes it. Destroying a
// file that was not closed leaves what was written so far (an AVI flushed
// frame by frame plays; an MP4 needs `Close` to write its index).
//
// FFmpeg is loaded only when a recording starts: the encoders live in a
// module of their own (`moonform-video.so`, video_file.cpp) that links
// FFmpeg's libraries, opened by `Create` the first time (video_loader.cpp),
// so a run that records nothing never loads them, and a machine without
// them still plays the show.
class VideoFile {
 public:
  // Starts a video of `kind` in the empty file open for reading and writing
  // at `fd` (a copy of the descriptor is kept; the caller keeps its own). On
  // failure returns nothing and sets `error` to a short reason (the one of
  // `Unavailable` when the encoders can't be loaded).
  static std::unique_ptr<VideoFile> Create(int fd, VideoKind kind, std::string* error);
  // Empty when the encoders load; otherwise why not, in one line that names
  // the packages to install (no "moonform: ", no line end).
  static std::string Unavailable();

  virtual ~VideoFile() = default;

  // Appends `picture` as the next frame, lasting one frame period. False
  // with `error` set when encoding or writing failed; the file is then
  // broken and takes no more frames.
  virtual bool Add(const ScreenPicture& picture, std::string* error) = 0;
  // Ends the stream and writes the container's index. False with `error`
  // set when that failed.
  virtual bool Close(std::string* error) = 0;

  virtual std::int64_t frames() const = 0;
};

// The module's entry, its one exported constant (`kVideoEntryName`): C
// functions over an opaque video, each reporting what failed into the
// caller's buffer of `posix::kModuleErrorBytes`. `create` starts a video as
// `Create` describes it (`kind` a `VideoKind`), or returns null; `add` and
// `close` return 1, or 0 on failure; `destroy` frees the video, closed or
// not.
extern "C" {
struct ModuleVideo;
struct VideoEntry {
  static constexpr std::uint32_t kAbiVersion = 2;
  posix::ModuleEntryHead head;
  ModuleVideo* (*create)(int fd, int kind, char* error, std::size_t size);
  int (*add)(ModuleVideo* video, int width, int height, const std::uint8_t* pixels,
             std::size_t count, const platform::Palette* palette, char* error, std::size_t size);
  int (*close)(ModuleVideo* video, char* error, std::size_t size);
  std::int64_t (*frames)(const ModuleVideo* video);
  void (*destroy)(ModuleVideo* video);
};
}
inline constexpr const char* kVideoEntryName = "moonform_video_entry";

// The output sizes.
inline constexpr int kAviWidth = 640;
inline constexpr int kAviHeight = 400;
// A key frame of `.avi` files every 140 frames, two seconds of the show.
inline constexpr int kAviKeyInterval = 140;
inline constexpr int kMp4Width = 1280;
inline constexpr int kMp4Height = 960;
// A key frame of `.mp4` files every 280 frames, four seconds of the show.
inline constexpr int kMp4KeyInterval = 280;

// The x264 settings of `.mp4` files: constant quality 14 (far finer than
// x264's default 23, near lossless to the eye, so that the one-pixel stars
// and the font's hard edges survive the DCT: a decoded menu frame is on
// average 0.08 of 255 from the scaler's picture, none of its components more
// than 16 off), the `ultrafast` preset (half the processor time of
// `superfast` for files about 40 % larger, and no worse: at this quality its
// want of a deblocking filter keeps the edges sharper) on at most four
// threads (more only cost more processor time in all), and the `animation`
// tuning, meant for flat-coloured pictures with hard edges. Recording the
// window's menu then takes under 90 % of a core in all
// (bench/window_bench.cpp).
inline constexpr const char* kMp4Crf = "14";
inline constexpr const char* kMp4Preset = "ultrafast";
inline constexpr int kMp4Threads = 4;
inline constexpr const char* kMp4Tune = "animation";

}  // namespace moonform::capture
