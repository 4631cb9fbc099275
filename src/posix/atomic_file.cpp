// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

namespace moonform::posix {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "TemporaryPath must be signal-safe");

// The longest part of the final name that goes into a temporary name, so that
// `.NAME.PID-N.tmp` stays within a file name's 255 bytes.
constexpr std::size_t kMaxNameInTemporary = 200;

std::string_view NameInTemporary(std::string_view name) {
  return name.substr(0, kMaxNameInTemporary);
}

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

bool AllDigits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The name and pid in a temporary file's name, `.NAME.PID-N.tmp`; pid 0 when
// `entry` is no such name.
pid_t ParseTemporary(std::string_view entry, std::string_view* name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (entry.size() < 1 + 1 + 1 + 3 + kSuffix.size() || entry[0] != '.' || !entry.ends_with(kSuffix))
    return 0;
  entry.remove_suffix(kSuffix.size());
  const std::size_t dot = entry.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) return 0;
  const std::string_view numbers = entry.substr(dot + 1);
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || !AllDigits(numbers.substr(0, dash)) ||
      !AllDigits(numbers.substr(dash + 1)))
    return 0;
  long pid = 0;
  const auto [end, ec] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
  if (ec != std::errc() || pid <= 0 || pid > 0x3FFFFFFF) return 0;
  *name = entry.substr(1, dot - 1);
  return static_cast<pid_t>(pid);
}

// When process `pid` started, in seconds since the epoch; -1 if unknown.
long long ProcessStart(pid_t pid) {
  std::ifstream stat_file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat_line;
  if (!std::getline(stat_file, stat_line)) return -1;
  // The command name in parentheses may hold anything; the fields after the
  // last ')' start with the state (field 3); the start time is field 22.
  const std::size_t paren = stat_line.rfind(')');
  if (paren == std::string::npos) return -1;
  std::istringstream fields(stat_line.substr(paren + 1));
  std::string field;
  unsigned long long ticks = 0;
  for (int n = 3; n <= 22 && fields >> field; ++n) {
    if (n == 22) std::from_chars(field.data(), field.data() + field.size(), ticks);
  }
  if (ticks == 0) return -1;
  std::ifstream proc_stat("/proc/stat");
  long long boot = -1;
  for (std::string key; proc_stat >> key;) {
    if (key == "btime") {
      proc_stat >> boot;
      break;
    }
  }
  const long hz = ::sysconf(_SC_CLK_TCK);
  if (boot < 0 || hz <= 0) return -1;
  return boot + static_cast<long long>(ticks / static_cast<unsigned long long>(hz));
}

// Whether the temporary file of process `pid`, last written at `written`, may
// have lost its writer as far as process numbers tell: none of that number
// runs here, or the one that does started after the file was last written
// (the number was reused). Only a first look: a writer in another pid
// namespace has a number that means nothing here, which the lock settles.
bool PidLooksGone(pid_t pid, long long written) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // Two seconds allow for the boot time's rounding.
  const long long started = ProcessStart(pid);
  return started >= 0 && started > written + 2;
}

// The whole file as one lock of `type`, for `F_OFD_SETLK`.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

// Removes the temporary file `entry` of directory `dir` if nobody writes it
// any more: it is still the regular file `st` of this user and its writer's
// lock can be taken (the lock is held while the file is removed, so no writer
// can take it back meanwhile). The file is opened without blocking, so a FIFO
// put there in between never holds the run up.
bool RemoveIfUnlocked(int dir, const char* entry, const struct stat& st) {
  const int fd = ::openat(dir, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat now {};
  bool removed = false;
  if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == st.st_dev &&
      now.st_ino == st.st_ino) {
    struct flock lock = WholeFile(F_RDLCK);
    const bool locked = ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
    // A file system without locks (EINVAL, ENOLCK) can't tell; the process
    // numbers said the writer is gone, as before locks.
    const bool free = locked || (errno != EAGAIN && errno != EACCES);
    removed = free && ::unlinkat(dir, entry, 0) == 0;
  }
  ::close(fd);
  return removed;
}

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

int AtomicFile::RemoveStaleTemporaries(const std::string& directory, std::string_view name) {
  const std::string_view in_temporary = NameInTemporary(name);
  return RemoveStaleTemporaries(directory, [&](std::string_view of) { return of == in_temporary; });
}

int AtomicFile::RemoveStaleTemporaries(const std::string& directory,
                                       const std::function<bool(std::string_view)>& of_name) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return 0;
  const pid_t self = ::getpid();
  const uid_t user = ::geteuid();
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name;
    const pid_t pid = ParseTemporary(entry->d_name, &name);
    if (pid == 0 || pid == self || !of_name(name)) continue;
    struct stat st {};
    // Another user's file is theirs to clean up, also for root in a shared
    // (sticky) directory.
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != user)
      continue;
    if (PidLooksGone(pid, static_cast<long long>(st.st_mtim.tv_sec)) &&
        RemoveIfUnlocked(::dirfd(dir), entry->d_name, st))
      ++removed;
  }
  ::closedir(dir);
  return removed;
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
    // Open for reading too: a video's muxer reads its file back.
    //
    // The writer's lock is taken before the file has its name where the file
    // system makes anonymous files (O_TMPFILE): locked, then linked under the
    // temporary name, so no run that looks for stale temporaries ever finds
    // it unlocked (see the top). Elsewhere it is created under its name and
    // locked at once; the process number guards that moment for a writer in
    // the same pid namespace.
    int fd = -1;
    int open_error = 0;
    const int anonymous = ::open(directory_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (anonymous >= 0) {
      struct flock lock = WholeFile(F_WRLCK);
      [[maybe_unused]] const int locked = ::fcntl(anonymous, F_OFD_SETLK, &lock);
      char self[64];
      std::snprintf(self, sizeof self, "/proc/self/fd/%d", anonymous);
      {
        // The temporary file's name and its registration appear together, so
        // a signal handler that removes the one never misses the other.
        EndingSignalsBlocked blocked;
        if (!guard_.Hold(temp_path_.data(), keep)) {
          ::close(anonymous);
          return ENFILE;
        }
        if (::linkat(AT_FDCWD, self, AT_FDCWD, temp_path_.data(), AT_SYMLINK_FOLLOW) == 0) {
          fd = anonymous;
          has_temp_.store(true, std::memory_order_release);
        } else {
          open_error = errno;
          guard_.Release();
        }
      }
      if (fd < 0) {
        ::close(anonymous);
        if (open_error == EEXIST) continue;
        // Without /proc or the link (a file system that can't), the file is
        // made under its name below.
      }
    }
    if (fd < 0) {
      EndingSignalsBlocked blocked;
      if (!guard_.Hold(temp_path_.data(), keep)) return ENFILE;
      fd = ::open(temp_path_.data(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      open_error = errno;
      if (fd >= 0) {
        // Where the file system has no locks, the process number still
        // guards it.
        struct flock lock = WholeFile(F_WRLCK);
        [[maybe_unused]] const int locked = ::fcntl(fd, F_OFD_SETLK, &lock);
        has_temp_.store(true, std::memory_order_release);
      } else {
        guard_.Release();
      }
    }
    if (fd < 0) {
      if (open_error == EEXIST) continue;
      return open_error;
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
