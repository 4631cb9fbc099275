#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display.h"

namespace moonform::frontends {

// Writes the visible 320 x 200 screen as an 8-bit indexed PNG whose PLTE holds
// all 256 palette entries, each 6-bit component c stored as (c << 2) | (c >> 4).
// The file is written whole (`WriteFileWhole`): a temporary file beside it,
// then a rename; never through a link. Returns false with a one-line reason in
// `error` when the file can't be written, and then leaves nothing partial.
bool WriteScreenPng(const std::string& path, const platform::FrameBuffer& frame,
                    const platform::Palette& palette, std::string* error);

// Writes frame `number` of a run into `dir` as NNNNNN.png (six digits, from
// 000001), in the same way. Frame 1 first removes the stale temporary files
// of every frame name in `dir` (left by a run that was killed outright), so
// that the run's thousands of frames look through the directory once. Frames
// are not synced to the disk one by one: a power loss may cost the last
// frames, while a kill or a failed write still leaves each frame whole or
// absent.
bool WriteFramePng(const std::string& dir, long number, const platform::FrameBuffer& frame,
                   const platform::Palette& palette, std::string* error);

// Writes an RGB picture (3 bytes a pixel, row by row) as a PNG, in the same
// way.
bool WriteRgbPng(const std::string& path, const std::uint8_t* rgb, int width, int height,
                 std::string* error);

// The same two pictures encoded into memory; empty, with the reason in
// `reason`, when the encoder fails.
std::vector<std::uint8_t> EncodeScreenPng(const platform::FrameBuffer& frame,
                                          const platform::Palette& palette, std::string* reason);
std::vector<std::uint8_t> EncodeRgbPng(const std::uint8_t* rgb, int width, int height,
                                       std::string* reason);

}  // namespace moonform::frontends
