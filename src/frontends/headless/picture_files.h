// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/display.h"

namespace moonform::headless {

// Saves the visible screen as an indexed PNG at `path` (a script's shot),
// written whole (`WriteFileWhole`): a temporary file beside it, then a
// rename; never through a link. False with a one-line reason in `error` when
// the file can't be written, and then nothing partial is left.
bool WriteShotPng(const std::string& path, const platform::FrameBuffer& frame,
                  const platform::Palette& palette, std::string* error);

// Saves frame `number` of a run into `dir` as NNNNNN.png (six digits, from
// 000001), in the same way. Frame 1 first removes the stale temporary files
// of every frame name in `dir` (left by a run that was killed outright), so
// that the run's thousands of frames look through the directory once. Frames
// are not flushed to the disk one by one: a power loss may cost the last
// frames, while a kill or a failed write still leaves each frame whole or
// absent.
//
// Frames are compressed at zlib's level 1: a run writes thousands, and level
// 1 takes a third of the time of the default 6 (0.39 against 1.18 ms a menu
// frame) for files a fifth larger (8.7 against 7.1 KB); level 2 is no faster
// and 3 already costs half as much again (bench/capture_bench.cpp,
// BM_FramePng).
inline constexpr int kFrameZlibLevel = 1;
bool WriteFramePng(const std::string& dir, long number, const platform::FrameBuffer& frame,
                   const platform::Palette& palette, std::string* error);

}  // namespace moonform::headless
