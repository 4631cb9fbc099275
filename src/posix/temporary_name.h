// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// What the writer of a temporary file (atomic_file.cpp) and the clean-up of
// stale ones (stale_temporaries.cpp) agree on: the part of the final name in
// `.NAME.PID-N.tmp` and the writer's lock.
#include <fcntl.h>

#include <cstddef>
#include <string_view>

namespace moonform::posix {

// The longest part of the final name that goes into a temporary name, so that
// `.NAME.PID-N.tmp` stays within a file name's 255 bytes.
inline constexpr std::size_t kMaxNameInTemporary = 200;

inline std::string_view NameInTemporary(std::string_view name) {
  return name.substr(0, kMaxNameInTemporary);
}

// The whole file as one lock of `type`, for `F_OFD_SETLK`: the writer holds
// F_WRLCK while it writes; a clean-up that takes F_RDLCK knows it is gone.
inline struct flock WholeFileLock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

}  // namespace moonform::posix
