// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "posix/temporary_name.h"

namespace moonform::posix {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "TemporaryPath must be signal-safe");

// The directory of a path ("." for none) and its last name.
struct SplitPath {
  explicit SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    directory = slash == std::string::npos ? std::string(".")
                : slash == 0               ? std::string("/")
                                           : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  std::string directory;
  std::string name;
};

}  // namespace

AtomicFile::~AtomicFile() {
  Abandon();
}

const char* AtomicFile::TemporaryPath() const noexcept {
  return has_temp_.load(std::memory_order_acquire) ? temp_path_.data() : nullptr;
}

void AtomicFile::Abandon() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (has_temp_.load(std::memory_order_acquire)) {
    EndingSignalsBlocked blocked;
    ::unlink(temp_path_.data());
    has_temp_.store(false, std::memory_order_release);
    guard_.Release();
  }
}

int AtomicFile::Fail(int error) noexcept {
  Abandon();
  return error;
}

int AtomicFile::Open(const std::string& path, Stale stale, OnSignal on_signal) {
  Abandon();
  path_ = path;
  synced_ = false;
  if (path.size() >= keep_path_.size()) return ENAMETOOLONG;
  path.copy(keep_path_.data(), path.size());
  keep_path_[path.size()] = '\0';
  const SplitPath split(path);
  directory_ = split.directory;
  const std::string& name = split.name;
  if (name.empty()) return EISDIR;
  if (stale == Stale::kRemove) RemoveStaleTemporaries(directory_, name);

  // What the new file takes over from the one it replaces.
  struct stat old {};
  const bool replaces = ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string_view short_name = NameInTemporary(name);
    const int n = std::snprintf(temp_path_.data(), temp_path_.size(), "%s/.%.*s.%ld-%u.tmp",
                                directory_.c_str(), static_cast<int>(short_name.size()),
                                short_name.data(), static_cast<long>(::getpid()), serial_++);
    if (n < 0 || static_cast<std::size_t>(n) >= temp_path_.size()) return ENAMETOOLONG;
    const char* keep = on_signal == OnSignal::kKeep ? keep_path_.data() : nullptr;
    // The writer's lock is taken before the file has its name where the file
    // system makes anonymous files (O_TMPFILE), so no run that looks for
    // stale temporaries ever finds it unlocked (see the top). Elsewhere (or
    // without /proc, or on a file system that can't link such a file) it is
    // created under its name and locked at once; the process number guards
    // that moment for a writer in the same pid namespace.
    int error = 0;
    int fd = CreateLinked(keep, &error);
    if (fd < 0 && error == 0) fd = CreateNamed(keep, &error);
    if (fd < 0) {
      if (error == EEXIST) continue;
      return error;
    }
    fd_ = fd;
    if (replaces) {
      // Root gives the file back to its owner. The owner goes first, since a
      // change of owner may clear permission bits. An owner this system can't
      // give (an unmapped user in a container) leaves the file root's rather
      // than losing the write.
      if (::geteuid() == 0 && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        // Kept as root's.
      }
      if (::fchmod(fd_, old.st_mode & 0777) != 0) return Fail(errno);
    }
    return 0;
  }
  return EEXIST;
}

// Both are opened for reading too: a video's muxer reads its file back. The
// temporary file's name and its registration with the guard appear together
// (ending signals blocked), so a signal handler that removes the one never
// misses the other.
int AtomicFile::CreateLinked(const char* keep, int* error) {
  *error = 0;
  const int anonymous = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (anonymous < 0) return -1;
  struct flock lock = WholeFileLock(F_WRLCK);
  [[maybe_unused]] const int locked = ::fcntl(anonymous, F_OFD_SETLK, &lock);
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", anonymous);
  {
    EndingSignalsBlocked blocked;
    if (!guard_.Hold(temp_path_.data(), keep)) {
      ::close(anonymous);
      *error = ENFILE;
      return -1;
    }
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temp_path_.data(), AT_SYMLINK_FOLLOW) == 0) {
      has_temp_.store(true, std::memory_order_release);
      return anonymous;
    }
    // The name taken: the next one; any other failure: the named path.
    if (errno == EEXIST) *error = EEXIST;
    guard_.Release();
  }
  ::close(anonymous);
  return -1;
}

int AtomicFile::CreateNamed(const char* keep, int* error) {
  EndingSignalsBlocked blocked;
  if (!guard_.Hold(temp_path_.data(), keep)) {
    *error = ENFILE;
    return -1;
  }
  const int fd =
      ::open(temp_path_.data(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    *error = errno;
    guard_.Release();
    return -1;
  }
  // Where the file system has no locks, the process number still guards it.
  struct flock lock = WholeFileLock(F_WRLCK);
  [[maybe_unused]] const int locked = ::fcntl(fd, F_OFD_SETLK, &lock);
  has_temp_.store(true, std::memory_order_release);
  return fd;
}

int AtomicFile::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return EBADF;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (n == 0) return Fail(ENOSPC);
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

int AtomicFile::Write(std::string_view text) {
  return Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int AtomicFile::Flush(Sync sync) {
  if (fd_ < 0) return EBADF;
  // The whole file reaches the disk before it takes its name. The descriptor
  // stays open, and with it the writer's lock, until the file has its name.
  if (sync == Sync::kToDisk && !synced_) {
    if (::fsync(fd_) != 0) return Fail(errno);
    synced_ = true;
  }
  return 0;
}

void AtomicFile::CloseNamed() noexcept {
  if (fd_ < 0) return;
  // The file stands under its name, whole (and on the disk, where it was
  // flushed): what the close says no longer changes that.
  ::close(fd_);
  fd_ = -1;
}

int AtomicFile::Commit(Sync sync, const char* saved_name) {
  if (const int error = Flush(sync)) return error;
  {
    EndingSignalsBlocked blocked;
    if (::rename(temp_path_.data(), path_.c_str()) != 0) return Fail(errno);
    has_temp_.store(false, std::memory_order_release);
    guard_.Release();
    if (saved_name != nullptr) SignalCleanup::NoteSaved(saved_name);
  }
  CloseNamed();
  if (sync == Sync::kNone) return 0;
  // Make the rename itself durable. The file already stands under its name,
  // so a directory that can't be synced changes nothing of the result.
  const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int AtomicFile::CommitAsNew(const std::string& path) {
  if (const int error = Flush(Sync::kToDisk)) return error;
  if (!has_temp_.load(std::memory_order_acquire)) return EBADF;
  {
    EndingSignalsBlocked blocked;
    int result = ::renameat2(AT_FDCWD, temp_path_.data(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE);
    if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without the no-replace rename: a hard link fails just
      // as surely when the name is taken.
      result = ::link(temp_path_.data(), path.c_str());
      if (result == 0) ::unlink(temp_path_.data());
    }
    if (result != 0) {
      const int error = errno;
      return error == EEXIST ? EEXIST : Fail(error);
    }
    has_temp_.store(false, std::memory_order_release);
    guard_.Release();
  }
  CloseNamed();
  path_ = path;
  const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

std::string RefusalOf(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) return "a symbolic link stands there, and links are not followed";
    if (S_ISDIR(st.st_mode)) return ReasonOf(EISDIR);
    if (!S_ISREG(st.st_mode)) return "something other than a regular file stands there";
    // A file without any write permission is read-only, whoever runs the
    // program, as for the application file.
    if ((st.st_mode & 0222) == 0) return "the file is read-only";
    return "";
  }
  if (errno != ENOENT) return ReasonOf(errno);
  // Nothing under the name: its directory must be one.
  const SplitPath split(path);
  if (split.name.empty()) return ReasonOf(EISDIR);
  if (::stat(split.directory.c_str(), &st) != 0) return ReasonOf(errno);
  if (!S_ISDIR(st.st_mode)) return ReasonOf(ENOTDIR);
  return "";
}

bool WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error, AtomicFile::Stale stale, AtomicFile::Sync sync) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  };
  if (const std::string refusal = RefusalOf(path); !refusal.empty()) return fail(refusal);
  AtomicFile file;
  int result = file.Open(path, stale);
  if (result == 0) result = file.Write(bytes);
  if (result == 0) result = file.Commit(sync);
  if (result != 0) return fail(ReasonOf(result));
  return true;
}

std::string ReasonOf(int error) {
  return std::strerror(error);
}

}  // namespace moonform::posix
