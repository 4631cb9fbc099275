// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/program_module.h"

#include <gtest/gtest.h>

#include <string>

#include "test_module.h"

namespace moonform::posix {
namespace {

// Modules built beside this test (tests/CMakeLists.txt): one whose entry
// matches, and one each of another entry version and another size, which
// must be refused with a line that says so, never handed out to be called.
TEST(ProgramModuleTest, AnEntryOfAnotherVersionOrSizeIsRefused) {
  const struct {
    const char* file;
    bool opens;
    std::string why;  // a part of the refusal
  } cases[] = {
      {"moonform-test-module.so", true, ""},
      {"moonform-test-module-version.so", false, "is of entry version 8, the program needs 7"},
      {"moonform-test-module-size.so", false,
       "'s entry is " + std::to_string(sizeof(testing::TestModuleEntry) + 8) + " bytes"},
      {"moonform-test-module-absent.so", false, "no moonform-test-module-absent.so beside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string why;
    const testing::TestModuleEntry* entry =
        OpenModuleEntry<testing::TestModuleEntry>(c.file, testing::kTestModuleEntryName, &why);
    if (c.opens) {
      ASSERT_NE(entry, nullptr) << why;
      EXPECT_EQ(entry->answer(), 42);
    } else {
      EXPECT_EQ(entry, nullptr);
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace moonform::posix
