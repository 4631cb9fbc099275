// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/ffmpeg_io.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace moonform::capture {
namespace {

// The I/O contexts' buffers.
constexpr int kIoBufferBytes = 64 * 1024;

// A position in the video's file, for one I/O context: the writer's (the
// muxer's output) or a reader's (the MP4 muxer reads its file back to put
// the index in front). Both use the same descriptor and keep their own
// position, so neither moves the other.
struct FilePosition {
  // Borrowed: `FreeFileContext` deletes this struct and leaves the descriptor open.
  int fd = -1;
  std::int64_t at = 0;
};

// Loops until all `size` bytes are written, since `pwrite` may take fewer. If it takes 4096 of
// 10000, the next turn writes the other 5904 at `at` + 4096.
int WritePacket(void* opaque, std::uint8_t* data, int size) {
  auto* file = static_cast<FilePosition*>(opaque);
  int done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file->fd, data + done, static_cast<std::size_t>(size - done),
                               static_cast<off_t>(file->at));
    if (n < 0) {
      if (errno == EINTR) continue;
      return AVERROR(errno);
    }
    // A write that takes nothing counts as a full disk; otherwise the loop could spin forever.
    if (n == 0) return AVERROR(ENOSPC);
    done += static_cast<int>(n);
    file->at += n;
  }
  return done;
}

// Returns what one `pread` gives, which may be less than `size`; the end of the file has to be
// AVERROR_EOF, not 0.
int ReadPacket(void* opaque, std::uint8_t* data, int size) {
  auto* file = static_cast<FilePosition*>(opaque);
  while (true) {
    const ssize_t n =
        ::pread(file->fd, data, static_cast<std::size_t>(size), static_cast<off_t>(file->at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return AVERROR(errno);
    if (n == 0) return AVERROR_EOF;
    file->at += n;
    return static_cast<int>(n);
  }
}

// Moves only `at`, never the descriptor's own offset. With `at` at 100, SEEK_CUR and -30 give 70;
// a size query leaves `at` alone.
std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
  auto* file = static_cast<FilePosition*>(opaque);
  struct stat st {};
  if (::fstat(file->fd, &st) != 0) return AVERROR(errno);
  // AVSEEK_FORCE is a flag that may be or-ed into `whence`, so it is masked off before the
  // comparison.
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return st.st_size;
    case SEEK_SET:
      break;
    case SEEK_CUR:
      offset += file->at;
      break;
    case SEEK_END:
      offset += st.st_size;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (offset < 0) return AVERROR(EINVAL);
  file->at = offset;
  return offset;
}

int OpenByName(AVFormatContext* format, AVIOContext** io, const char* /*url*/, int flags,
               AVDictionary** /*options*/) {
  // Refused before a context is made, so `*io` is left untouched.
  if (flags & AVIO_FLAG_WRITE) return AVERROR(EPERM);
  const int fd = *static_cast<const int*>(format->opaque);
  *io = OpenFileContext(fd, false);
  return *io ? 0 : AVERROR(ENOMEM);
}

int CloseOpenedByName(AVFormatContext* /*format*/, AVIOContext* io) {
  FreeFileContext(&io);
  return 0;
}

}  // namespace

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

AVIOContext* OpenFileContext(int fd, bool write) {
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  auto* position = new FilePosition{fd, 0};
  AVIOContext* io =
      buffer ? avio_alloc_context(buffer, kIoBufferBytes, write ? 1 : 0, position,
                                  write ? nullptr : ReadPacket, write ? WritePacket : nullptr, Seek)
             : nullptr;
  // The buffer and the position belong to the context only once it exists, so both are freed here;
  // `av_free` accepts null.
  if (!io) {
    av_free(buffer);
    delete position;
  }
  return io;
}

void FreeFileContext(AVIOContext** io) {
  if (!*io) return;
  delete static_cast<FilePosition*>((*io)->opaque);
  // Freed through the context, as libavformat may have replaced the buffer first allocated;
  // `avio_context_free` doesn't free it.
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

void UseFileContext(AVFormatContext* format, AVIOContext* io, const int* fd) {
  format->pb = io;
  // Tells libavformat that `pb` is the caller's, so it doesn't close it.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->opaque = const_cast<int*>(fd);
  format->io_open = OpenByName;
  format->io_close2 = CloseOpenedByName;
}

std::string WriteVideoPacket(AVFormatContext* format, AVPacket* packet) {
  const int written = av_interleaved_write_frame(format, packet);
  // Comes before the result is looked at, so the packet can be used again after a failure too.
  av_packet_unref(packet);
  return written < 0 ? "cannot write: " + AvError(written) : "";
}

std::string OutputError(const AVFormatContext* format) {
  // `avio_flush` returns nothing, so a failed flush shows only in this field.
  return format->pb->error < 0 ? "cannot write: " + AvError(format->pb->error) : "";
}

}  // namespace moonform::capture
