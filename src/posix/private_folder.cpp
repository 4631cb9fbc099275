// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/private_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace moonform::posix {

PrivateFolder::PrivateFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = tmpdir != nullptr && tmpdir[0] == '/' ? tmpdir : "/tmp";
  std::string pattern = base + (base.back() == '/' ? "" : "/") + "moonform-door-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkdtemp makes it with mode 700 under a name of its own choosing.
  if (mkdtemp(name.data()) == nullptr) {
    error_ = "can't make a private folder in " + base + ": " + std::strerror(errno);
    return;
  }
  path_ = name.data();
  // A umask can only take bits away, but say it outright.
  if (chmod(path_.c_str(), S_IRWXU) != 0) {
    error_ = "can't make " + path_ + " private: " + std::strerror(errno);
    Remove();
  }
}

PrivateFolder::~PrivateFolder() {
  Remove();
}

bool PrivateFolder::Remove() {
  if (path_.empty()) return true;
  std::error_code error;
  std::filesystem::remove_all(path_, error);
  if (error) return false;
  path_.clear();
  return true;
}

}  // namespace moonform::posix
