// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace moonform::platform {

// Error numbers as DOS reports them; 0 is success.
namespace dos_error {
inline constexpr int kNone = 0;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kDiskWrite = 101;  // disk full or an incomplete write
inline constexpr int kWriteProtected = 150;
}  // namespace dos_error

// The one file the show writes, in the current directory. The engine calls
// Create once, then Write once per line, then Close; each returns 0 or a DOS
// error number, and the engine stops at the first failure: no call follows a
// failed one, and the run ends.
//
// No earlier file is lost: until Close has succeeded, what stands under
// `name` is what stood there before, and a failed call abandons the
// unfinished file (nothing of it is left behind) before it returns.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Starts the file `name` (code page 437), to replace any earlier file of
  // that name when closed. An existing directory or read-only file of that
  // name fails with access denied.
  virtual int Create(std::string_view name) = 0;
  // Appends bytes to the file; a short write is a failure (101).
  virtual int Write(std::span<const std::uint8_t> bytes) = 0;
  // Finishes the file; only now does it stand under its name.
  virtual int Close() = 0;
};

}  // namespace moonform::platform
