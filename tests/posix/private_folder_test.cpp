// SPDX-License-Identifier: GPL-2.0-or-later
// The door's private folder: where it is made, that it is its user's alone,
// and that removing it takes what it holds and nothing its links point at.
#include "posix/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/run_program.h"

namespace moonform::posix {
namespace {

namespace fs = std::filesystem;

// TMPDIR set (or unset) for as long as it lives, as it was afterwards.
class TmpdirAs {
 public:
  explicit TmpdirAs(const std::optional<std::string>& value) {
    // getenv's pointer may not outlast the next setenv or unsetenv, so the value is copied into
    // was_ before TMPDIR is touched.
    if (const char* found = std::getenv("TMPDIR")) was_ = found;
    if (value) {
      ::setenv("TMPDIR", value->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  ~TmpdirAs() {
    if (was_) {
      ::setenv("TMPDIR", was_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  // A copy's destructor would restore TMPDIR a second time, perhaps while a later value should
  // still hold.
  TmpdirAs(const TmpdirAs&) = delete;
  TmpdirAs& operator=(const TmpdirAs&) = delete;

 private:
  // Empty means TMPDIR was unset, which the destructor restores with unsetenv; a TMPDIR set to an
  // empty string is kept apart from that.
  std::optional<std::string> was_;
};

TEST(PrivateFolderTest, IsMadeUnderAnAbsoluteTmpdirOrTmpForItsUserAlone) {
  const testing::TempDir base("private-folder");
  const struct {
    const char* name;
    std::optional<std::string> tmpdir;
    std::string parent;
  } cases[] = {
      {"an absolute TMPDIR", base.path().string(), base.path().string()},
      {"a TMPDIR ending in a slash", base.path().string() + "/", base.path().string()},
      {"a relative TMPDIR", std::string("relative/folder"), "/tmp"},
      {"an empty TMPDIR", std::string(), "/tmp"},
      {"no TMPDIR", std::nullopt, "/tmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the folder, so it is destroyed after it: TMPDIR goes back only once the
    // folder's destructor has run.
    const TmpdirAs tmpdir(c.tmpdir);
    ::umask(0);  // a umask that would let others in changes nothing
    PrivateFolder folder;
    ::umask(022);
    // A failed ASSERT returns from the test at once, so the umask is put back above it.
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    const fs::path made(folder.path());
    EXPECT_EQ(made.parent_path(), fs::path(c.parent));
    EXPECT_EQ(made.filename().string().rfind("moonform-door-", 0), 0u) << made;
    struct stat st {};
    // lstat doesn't follow a link, so a symbolic link to a directory would fail the S_ISDIR check.
    ASSERT_EQ(::lstat(folder.path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // With a umask of 0 nothing is masked off: a plain mkdir with 0777 would show 0777 here, so
    // 0700 has to come from how the folder is made.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
  }
  // Two at once never share a folder.
  const TmpdirAs tmpdir(base.path().string());
  // Both stay alive until the comparison, so the second can't simply take a name the first has
  // given up.
  const PrivateFolder one;
  const PrivateFolder two;
  EXPECT_NE(one.path(), two.path());
}

TEST(PrivateFolderTest, GoesWithWhatItHoldsButNothingItsLinksPointAt) {
  const testing::TempDir base("private-folder");
  const std::string outside_file = base.Write("outside.APP", "kept\n");
  fs::create_directory(base.path() / "outside-folder");
  const std::string inside_outside = base.Write("outside-folder/kept.APP", "kept\n");
  const TmpdirAs tmpdir(base.path().string());
  std::string path;
  {
    PrivateFolder folder;
    ASSERT_FALSE(folder.path().empty()) << folder.error();
    // Copied out because the closing brace destroys the folder, and that removal is what the
    // checks below look at.
    path = folder.path();
    const fs::path at(path);
    std::ofstream(at / "Night_Ow.APP") << "an application\n";
    fs::create_directory(at / "sub");
    std::ofstream(at / "sub" / ".Night_Ow.APP.tmp") << "half\n";
    fs::create_symlink(outside_file, at / "link-to-file");
    // A removal that went through this link would delete outside-folder/kept.APP.
    fs::create_directory_symlink(base.path() / "outside-folder", at / "link-to-folder");
  }
  // symlink_status looks at the name itself, so even a dangling link left there would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
  EXPECT_TRUE(fs::exists(outside_file));
  EXPECT_TRUE(fs::exists(inside_outside));
}

TEST(PrivateFolderTest, SaysWhyWhenItCantBeMade) {
  const testing::TempDir base("private-folder");
  const TmpdirAs tmpdir((base.path() / "missing").string());
  PrivateFolder folder;
  EXPECT_TRUE(folder.path().empty());
  EXPECT_NE(folder.error().find("can't make a private folder in " + (base / "missing")),
            std::string::npos)
      << folder.error();
  // With no folder made there is nothing to remove, and that counts as success.
  EXPECT_TRUE(folder.Remove());
}

}  // namespace
}  // namespace moonform::posix
