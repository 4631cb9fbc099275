// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The video module's I/O through FFmpeg: over the descriptor of the file the
// caller opened, never by a name.
extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace moonform::capture {

// FFmpeg's words for the error `code`.
std::string AvError(int code);

// An I/O context over `fd` at position 0, writing or reading (each context
// keeps its own position, so neither moves another); nullptr when out of
// memory.
AVIOContext* OpenFileContext(int fd, bool write);
// Frees a context of `OpenFileContext`, without flushing it; null is fine.
void FreeFileContext(AVIOContext** io);

// Makes `format` write through `io` and gives a muxer that opens a file by
// name (the MP4 muxer reading its output back, for `+faststart`) the file
// `*fd` for reading, whatever the name; nothing is ever opened for writing
// by name. `fd` must outlive `format`.
void UseFileContext(AVFormatContext* format, AVIOContext* io, const int* fd);

// Writes `packet` (unreferenced after) into `format`; "" or what failed.
std::string WriteVideoPacket(AVFormatContext* format, AVPacket* packet);
// The output's error so far, as "cannot write: ...", or "".
std::string OutputError(const AVFormatContext* format);

}  // namespace moonform::capture
