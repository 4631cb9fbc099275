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

// Whether the temporary file of process `pid`, last written at `written`, can
// no longer be written by anyone.
bool IsStale(pid_t pid, long long written) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  // A live process of that number that started after the file was last
  // written is not its writer. Two seconds allow for the boot time's
  // rounding.
  const long long started = ProcessStart(pid);
  return started >= 0 && started > written + 2;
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
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name;
    const pid_t pid = ParseTemporary(entry->d_name, &name);
    if (pid == 0 || pid == self || !of_name(name)) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (IsStale(pid, static_cast<long long>(st.st_mtim.tv_sec)) &&
        ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(dir);
  return removed;
}

int AtomicFile::Open(const std::string& path, Stale stale) {
  Abandon();
  path_ = path;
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
    int fd;
    int open_error;
    {
      // The temporary file and its registration appear together, so a signal
      // handler that removes the one never misses the other.
      EndingSignalsBlocked blocked;
      if (!guard_.Hold(temp_path_.data())) return ENFILE;
      fd = ::open(temp_path_.data(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
      open_error = errno;
      if (fd >= 0) {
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
  // The whole file reaches the disk before it takes its name.
  if (sync == Sync::kToDisk && ::fsync(fd_) != 0) return Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return Fail(errno);
  return 0;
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
  if (fd_ >= 0) {
    if (const int error = Flush(Sync::kToDisk)) return error;
  }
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
  path_ = path;
  const int dir = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

bool WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error, AtomicFile::Stale stale, AtomicFile::Sync sync) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot write " + path + ": " + why;
    return false;
  };
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode))
      return fail("a symbolic link stands there, and links are not followed");
    if (S_ISDIR(st.st_mode)) return fail(ReasonOf(EISDIR));
    if (!S_ISREG(st.st_mode)) return fail("something other than a regular file stands there");
    // A file without any write permission is read-only, whoever runs the
    // program, as for the application file.
    if ((st.st_mode & 0222) == 0) return fail("the file is read-only");
  } else if (errno != ENOENT) {
    return fail(ReasonOf(errno));
  }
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
