// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/bounded_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace moonform::posix {

// Reads a descriptor to its end in chunks and hands back the text only when all of it fit. On a
// read error or an overrun the bytes gathered so far are dropped.
BoundedText ReadBounded(int fd, std::size_t limit) {
  BoundedText result;
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = errno;
      return result;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Tested after the append, so memory can briefly hold up to one 65536-byte chunk beyond
    // `limit`; exactly `limit` bytes still pass.
    if (bytes.size() > limit) {
      result.too_large = true;
      return result;
    }
  }
  result.text = std::move(bytes);
  return result;
}

BoundedText ReadFileBounded(const std::string& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    BoundedText failed;
    failed.error = errno;
    return failed;
  }
  BoundedText result = ReadBounded(fd, limit);
  ::close(fd);
  return result;
}

}  // namespace moonform::posix
