// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::posix {

// A folder of this user's alone (mode 700), made under $TMPDIR (when it names
// an absolute path) or /tmp with a name nobody could have guessed, and
// removed with everything in it when the object goes. A door's caller plays
// in one, so two callers never share a file.
class PrivateFolder {
 public:
  // Makes the folder; `path()` is empty when it can't be made, and `error()`
  // then says why.
  PrivateFolder();
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // Removes the folder and what it holds now (links are removed, never
  // followed); true when it is gone. The destructor calls it.
  bool Remove();

 private:
  std::string path_;
  std::string error_;
};

}  // namespace moonform::posix
