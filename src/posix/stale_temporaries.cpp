// SPDX-License-Identifier: GPL-2.0-or-later
// The clean-up of temporary files whose writer is gone (a run killed
// outright, a power loss): `AtomicFile::RemoveStaleTemporaries`, by the rule
// in atomic_file.h.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "posix/atomic_file.h"
#include "posix/temporary_name.h"

namespace moonform::posix {
namespace {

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
    struct flock lock = WholeFileLock(F_RDLCK);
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

}  // namespace moonform::posix
