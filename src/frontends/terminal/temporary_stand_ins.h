#pragma once

// TEMPORARY: the smallest text console and file system that let a terminal
// run reach its end. The shared ANSI text console and the POSIX file system of
// src/frontends/common/ replace both; nothing else depends on them.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "common/cp437.h"
#include "platform/file_system.h"
#include "platform/text_console.h"
#include "terminal/terminal_session.h"

namespace moonform::frontends::temporary {

// TEMPORARY: writes the file under a temporary name and renames it on Close.
class PosixFiles : public platform::FileSystem {
 public:
  ~PosixFiles() override {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
  }
  int Create(std::string_view name) override {
    name_ = Cp437ToUtf8(name);
    temp_ = name_ + ".part";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd_ < 0 ? Error(errno) : 0;
  }
  int Write(std::span<const std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n < 0 ? Error(errno) : platform::dos_error::kDiskWrite;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }
  int Close() override {
    const int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) return Error(errno);
    return ::rename(temp_.c_str(), name_.c_str()) == 0 ? 0 : Error(errno);
  }

 private:
  static int Error(int e) {
    namespace de = platform::dos_error;
    if (e == ENOENT || e == ENOTDIR) return de::kPathNotFound;
    if (e == EMFILE || e == ENFILE) return de::kTooManyOpenFiles;
    if (e == EACCES || e == EPERM || e == EISDIR) return de::kAccessDenied;
    if (e == EROFS) return de::kWriteProtected;
    return de::kDiskWrite;
  }
  std::string name_, temp_;
  int fd_ = -1;
};

}  // namespace moonform::frontends::temporary
