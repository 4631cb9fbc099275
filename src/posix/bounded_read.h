// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace moonform::posix {

// A text read from outside (a form, a key script) whole, up to a bound, so
// that a device or an endless pipe given in its place stops with a message
// instead of filling the memory.
struct BoundedText {
  std::optional<std::string> text;  // none when too large or failed
  bool too_large = false;
  int error = 0;  // the errno of a failed read
};

// The rest of the open file `fd`, read until its end, at most `limit`
// bytes (one more is too large).
BoundedText ReadBounded(int fd, std::size_t limit);

// The file `path` opened for reading (waiting for a writer, as a pipe
// given by name does) and read by `ReadBounded`.
BoundedText ReadFileBounded(const std::string& path, std::size_t limit);

}  // namespace moonform::posix
