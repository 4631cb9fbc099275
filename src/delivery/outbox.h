// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moonform::delivery {

// Where a run's application came from, as the board is told
// (`X-Moonform-Source`).
enum class Source { kWindow, kTerminal, kDoor, kHeadless };
std::string_view SourceName(Source source);

// One application waiting to be sent: the file's bytes, the board's address,
// the key that names this application at the board whatever number of times
// it is sent, where it came from, and the file's name (for the lines that
// say what was sent).
struct Entry {
  std::string url;
  std::string key;
  std::string source;
  std::string file_name;  // UTF-8, as the application file was named
  std::string bytes;
};

// The most an entry's application may hold: far above what any form's file
// takes, so that an entry file that grew otherwise is refused unread.
inline constexpr std::size_t kMaxApplicationBytes = 1u << 20;

// An entry as its file holds it: a header of "name value" lines, an empty
// line, then the application's bytes exactly.
std::string EntryText(const Entry& entry);
// An entry file's text read back; none, with `*why`, for anything that is
// not exactly an entry (each field checked: the address by the form's rule,
// the key's characters, a known source, the byte count).
std::optional<Entry> ParseEntry(std::string_view text, std::string* why);

// A fresh idempotency key: 128 bits from the kernel's random source, in 32
// lowercase hex digits; "" when the system has no random bytes to give.
std::string NewKey();

// The outbox folder: $XDG_STATE_HOME/moonform/outbox when that is an
// absolute path, else $HOME/.local/state/moonform/outbox; "" when neither
// names one.
std::string OutboxFolder();

// One file an entry waiting to be sent, `KEY.entry`, written whole
// (`posix::AtomicFile`, synced to the disk before it takes its name); those
// the board refused go into `refused/` with the board's reason beside them
// (`KEY.reason`).
class Outbox {
 public:
  explicit Outbox(std::string folder) : folder_(std::move(folder)) {}

  const std::string& folder() const { return folder_; }
  std::string RefusedFolder() const { return folder_ + "/refused"; }
  std::string PathOf(const Entry& entry) const { return folder_ + "/" + entry.key + ".entry"; }

  // Writes `entry` (making the folders, mode 0700): 0 or the errno.
  int Put(const Entry& entry) const;
  // The entries' paths, oldest name first (their keys' order); nothing when
  // there is no folder.
  std::vector<std::string> Waiting() const;
  // Removes a sent entry; one already gone (another run sent it) is no fault.
  int Remove(const std::string& path) const;
  // Moves a refused entry into `refused/` beside the board's `reason`.
  int Refuse(const std::string& path, const Entry& entry, std::string_view reason) const;

 private:
  std::string folder_;
};

// An entry file read whole (at most its bound); none, with `*why`, when it
// can't be read or is not an entry.
std::optional<Entry> ReadEntry(const std::string& path, std::string* why);

}  // namespace moonform::delivery
