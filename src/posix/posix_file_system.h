// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <string>

#include "platform/file_system.h"
#include "posix/atomic_file.h"

namespace moonform::posix {

// The DOS error number of a failed POSIX call's errno, as scripts of the
// program expect them: path not found (ENOENT, ENOTDIR, and EINVAL and
// ENAMETOOLONG for a name the file system can't hold) 3, too many open
// files (EMFILE, ENFILE) 4, access denied (EACCES, EPERM, EISDIR) 5, disk
// full, quota or size limit (ENOSPC, EDQUOT, EFBIG) 101, write-protected
// (EROFS) 150, and 101 for anything else.
int DosErrorFromErrno(int error);

// `path` as a full path from the root, for messages that tell where a file
// went: made absolute against the current directory, "." and ".." taken out.
// `path` itself when the current directory can't be found.
std::string FullPath(const std::string& path);

// The application file on a POSIX file system, used by every native
// front-end. The file is an `AtomicFile`: written under a temporary name in
// the same directory (created exclusively), flushed to disk on `Close` and
// only then renamed over its real name, so a failure at any point leaves an
// earlier file of that name exactly as it was: every failed call removes the
// temporary file before it returns its error, and so does an ending signal
// (`SignalCleanup`). A temporary file left by a run that was killed outright
// is removed by the next `Create` of the same name.
//
// Names arrive in code page 437 and are written in UTF-8 (a typed u-umlaut,
// byte 81h, gives "ü"). An existing directory, read-only file or other
// non-regular file under the name fails the create with access denied (5),
// as DOS does; a symbolic link under the name is replaced by the new file,
// never followed. A replaced regular file's permission bits (`mode & 0777`)
// carry over to the new one, and its owner and group when running as root.
//
// One object writes one file at a time; it is not thread-safe.
class PosixFileSystem final : public platform::FileSystem {
 public:
  // Files go into `directory` (the current directory by default).
  explicit PosixFileSystem(std::string directory = ".");
  // Abandons a file that was created but not closed.
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int Create(std::string_view name) override;
  int Write(std::span<const std::uint8_t> bytes) override;
  int Close() override;

  // Gives up an unfinished file: closes it and removes its temporary file.
  // Does nothing when no file is being written.
  void Abandon() noexcept;

  // The temporary file's path while a file is being written (between a
  // successful `Create` and the end of `Close`), otherwise nullptr. Reads
  // only a fixed buffer and a lock-free flag, so a signal handler may call
  // it.
  const char* TemporaryPath() const noexcept;

  // The UTF-8 path of the file named by the last `Create`.
  const std::string& path() const { return path_; }
  // The full path of the file the last `Close` saved (`FullPath`), or "" when
  // none stands saved under its name.
  std::string SavedPath() const { return saved_ ? FullPath(path_) : std::string(); }

 private:
  // 0 when `path_` may be replaced, else the DOS error number.
  int CheckReplaceable() const;
  int Fail(int dos_error) noexcept;

  std::string directory_;
  std::string path_;
  AtomicFile file_;
  bool saved_ = false;
  // The saved file's name, for the line a signal prints.
  std::array<char, 256> saved_name_{};
};

}  // namespace moonform::posix
