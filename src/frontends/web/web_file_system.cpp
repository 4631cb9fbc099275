// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_file_system.h"

#include "pc/cp437.h"
#include "web/web_page.h"

namespace moonform::web {

// Collects one file in memory and hands it to the page as a download. `open_` guards the order of
// calls: `Create` sets it and drops bytes left from before, `Write` appends, and `Close` clears
// it, so a second `Close` is refused.
int WebFileSystem::Create(std::string_view name) {
  name_ = pc::Cp437ToUtf8(name);
  bytes_.clear();
  open_ = true;
  return platform::dos_error::kNone;
}

int WebFileSystem::Write(std::span<const std::uint8_t> bytes) {
  if (!open_) return platform::dos_error::kAccessDenied;
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return platform::dos_error::kNone;
}

int WebFileSystem::Close() {
  if (!open_) return platform::dos_error::kAccessDenied;
  open_ = false;
  page::Download(name_.c_str(), bytes_.data(), static_cast<int>(bytes_.size()));
  return platform::dos_error::kNone;
}

}  // namespace moonform::web
