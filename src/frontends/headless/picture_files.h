// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

#include "platform/display.h"
#include "png/png_writer.h"

namespace moonform::headless {

// Saves the visible screen as an indexed PNG at `path` (a script's shot),
// written whole (`WriteFileWhole`): a temporary file beside it, then a
// rename; never through a link. False with a one-line reason in `error` when
// the file can't be written, and then nothing partial is left.
// The shot is not waited for to reach the disk on its own: a script of a
// hundred thousand shots would wait for each; `SyncShots` does it once for
// all of them at the end of the run.
bool WriteShotPng(const std::string& path, const platform::FrameBuffer& frame,
                  const platform::Palette& palette, std::string* error);

// Waits for the shots written into `dir` to reach the disk (its file
// system's sync, once). False with the reason when the disk can't take them.
bool SyncShots(const std::string& dir, std::string* error);

// Saves frame `number` of a run into `dir` as NNNNNN.png (six digits, from
// 000001), in the same way. Frame 1 first removes the stale temporary files
// of every frame name in `dir` (left by a run that was killed outright), so
// that the run's thousands of frames look through the directory once. Frames
// are not flushed to the disk one by one: a power loss may cost the last
// frames, while a kill or a failed write still leaves each frame whole or
// absent.
//
// Frames are compressed at zlib's level 1, looking for runs only: a run
// writes thousands. A menu frame then takes 0.36 ms and 7.6 KB, against
// 0.40 ms and 8.7 KB at level 1 alone and 1.20 ms and 7.1 KB at the default
// level 6; a whole headless Distro run with `--frames` takes 0.54 ms a frame
// (0.71 at level 1 alone) (bench/capture_bench.cpp, BM_FramePng and
// BM_DistroRunFrames).
inline constexpr png::PngCompression kFrameCompression{1, true};
bool WriteFramePng(const std::string& dir, long number, const platform::FrameBuffer& frame,
                   const platform::Palette& palette, std::string* error);

}  // namespace moonform::headless
