// SPDX-License-Identifier: GPL-2.0-or-later
// Form files on a native system: the TOML and its PNG logo read from disk.
//
// The form's folder is opened once, and the form and its picture are opened
// relative to it: the picture beneath it without following any link
// (openat2's RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS; on a kernel without
// openat2, each part of its path opened in turn with O_NOFOLLOW), so a folder
// swapped for a link after the form named the picture can't lead outside.
// Every file is opened without waiting (O_NONBLOCK: a FIFO put in its place
// opens at once) and read only once the opened file is known to be a regular
// file of at most the limit.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "formfile/form_file.h"
#include "png/png_reader.h"
#include "posix/bounded_read.h"
#include "quoting/shown.h"

namespace moonform::formfile {
namespace {

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// A file descriptor closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// `name` (relative, without "..": the form's reader refuses others) opened
// for reading beneath the folder `dir`, through no link; -1 with errno set
// otherwise.
int OpenBeneath(int dir, const std::string& name) {
  open_how how{};
  how.flags = kReadFlags;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, dir, name.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // No openat2 here (or a filter refuses it): one part at a time.
  Descriptor at(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (at.get() < 0) return -1;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    const std::string part = name.substr(start, slash - start);
    if (part == "..") {
      errno = EXDEV;
      return -1;
    }
    if (slash == std::string::npos)
      return ::openat(at.get(), part.c_str(), kReadFlags | O_NOFOLLOW);
    if (!part.empty() && part != ".") {
      Descriptor next(
          ::openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (next.get() < 0) return -1;
      at = std::move(next);
    }
    start = slash + 1;
  }
}

// The whole of the opened file `fd`, or none with the reason, when it is no
// regular file or larger than `limit`.
std::optional<std::string> ReadOpened(int fd, std::size_t limit, std::string* reason) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    *reason = std::strerror(errno);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    *reason = "it is no regular file";
    return std::nullopt;
  }
  const std::string too_large = "it is larger than " + std::to_string(limit >> 20) + " MiB";
  if (static_cast<std::uintmax_t>(st.st_size) > limit) {
    *reason = too_large;
    return std::nullopt;
  }
  posix::BoundedText read = posix::ReadBounded(fd, limit);
  if (read.too_large) *reason = too_large;  // it grew while it was read
  if (read.error != 0) *reason = std::strerror(read.error);
  return std::move(read.text);
}

}  // namespace

FormResult LoadFormFile(const std::string& given) {
  FormResult result;
  const auto fail = [&result](const std::string& reason) {
    result.problems.push_back({0, 0, "can't read the form: " + reason});
    return result;
  };
  // A folder named with a slash at its end is a folder all the same.
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::size_t slash = path.rfind('/');
  const std::string folder_name = slash == std::string::npos ? "."
                                  : slash == 0               ? "/"
                                                             : path.substr(0, slash);
  const std::string file_name = slash == std::string::npos ? path : path.substr(slash + 1);
  Descriptor folder(::open(folder_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) return fail(std::strerror(errno));
  Descriptor form(::openat(folder.get(), file_name.c_str(), kReadFlags));
  if (form.get() < 0) return fail(std::strerror(errno));
  struct stat st {};
  if (::fstat(form.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The form's folder given for its file.
    result.problems.push_back(
        {0, 0, "a folder: did you mean " + quoting::Shown(path + "/form.toml") + "?"});
    return result;
  }
  std::string reason;
  const std::optional<std::string> text = ReadOpened(form.get(), kMaxFormBytes, &reason);
  if (!text) return fail(reason);

  const PictureSource pictures = [&folder](const std::string& name,
                                           std::string* why) -> std::optional<Picture> {
    // Missing, outside the folder or behind a link read alike, so that the
    // answer tells nothing of what lies outside.
    Descriptor file(OpenBeneath(folder.get(), name));
    if (file.get() < 0) {
      *why = errno == ENOENT || errno == EXDEV || errno == ELOOP || errno == ENOTDIR
                 ? "there is no such file in the form's folder (links are not followed)"
                 : std::strerror(errno);
      return std::nullopt;
    }
    const std::optional<std::string> bytes = ReadOpened(file.get(), kMaxPictureBytes, why);
    if (!bytes) return std::nullopt;
    std::optional<png::RgbaPicture> decoded =
        png::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()}, why);
    if (!decoded) {
      *why = "not a PNG picture moonform can read (" + *why + ")";
      return std::nullopt;
    }
    return Picture{decoded->width, decoded->height, std::move(decoded->rgba)};
  };
  return ParseForm(*text, pictures);
}

}  // namespace moonform::formfile
