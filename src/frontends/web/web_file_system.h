// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace moonform::web {

// The application file in a browser: the page has no current directory, so
// the file's bytes are collected in memory and `Close` hands them to the
// browser as a download under the file's name (code page 437 converted to
// UTF-8, e.g. "Night_Ow.APP"), exactly the bytes the other front-ends write.
// Nothing stands under the name before `Close`; a file created but never
// closed is simply dropped. A `Write` or `Close` without a file being written
// fails with access denied.
class WebFileSystem final : public platform::FileSystem {
 public:
  int Create(std::string_view name) override;
  int Write(std::span<const std::uint8_t> bytes) override;
  int Close() override;

 private:
  bool open_ = false;
  std::string name_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace moonform::web
