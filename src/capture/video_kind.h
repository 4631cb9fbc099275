// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

// Which video a recording makes, by the file's extension. Header-only and
// free of FFmpeg, so that the command line checks a name before any show.
namespace moonform::capture {

enum class VideoKind {
  // `.avi`: ZMBV, lossless and 8-bit paletted like the screen itself, each
  // frame with its own palette (a fade is exact), 640 x 400.
  kAvi,
  // `.mp4`: H.264 in yuv420p for sharing, 1280 x 960 with square pixels (the
  // picture stretched to 4 : 3 as a VGA monitor shows it), its index at the
  // front (`+faststart`) so that it plays while it downloads.
  kMp4,
};

// The kind of video for `path`, by its extension in any case, or nothing.
inline std::optional<VideoKind> VideoKindOf(std::string_view path) {
  auto ends_with = [&](std::string_view ending) {
    return path.size() > ending.size() &&
           std::equal(ending.rbegin(), ending.rend(), path.rbegin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(b)) == a;
           });
  };
  if (ends_with(".avi")) return VideoKind::kAvi;
  if (ends_with(".mp4")) return VideoKind::kMp4;
  return std::nullopt;
}

// What to say of a name with neither extension (no "moonform: ", no line end).
inline std::string UnknownVideoKindLine(std::string_view path) {
  return "--record " + std::string(path) +
         ": the video's kind follows its extension, .avi (lossless ZMBV, 640 x 400) or .mp4 "
         "(H.264, 1280 x 960)";
}

}  // namespace moonform::capture
