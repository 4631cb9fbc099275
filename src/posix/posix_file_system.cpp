// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "pc/cp437.h"

namespace moonform::posix {

namespace dos = platform::dos_error;

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
    // A name the file system can't hold: a character FAT or NTFS refuses, a
    // name too long.
    case EINVAL:
    case ENAMETOOLONG:
      return dos::kPathNotFound;
    case EMFILE:
    case ENFILE:
      return dos::kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return dos::kAccessDenied;
    case EROFS:
      return dos::kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    default:
      return dos::kDiskWrite;
  }
}

std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) return path;
  return full.lexically_normal().string();
}

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

PosixFileSystem::~PosixFileSystem() {
  Abandon();
  SignalCleanup::NoteSaved(nullptr);
}

void PosixFileSystem::Abandon() noexcept {
  file_.Abandon();
}

const char* PosixFileSystem::TemporaryPath() const noexcept {
  return file_.TemporaryPath();
}

int PosixFileSystem::Fail(int dos_error) noexcept {
  Abandon();
  return dos_error;
}

int PosixFileSystem::CheckReplaceable() const {
  struct stat st {};
  if (::lstat(path_.c_str(), &st) != 0)
    return errno == ENOENT ? dos::kNone : DosErrorFromErrno(errno);
  if (S_ISLNK(st.st_mode)) return dos::kNone;  // the link itself is replaced
  if (!S_ISREG(st.st_mode)) return dos::kAccessDenied;
  // A file without any write permission is read-only, whoever runs the
  // program (root included); otherwise it must be writable by this user.
  if ((st.st_mode & 0222) == 0) return dos::kAccessDenied;
  if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == EACCES || errno == EPERM || errno == EROFS ? DosErrorFromErrno(errno)
                                                               : dos::kNone;
  return dos::kNone;
}

int PosixFileSystem::Create(std::string_view name) {
  Abandon();
  saved_ = false;
  path_ = directory_ + "/" + pc::Cp437ToUtf8(name);
  if (const int error = CheckReplaceable()) return error;
  if (const int error = file_.Open(path_)) return Fail(DosErrorFromErrno(error));
  return dos::kNone;
}

int PosixFileSystem::Write(std::span<const std::uint8_t> bytes) {
  if (file_.fd() < 0) return dos::kDiskWrite;
  ssize_t n;
  do {
    n = ::write(file_.fd(), bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(DosErrorFromErrno(errno));
  // An incomplete write is a full disk as far as the report goes.
  if (static_cast<std::size_t>(n) != bytes.size()) return Fail(dos::kDiskWrite);
  return dos::kNone;
}

int PosixFileSystem::Close() {
  if (file_.fd() < 0) return dos::kDiskWrite;
  // Something may have appeared under the name while the file was written.
  if (const int error = CheckReplaceable()) return Fail(error);
  // A signal's line names the file once it stands under its name.
  const std::string name = path_.substr(path_.rfind('/') + 1);
  const std::size_t length = std::min(name.size(), saved_name_.size() - 1);
  name.copy(saved_name_.data(), length);
  saved_name_[length] = '\0';
  if (const int error = file_.Commit(AtomicFile::Sync::kToDisk, saved_name_.data())) {
    return Fail(DosErrorFromErrno(error));
  }
  saved_ = true;
  return dos::kNone;
}

}  // namespace moonform::posix
