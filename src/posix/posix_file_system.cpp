#include "posix/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/cp437.h"
#include "posix/signal_cleanup.h"

namespace moonform::frontends {

namespace dos = platform::dos_error;

static_assert(std::atomic<bool>::is_always_lock_free, "TemporaryPath must be signal-safe");

int DosErrorFromErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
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

PosixFileSystem::PosixFileSystem(std::string directory) : directory_(std::move(directory)) {}

PosixFileSystem::~PosixFileSystem() {
  Abandon();
}

void PosixFileSystem::Abandon() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (has_temp_.load(std::memory_order_acquire)) {
    ::unlink(temp_path_.data());
    has_temp_.store(false, std::memory_order_release);
  }
}

const char* PosixFileSystem::TemporaryPath() const noexcept {
  return has_temp_.load(std::memory_order_acquire) ? temp_path_.data() : nullptr;
}

int PosixFileSystem::Fail(int dos_error) noexcept {
  Abandon();
  return dos_error;
}

int PosixFileSystem::CheckReplaceable(unsigned* keep_mode) const {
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
  if (keep_mode) *keep_mode = st.st_mode & 07777;
  return dos::kNone;
}

int PosixFileSystem::Create(std::string_view name) {
  Abandon();
  const std::string utf8 = pc::Cp437ToUtf8(name);
  path_ = directory_ + "/" + utf8;

  unsigned keep_mode = 0;
  if (const int error = CheckReplaceable(&keep_mode)) return error;

  // A fresh name beside the real one; O_EXCL makes sure nothing that stands
  // there (a file, a planted link) is reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int n =
        std::snprintf(temp_path_.data(), temp_path_.size(), "%s/.%s.%ld-%u.tmp", directory_.c_str(),
                      utf8.c_str(), static_cast<long>(::getpid()), serial_++);
    if (n < 0 || static_cast<std::size_t>(n) >= temp_path_.size()) return dos::kPathNotFound;
    int fd;
    int open_error;
    {
      // The temporary file and `TemporaryPath` appear together, so a signal
      // handler that removes the one never misses the other.
      EndingSignalsBlocked blocked;
      fd = ::open(temp_path_.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      open_error = errno;
      if (fd >= 0) has_temp_.store(true, std::memory_order_release);
    }
    if (fd >= 0) {
      fd_ = fd;
      if (keep_mode != 0 && ::fchmod(fd_, keep_mode) != 0) return Fail(DosErrorFromErrno(errno));
      return dos::kNone;
    }
    if (open_error != EEXIST) return DosErrorFromErrno(open_error);
  }
  return dos::kAccessDenied;
}

int PosixFileSystem::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return dos::kDiskWrite;
  ssize_t n;
  do {
    n = ::write(fd_, bytes.data(), bytes.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(DosErrorFromErrno(errno));
  // An incomplete write is a full disk as far as the report goes.
  if (static_cast<std::size_t>(n) != bytes.size()) return Fail(dos::kDiskWrite);
  return dos::kNone;
}

int PosixFileSystem::Close() {
  if (fd_ < 0) return dos::kDiskWrite;
  // The whole file reaches the disk before it takes the real name.
  if (::fsync(fd_) != 0) return Fail(DosErrorFromErrno(errno));
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(DosErrorFromErrno(errno));
  // Something may have appeared under the name while the file was written.
  if (const int error = CheckReplaceable(nullptr)) return Fail(error);
  if (::rename(temp_path_.data(), path_.c_str()) != 0) return Fail(DosErrorFromErrno(errno));
  has_temp_.store(false, std::memory_order_release);

  // Make the rename itself durable. The file already stands under its name,
  // so a directory that can't be synced changes nothing of the result.
  const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return dos::kNone;
}

}  // namespace moonform::frontends
