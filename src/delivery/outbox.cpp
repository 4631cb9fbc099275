// SPDX-License-Identifier: GPL-2.0-or-later
// The outbox: applications written whole before they are sent, so that one
// written is either at the board or waiting here.
#include "delivery/outbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "form/form.h"
#include "posix/atomic_file.h"
#include "posix/bounded_read.h"

namespace moonform::delivery {
namespace {

// First line of each entry, compared whole by `ParseEntry`: changing it makes the entries already
// waiting unreadable.
constexpr std::string_view kMagic = "moonform-outbox 1";
constexpr std::string_view kSuffix = ".entry";
constexpr std::size_t kMaxHeaderBytes = 8192;
constexpr std::size_t kMaxFileName = 255;
constexpr std::size_t kKeyLength = 32;

// Uppercase digits fail too. The key becomes part of file names in `PathOf` and `Refuse`, so a key
// read from a file must hold no slash or dot.
bool IsKey(std::string_view key) {
  return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Compares with the spellings `SourceName` gives, so reader and writer agree. A new `Source` has
// to join this list, or its entries fail to parse.
bool IsSource(std::string_view source) {
  for (Source s : {Source::kWindow, Source::kTerminal, Source::kDoor, Source::kHeadless}) {
    if (source == SourceName(s)) return true;
  }
  return false;
}

// A file name as the header holds it: one line, no control byte, no slash.
bool IsFileName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxFileName &&
         std::none_of(name.begin(), name.end(), [](char c) {
           // Where `char` is signed, a UTF-8 byte such as 0xC3 is -61 and would count as a control
           // byte without the cast.
           return static_cast<unsigned char>(c) < 32 || c == 127 || c == '/';
         });
}

// Makes `path` a folder of this user's alone if it is missing; one there
// already is left as it is.
int MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return 0;
  return errno;
}

// Every missing folder of `path` from the top.
int MakeFolders(const std::string& path) {
  // The search starts at 1 so that an absolute path's leading slash doesn't ask for a folder with
  // an empty name: "/a/b" makes "/a" here and "/a/b" in the last call.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    if (const int error = MakeFolder(path.substr(0, slash)); error != 0) return error;
  }
  return MakeFolder(path);
}

}  // namespace

std::string_view SourceName(Source source) {
  switch (source) {
    case Source::kWindow:
      return "window";
    case Source::kTerminal:
      return "terminal";
    case Source::kDoor:
      return "door";
    case Source::kHeadless:
      return "headless";
  }
  return "headless";
}

// The byte count lets the reader notice a cut or lengthened file: an application "abc" ends the
// text with "bytes 3", an empty line and "abc", with nothing after it.
std::string EntryText(const Entry& entry) {
  std::string out(kMagic);
  out += "\nurl " + entry.url + "\nkey " + entry.key + "\nsource " + entry.source + "\nfile " +
         entry.file_name + "\nbytes " + std::to_string(entry.bytes.size()) + "\n\n";
  return out + entry.bytes;
}

// Splits at the first empty line, so the application may hold empty lines of its own. Fields are
// accepted in the order `EntryText` writes them and no other; `*why` is set only on failure.
std::optional<Entry> ParseEntry(std::string_view text, std::string* why) {
  const auto fail = [why](std::string what) {
    if (why) *why = std::move(what);
    return std::nullopt;
  };
  const std::size_t end = text.find("\n\n");
  if (end == std::string_view::npos || end > kMaxHeaderBytes) return fail("no entry's header");
  // Keeps the first of the two newlines, so every header line ends in one and the loop below
  // always finds its `line_end`.
  std::string_view header = text.substr(0, end + 1);
  const std::string_view body = text.substr(end + 2);
  std::vector<std::string_view> lines;
  while (!header.empty()) {
    const std::size_t line_end = header.find('\n');
    lines.push_back(header.substr(0, line_end));
    header.remove_prefix(line_end + 1);
  }
  constexpr std::string_view kNames[] = {"url ", "key ", "source ", "file ", "bytes "};
  // The exact count comes first because the loop below indexes `lines[i + 1]` unchecked.
  if (lines.size() != 1 + std::size(kNames) || lines[0] != kMagic)
    return fail("not an entry of this moonform");
  std::string_view values[std::size(kNames)];
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    if (!lines[i + 1].starts_with(kNames[i]))
      return fail("its header's line " + std::to_string(i + 2) + " is not " +
                  std::string(kNames[i]) + "...");
    values[i] = lines[i + 1].substr(kNames[i].size());
  }
  Entry entry{std::string(values[0]), std::string(values[1]), std::string(values[2]),
              std::string(values[3]), ""};
  if (const std::string problem = SubmitUrlProblem(entry.url); !problem.empty())
    return fail("its board's address: " + problem);
  if (!IsKey(entry.key)) return fail("its key is not 32 hex digits");
  if (!IsSource(entry.source))
    return fail("its source is none of window, terminal, door, headless");
  if (!IsFileName(entry.file_name)) return fail("its file name is not one line");
  const std::string_view count = values[4];
  // Eight digits at most, so 99999999 is the largest value and `strtoul` can't overflow; digits
  // alone, because it would also take blanks or a sign.
  if (count.empty() || count.size() > 8 ||
      !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return fail("its byte count is not a number");
  const std::size_t size = std::strtoul(std::string(count).c_str(), nullptr, 10);
  if (size > kMaxApplicationBytes || size != body.size())
    return fail("it holds " + std::to_string(body.size()) + " bytes of application, not " +
                std::string(count));
  entry.bytes = std::string(body);
  return entry;
}

std::string NewKey() {
  std::uint8_t bytes[kKeyLength / 2];
  std::size_t got = 0;
  // `getrandom` may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // from `got` until all 16 are there.
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "";
    }
    got += static_cast<std::size_t>(n);
  }
  constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (std::uint8_t b : bytes) {
    // High half first, always two digits: 0x0f gives "0f", so 16 bytes make exactly the 32
    // characters `IsKey` wants.
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

std::string OutboxFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  // An unset, empty or relative value falls through to HOME, so the outbox never depends on the
  // current directory.
  if (state != nullptr && state[0] == '/') return std::string(state) + "/moonform/outbox";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/moonform/outbox";
  return "";
}

// Stops at the first step that fails; the entry appears under its own name only with `Commit`, so
// `Waiting` doesn't list one half written.
int Outbox::Put(const Entry& entry) const {
  if (const int error = MakeFolders(folder_); error != 0) return error;
  posix::AtomicFile file;
  if (const int error = file.Open(PathOf(entry)); error != 0) return error;
  if (const int error = file.Write(EntryText(entry)); error != 0) return error;
  return file.Commit();
}

std::vector<std::string> Outbox::Waiting() const {
  std::vector<std::string> out;
  DIR* dir = opendir(folder_.c_str());
  if (dir == nullptr) return out;
  while (const dirent* item = readdir(dir)) {
    const std::string_view name = item->d_name;
    // Only names of 32 + 6 = 38 characters that are a key and the suffix pass, which leaves out
    // ".", ".." and `refused`. The length is tested before the name is cut.
    if (name.size() == kKeyLength + kSuffix.size() && name.ends_with(kSuffix) &&
        IsKey(name.substr(0, kKeyLength))) {
      out.push_back(folder_ + "/" + std::string(name));
    }
  }
  closedir(dir);
  // `readdir` promises no order. Keys from `NewKey` are random, so the sorted order is repeatable
  // but says nothing about age.
  std::sort(out.begin(), out.end());
  return out;
}

int Outbox::Remove(const std::string& path) const {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
  return errno;
}

// The reason is written before the entry moves: if that fails, the entry is still in the outbox
// and is tried again, and none lands in `refused/` without its reason.
int Outbox::Refuse(const std::string& path, const Entry& entry, std::string_view reason) const {
  const std::string refused = RefusedFolder();
  if (const int error = MakeFolder(refused); error != 0) return error;
  posix::AtomicFile file;
  const std::string reason_path = refused + "/" + entry.key + ".reason";
  if (const int error = file.Open(reason_path); error != 0) return error;
  if (const int error = file.Write(std::string(reason) + "\n"); error != 0) return error;
  if (const int error = file.Commit(); error != 0) return error;
  if (rename(path.c_str(), (refused + "/" + entry.key + std::string(kSuffix)).c_str()) == 0 ||
      errno == ENOENT)
    return 0;
  return errno;
}

std::optional<Entry> ReadEntry(const std::string& path, std::string* why) {
  // Never through a link, never a pipe or a device: an entry is a regular
  // file of the outbox.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // A link as the path's last part fails here with ELOOP. O_NONBLOCK lets a pipe open at once
  // instead of waiting for a writer, so the check below can turn it away.
  if (fd < 0) {
    if (why) *why = posix::ReasonOf(errno);
    return std::nullopt;
  }
  struct stat st {};
  // Asks about the open descriptor, not the path, so the file checked is the one read even if the
  // name changes hands meanwhile.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    if (why) *why = "not a regular file";
    return std::nullopt;
  }
  // Bounds the whole file by the sum of both limits; `ParseEntry` then holds header and
  // application to their own.
  const posix::BoundedText read = posix::ReadBounded(fd, kMaxApplicationBytes + kMaxHeaderBytes);
  close(fd);
  if (!read.text) {
    if (why) *why = read.too_large ? "larger than any entry" : posix::ReasonOf(read.error);
    return std::nullopt;
  }
  return ParseEntry(*read.text, why);
}

}  // namespace moonform::delivery
