#pragma once

// TEMPORARY: stand-ins for the text console and the file system of the
// window front-end, until the shared terminal console and the POSIX file
// system land in common/. Only RunWindow uses them; replace both there.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/cp437.h"
#include "platform/file_system.h"
#include "platform/text_console.h"

namespace moonform::frontends::temporary {

// Writes the closing screen to standard output as plain lines: a row is kept
// as 80 cells (so a character written over another replaces it) and printed
// when the line ends. Colours and the cursor shape are not shown.
class LineConsole final : public platform::TextConsole {
 public:
  ~LineConsole() override {
    if (dirty_) Flush();
  }
  void RestoreTextMode() override {
    row_.assign(kWidth, ' ');
    x_ = y_ = 0;
    dirty_ = false;
  }
  void SetColour(std::uint8_t) override {}
  int CursorX() const override { return x_; }
  int CursorY() const override { return y_; }
  void GotoXY(int x, int y) override {
    x_ = x < 0 ? 0 : (x >= kWidth ? kWidth - 1 : x);
    y_ = y;
  }
  void WriteChar(std::uint8_t ch) override {
    row_[static_cast<std::size_t>(x_)] = static_cast<char>(ch);
    dirty_ = true;
    if (++x_ == kWidth) EndLine();
  }
  void EndLine() override {
    Flush();
    ++y_;
    x_ = 0;
  }
  void SetCursorShape(std::uint8_t, std::uint8_t) override {}
  void Delay(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

 private:
  static constexpr int kWidth = 80;
  void Flush() {
    std::string text = row_;
    text.erase(text.find_last_not_of(' ') + 1);
    std::fputs((Cp437ToUtf8(text) + "\n").c_str(), stdout);
    std::fflush(stdout);
    row_.assign(kWidth, ' ');
    dirty_ = false;
  }
  std::string row_ = std::string(kWidth, ' ');
  int x_ = 0;
  int y_ = 0;
  bool dirty_ = false;
};

// The application file in the current directory, written under a temporary
// name and renamed to its own when it is closed.
class CurrentDirectoryFiles final : public platform::FileSystem {
 public:
  ~CurrentDirectoryFiles() override {
    if (fd_ >= 0) {
      ::close(fd_);
      ::unlink(temp_.c_str());
    }
  }
  int Create(std::string_view name) override {
    name_ = Cp437ToUtf8(name);
    temp_ = "./.moonform-XXXXXX";
    fd_ = ::mkstemp(temp_.data());
    if (fd_ < 0) return Error(errno);
    return 0;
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
    const int fd = fd_;
    fd_ = -1;
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) {
      const int e = errno;
      ::close(fd);
      ::unlink(temp_.c_str());
      return Error(e);
    }
    if (::close(fd) != 0 || ::rename(temp_.c_str(), name_.c_str()) != 0) {
      const int e = errno;
      ::unlink(temp_.c_str());
      return Error(e);
    }
    return 0;
  }

 private:
  static int Error(int e) {
    switch (e) {
      case ENOENT:
      case ENOTDIR:
        return platform::dos_error::kPathNotFound;
      case EMFILE:
      case ENFILE:
        return platform::dos_error::kTooManyOpenFiles;
      case EACCES:
      case EPERM:
      case EISDIR:
        return platform::dos_error::kAccessDenied;
      case EROFS:
        return platform::dos_error::kWriteProtected;
      default:
        return platform::dos_error::kDiskWrite;
    }
  }
  std::string name_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace moonform::frontends::temporary
