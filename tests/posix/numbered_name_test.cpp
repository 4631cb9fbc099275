// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/numbered_name.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <vector>

namespace moonform::posix {
namespace {

// The first number whose name the claim takes wins; a taken name sends the
// search on, any other failure ends it there, and with every number taken
// the answer is EEXIST after the last, moonform-9999.
TEST(NumberedNameTest, TheFirstNumberTheClaimTakesWins) {
  const struct {
    const char* name;
    std::set<std::string> taken;
    int fail_at = 0;  // the number whose claim fails with EACCES, 0 for none
    int result;
    std::string stem;
  } cases[] = {
      {"a free folder", {}, 0, 0, "dir/moonform-0001"},
      {"the first two taken",
       {"dir/moonform-0001", "dir/moonform-0002"},
       0,
       0,
       "dir/moonform-0003"},
      {"a failure ends the search", {"dir/moonform-0001"}, 2, EACCES, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> tried;
    std::string stem;
    const int result = ClaimNumberedName(
        "dir",
        [&](const std::string& candidate) {
          tried.push_back(candidate);
          if (c.fail_at == static_cast<int>(tried.size())) return EACCES;
          return c.taken.count(candidate) ? EEXIST : 0;
        },
        &stem);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(stem, c.stem);
  }
  std::string last;
  std::string stem;
  EXPECT_EQ(ClaimNumberedName(
                "dir",
                [&](const std::string& candidate) {
                  last = candidate;
                  return EEXIST;
                },
                &stem),
            EEXIST);
  EXPECT_EQ(last, "dir/moonform-9999");
  EXPECT_TRUE(stem.empty());
}

}  // namespace
}  // namespace moonform::posix
