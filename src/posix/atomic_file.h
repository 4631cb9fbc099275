// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "posix/signal_cleanup.h"

namespace moonform::posix {

// A file written aside and put in place whole: the bytes go into a hidden
// temporary file beside the final name, `.NAME.PID-N.tmp` (created
// exclusively, never through a link), which takes the final name by a rename
// only when it is complete and on the disk. Whatever happens before that (a
// failed write, a full disk, a size limit, an ending signal, `Abandon`, the
// destructor) removes the temporary file, so the final name holds either its
// earlier file, untouched, or the whole new one. While the temporary file
// exists it is held by a `TemporaryFileGuard`, so an ending signal removes it
// too.
//
// A run that was killed outright (SIGKILL, a power loss) can't remove its
// temporary file; the next `Open` of the same name does, once that run is
// gone. While a temporary file is written, its writer holds a lock on it (an
// open-file-description lock, `F_OFD_SETLK`, which the kernel lets go with the
// last descriptor, and which holds across pid namespaces and on NFS with
// locking). A `.NAME.PID-N.tmp` is stale only when all of these hold: it is a
// regular file of this user, its lock can be taken, and no process PID exists
// here or process PID started after the file was last written (the number was
// reused; a cheap first look that spares the lock). A temporary of a live
// writer is never touched, nor one of this process, nor another user's.
//
// A regular file that the new one replaces passes on its permission bits
// (`mode & 0777`; set-id and sticky bits are dropped) and, when the program
// runs as root, its owner and group (where the system can give them). A new name gets 0666 less the
// umask.
//
// Every call returns 0 or the errno of what failed. Not thread-safe.
class AtomicFile {
 public:
  // Whether `Open` looks for stale temporary files: a writer of many names in
  // one directory (every frame of a run) looks once, for all of them.
  enum class Stale { kRemove, kLeave };
  // Whether `Commit` waits for the file and its name to reach the disk, so
  // that not even a power loss leaves the name holding less than the whole
  // file. Only a stream of throw-away files (every frame of a run) skips it.
  enum class Sync { kToDisk, kNone };
  // What an ending signal does with the temporary file: removes it, or (a
  // recording, written and flushed as it goes) gives it the final name, so
  // that what was recorded up to the signal stands there.
  enum class OnSignal { kRemove, kKeep };

  AtomicFile() = default;
  // Abandons an unfinished file.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts a new file for `path` (abandoning any unfinished one): removes the
  // stale temporary files of that name, then creates a fresh temporary file.
  int Open(const std::string& path, Stale stale = Stale::kRemove,
           OnSignal on_signal = OnSignal::kRemove);
  // The temporary file's descriptor while a file is open, otherwise -1.
  int fd() const noexcept { return fd_; }
  // Writes all of `bytes`, as many calls as it takes. A failure abandons the
  // file.
  int Write(std::span<const std::uint8_t> bytes);
  int Write(std::string_view text);
  // Flushes the file to the disk and renames it over `path`, replacing what
  // stands there (a link is replaced, never followed). A failure abandons the
  // file.
  // With `saved_name` (a fixed buffer that outlives the note), the signal
  // clean-up learns the file was saved in the same step as the rename
  // (`SignalCleanup::NoteSaved`), so its line is never wrong about it.
  int Commit(Sync sync = Sync::kToDisk, const char* saved_name = nullptr);
  // Flushes the file to the disk and gives it the name `path` (in the same
  // directory as the one given to `Open`) only if nothing stands there; EEXIST
  // when something does, in which case the file stays open for another name.
  // Any other failure abandons the file.
  int CommitAsNew(const std::string& path);
  // Closes and removes the temporary file. Does nothing when no file is open.
  void Abandon() noexcept;

  // The temporary file's path while a file is open, otherwise nullptr. Reads
  // only a fixed buffer and a lock-free flag, so a signal handler may call it.
  const char* TemporaryPath() const noexcept;

  // Removes the stale temporary files of `name` in `directory` (the rule
  // above); `Open` does this itself. Returns how many it removed.
  static int RemoveStaleTemporaries(const std::string& directory, std::string_view name);
  // The same for every name for which `of_name` is true.
  static int RemoveStaleTemporaries(const std::string& directory,
                                    const std::function<bool(std::string_view)>& of_name);

 private:
  int Fail(int error) noexcept;
  // The temporary file under `temp_path_`, locked and held by `guard_` (for
  // `keep`, the final name an ending signal gives it, if any): its
  // descriptor, or -1 with `*error` set. `CreateLinked` makes it anonymous,
  // locked before it has a name, then links it; an `*error` of 0 means the
  // file system can't, and `CreateNamed` makes it under its name instead.
  int CreateLinked(const char* keep, int* error);
  int CreateNamed(const char* keep, int* error);
  int Flush(Sync sync);
  void CloseNamed() noexcept;

  std::string path_;
  std::string directory_;
  int fd_ = -1;
  std::array<char, 4096> temp_path_{};
  // The final name, for an ending signal that keeps the file.
  std::array<char, 4096> keep_path_{};
  std::atomic<bool> has_temp_{false};
  bool synced_ = false;
  TemporaryFileGuard guard_;
  unsigned serial_ = 0;
};

// Why the program's outputs (the pictures, the screen file, the recordings)
// may not be written to `path`, or "" when they may: only a regular file that
// isn't read-only (has some write permission) is replaced, so a read-only
// file, a symbolic link, a directory or any other kind of file (a FIFO, a
// device) under the name is refused, and an output never goes through a
// link; a name whose directory is missing is refused too.
std::string RefusalOf(const std::string& path);

// Writes `bytes` to `path` as an `AtomicFile`, for the program's outputs (the
// pictures, the screen file), under the rule of `RefusalOf`. False, with one line in `*error` that
// names `path` and the reason, when it can't be written; nothing partial is
// left then.
bool WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error, AtomicFile::Stale stale = AtomicFile::Stale::kRemove,
                    AtomicFile::Sync sync = AtomicFile::Sync::kToDisk);

// The reason in a message for a failure of `WriteFileWhole` or of an
// `AtomicFile` call: strerror's text.
std::string ReasonOf(int error);

}  // namespace moonform::posix
