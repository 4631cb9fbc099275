// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/numbered_name.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace moonform::posix {

// Counts up from 1 and lets `claim` both test and take each name, so no gap opens between a check
// and the taking.
int ClaimNumberedName(const std::string& dir, const std::function<int(const std::string&)>& claim,
                      std::string* stem) {
  for (int n = 1; n <= kMaxNumberedName; ++n) {
    char base[32];
    std::snprintf(base, sizeof base, "moonform-%04d", n);
    const std::string candidate = (std::filesystem::path(dir) / base).string();
    const int result = claim(candidate);
    if (result == EEXIST) continue;
    // `*stem` is written only on success; 7 gives a stem ending in moonform-0007.
    if (result == 0) *stem = candidate;
    return result;
  }
  return EEXIST;
}

}  // namespace moonform::posix
