// SPDX-License-Identifier: GPL-2.0-or-later
#include "posix/posix_file_system.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "appfile/app_file.h"
#include "platform/halt.h"
#include "support/answers.h"
#include "support/builtin.h"
#include "support/files.h"
#include "support/run_program.h"

namespace moonform::posix {
namespace {

using testing::Entries;
using testing::NightOwl;
using testing::Padded;
using testing::ReadBytes;
using testing::WriteFile;

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr uid_t kNobody = 65534;

// An earlier application under the same name, which no failure may touch.
const std::string kEarlier = "an earlier application\r\n";

const Bytes& Golden() {
  static const Bytes golden = ReadBytes(std::string(MOONFORM_FIXTURES) + "/appfile/Night_Ow.APP");
  return golden;
}

Bytes EarlierBytes() {
  return Bytes(kEarlier.begin(), kEarlier.end());
}

// How writing one application ended: normally, or with the run-time error
// report that ends the run.
struct Outcome {
  bool halted = false;
  int exit_code = 0;
  std::string message;
};

Outcome WriteApplication(platform::FileSystem& files, const Answers& answers = NightOwl()) {
  try {
    AppFile file(files, answers, BuiltinForm());
    file.OpenAppFile();
    file.WriteRoleSection(testing::kCourier);
    file.CloseAppFile();
    return {};
  } catch (const platform::ShowHalted& halted) {
    return {true, halted.exit_code(), halted.message()};
  }
}

// Writes the Night Owl application into `dir` in a child process, after
// `prepare` has run there (to drop privileges or set limits that must not
// touch the test process), and passes the outcome back through a pipe.
Outcome WriteInChild(const std::string& dir, const std::function<bool()>& prepare) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {true, -1, "pipe failed"};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    Outcome outcome;
    {
      PosixFileSystem files(dir);
      if (!prepare()) ::_exit(90);
      outcome = WriteApplication(files);
    }
    const std::string text = std::to_string(outcome.halted) + " " +
                             std::to_string(outcome.exit_code) + " " + outcome.message;
    if (::write(pipe_fds[1], text.data(), text.size()) < 0) ::_exit(91);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {true, -1, "child failed with status " + std::to_string(status)};
  Outcome outcome;
  const std::size_t a = text.find(' '), b = text.find(' ', a + 1);
  outcome.halted = text.substr(0, a) == "1";
  outcome.exit_code = std::stoi(text.substr(a + 1, b - a - 1));
  outcome.message = text.substr(b + 1);
  return outcome;
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // A folder a test made read-only or mounted over is given back before
  // the folder goes.
  void TearDown() override {
    if (!mount_point.empty()) ::umount2(mount_point.c_str(), MNT_DETACH);
    ::chmod(dir.c_str(), 0700);
  }

  // Mounts a tiny tmpfs at `d`; false (and the reason) when that can't be done.
  bool MountTinyDisk(const std::string& d, std::string* why) {
    if (::geteuid() != 0) {
      *why = "a tiny tmpfs needs root to mount";
      return false;
    }
    fs::create_directory(d);
    if (::mount("tmpfs", d.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
      *why = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
      return false;
    }
    mount_point = d;
    return true;
  }

  testing::TempDir temp;
  std::string dir = temp.path().string();
  std::string app = dir + "/Night_Ow.APP";
  std::string mount_point;
};

void ExpectReport(const Outcome& outcome, int error, CheckLocation where) {
  EXPECT_TRUE(outcome.halted);
  EXPECT_EQ(outcome.exit_code, error);
  EXPECT_EQ(outcome.message, RuntimeErrorReport(error, where));
}

TEST_F(PosixFileSystemTest, WritesTheFileAndNothingElse) {
  PosixFileSystem files(dir);
  const Outcome outcome = WriteApplication(files);
  EXPECT_FALSE(outcome.halted) << outcome.message;
  EXPECT_EQ(ReadBytes(app), Golden());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
  EXPECT_EQ(files.TemporaryPath(), nullptr);
}

// A replaced file passes on its permission bits and nothing more: no set-id
// or sticky bit survives. Run as root, the new file also keeps the earlier
// one's owner and group.
TEST_F(PosixFileSystemTest, ReplacesAnEarlierFileKeepingItsPermissionBitsAndOwner) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {{0640, 0640}, {0600, 0600}, {04755, 0755}, {02775, 0775}, {07777, 0777}};
  const bool root = ::geteuid() == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::oct << "mode " << c.before);
    WriteFile(app, std::string(5000, 'x'));
    if (root) {
      ASSERT_EQ(::chown(app.c_str(), 1234, 2345), 0);
    }
    ASSERT_EQ(::chmod(app.c_str(), c.before), 0);
    PosixFileSystem files(dir);
    EXPECT_FALSE(WriteApplication(files).halted);
    EXPECT_EQ(ReadBytes(app), Golden());
    struct stat st {};
    ASSERT_EQ(::stat(app.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
    if (root) {
      EXPECT_EQ(st.st_uid, 1234u);
      EXPECT_EQ(st.st_gid, 2345u);
    }
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
  }
}

// A child that starts writing the application and stops there, as if frozen;
// the test kills it when it likes. Returns its pid once the temporary file is
// written to.
pid_t StartWritingAndStop(const std::string& dir) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    PosixFileSystem files(dir);
    const std::uint8_t line[] = {'p', 'a', 'r', 't', '\r', '\n'};
    if (files.Create("Night_Ow.APP") != 0 || files.Write(line) != 0) ::_exit(90);
    if (::write(fds[1], "w", 1) != 1) ::_exit(91);
    for (;;) ::pause();
  }
  ::close(fds[1]);
  char c = 0;
  const bool ready = ::read(fds[0], &c, 1) == 1;
  ::close(fds[0]);
  if (!ready) {
    ::waitpid(pid, nullptr, 0);
    return -1;
  }
  return pid;
}

std::string TemporaryNameOf(pid_t pid) {
  return ".Night_Ow.APP." + std::to_string(pid) + "-0.tmp";
}

// A run killed outright (SIGKILL, a power loss) can't clean up: its temporary
// file stays until the next run that writes the same name removes it, once
// that run's process is gone. A live writer's file is never touched.
TEST_F(PosixFileSystemTest, ATemporaryOfARunKilledOutrightGoesWithTheNextWrite) {
  const pid_t writer = StartWritingAndStop(dir);
  ASSERT_GT(writer, 0);
  // While the writer lives, its file stays.
  {
    PosixFileSystem files(dir);
    EXPECT_FALSE(WriteApplication(files).halted);
  }
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"Night_Ow.APP", TemporaryNameOf(writer)}));
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"Night_Ow.APP", TemporaryNameOf(writer)}));
  PosixFileSystem files(dir);
  EXPECT_FALSE(WriteApplication(files).halted);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
  EXPECT_EQ(ReadBytes(app), Golden());
}

// Which left-over temporary files the next write removes: those of its own
// name, of this user, whose lock nobody holds, and whose process is gone, or
// whose process number now belongs to a process that started after the file
// was last written.
TEST_F(PosixFileSystemTest, OnlyStaleTemporariesOfTheSameNameAreRemoved) {
  const pid_t live = StartWritingAndStop(dir);
  ASSERT_GT(live, 0);
  ::unlink((dir + "/" + TemporaryNameOf(live)).c_str());
  // A live process whose number a temporary file carries, but which started
  // after the file was last written: the number was reused.
  const pid_t reused = StartWritingAndStop(dir);
  ASSERT_GT(reused, 0);
  ::unlink((dir + "/" + TemporaryNameOf(reused)).c_str());
  // Process numbers above the kernel's largest are never alive.
  const pid_t gone = 99999999;
  const bool root = ::geteuid() == 0;
  const auto numbered = [&](int n) {
    return ".Night_Ow.APP." + std::to_string(gone) + "-" + std::to_string(n) + ".tmp";
  };
  const struct {
    std::string name;
    bool written_long_ago;
    bool removed;
    // Still locked by its writer, as a writer in another pid namespace (whose
    // process number means nothing here) holds it.
    bool locked = false;
    // Another user's (root only; in a shared sticky folder).
    bool foreign = false;
  } cases[] = {
      {TemporaryNameOf(gone), false, true},
      {numbered(17), false, true},
      {TemporaryNameOf(reused), true, true},
      {TemporaryNameOf(live), false, false},
      {TemporaryNameOf(::getpid()), false, false},
      {numbered(18), false, false, true},
      {numbered(19), true, !root, false, true},
      {".Night_Ow.APP." + std::to_string(gone) + ".tmp", false, false},
      {".Night_Ow.APP.x" + std::to_string(gone) + "-0.tmp", false, false},
      {".Other___.APP." + std::to_string(gone) + "-0.tmp", false, false},
      {"Night_Ow.APP." + std::to_string(gone) + "-0.tmp", false, false},
  };
  std::set<std::string> kept = {"Night_Ow.APP"};
  std::vector<int> locks;
  for (const auto& c : cases) {
    const std::string path = dir + "/" + c.name;
    WriteFile(path, "part of an application");
    if (c.written_long_ago) {
      const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    if (c.locked) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0) << std::strerror(errno);
      locks.push_back(fd);
    }
    if (c.foreign && root) {
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0);
    }
    if (!c.removed) kept.insert(c.name);
  }
  if (root) {
    ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  }
  PosixFileSystem files(dir);
  EXPECT_FALSE(WriteApplication(files).halted);
  EXPECT_EQ(Entries(dir), kept);
  for (const int fd : locks) ::close(fd);
  // Once its writer lets go of the lock, the file is stale.
  {
    PosixFileSystem again(dir);
    EXPECT_FALSE(WriteApplication(again).halted);
    EXPECT_FALSE(Entries(dir).contains(numbered(18)));
  }
  for (const pid_t child : {live, reused}) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
}

TEST_F(PosixFileSystemTest, NamesAreWrittenInUtf8) {
  Answers answers = NightOwl();
  answers[1] = Padded("J\x81rg\x92n");  // code page 437: u-umlaut, AE
  PosixFileSystem files(dir);
  EXPECT_FALSE(WriteApplication(files, answers).halted);
  EXPECT_EQ(Entries(dir), std::set<std::string>{"JürgÆn__.APP"});
}

TEST_F(PosixFileSystemTest, ASymbolicLinkIsReplacedNotFollowed) {
  const std::string victim = dir + "/victim.txt";
  WriteFile(victim, "keep me");
  for (const std::string& target : {victim, dir + "/nowhere"}) {
    SCOPED_TRACE(target);
    fs::remove(app);
    fs::create_symlink(target, app);
    PosixFileSystem files(dir);
    EXPECT_FALSE(WriteApplication(files).halted);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(app)));
    EXPECT_EQ(ReadBytes(app), Golden());
    EXPECT_EQ(ReadBytes(victim), Bytes({'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"Night_Ow.APP", "victim.txt"}));
  }
}

TEST_F(PosixFileSystemTest, AnExistingReadOnlyFileIsAccessDenied) {
  WriteFile(app, kEarlier);
  ::chmod(app.c_str(), 0444);
  PosixFileSystem files(dir);
  ExpectReport(WriteApplication(files), 5, CreateCheck());
  EXPECT_EQ(ReadBytes(app), EarlierBytes());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
}

TEST_F(PosixFileSystemTest, ADirectoryAtTheNameIsAccessDenied) {
  fs::create_directory(app);
  WriteFile(app + "/inside", "x");
  PosixFileSystem files(dir);
  ExpectReport(WriteApplication(files), 5, CreateCheck());
  EXPECT_TRUE(fs::is_directory(app));
  EXPECT_EQ(Entries(app), std::set<std::string>{"inside"});
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
}

// What stands under the name is checked again just before the rename: a
// directory or a read-only file that turned up while the file was written is
// kept, and the close fails with access denied.
TEST_F(PosixFileSystemTest, WhatAppearsUnderTheNameMeanwhileIsCheckedBeforeTheRename) {
  const std::vector<std::uint8_t> line = {'h', 'i', '\r', '\n'};
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "a directory" : "a read-only file");
    PosixFileSystem files(dir);
    ASSERT_EQ(files.Create("Night_Ow.APP"), 0);
    ASSERT_EQ(files.Write(line), 0);
    if (directory) {
      fs::create_directory(app);
    } else {
      WriteFile(app, kEarlier);
      ::chmod(app.c_str(), 0444);
    }
    EXPECT_EQ(files.Close(), 5);
    EXPECT_EQ(files.TemporaryPath(), nullptr);
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"}) << "no temporary is left";
    if (directory) {
      EXPECT_TRUE(fs::is_directory(app));
      fs::remove(app);
    } else {
      EXPECT_EQ(ReadBytes(app), EarlierBytes());
      ::chmod(app.c_str(), 0644);
      fs::remove(app);
    }
  }
}

TEST_F(PosixFileSystemTest, ADirectoryTheUserCannotWriteIsAccessDenied) {
  WriteFile(app, kEarlier);
  Outcome outcome;
  if (::geteuid() == 0) {
    // Root writes anywhere: the child becomes an ordinary user, who owns the
    // earlier file but may not write the directory.
    ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(app.c_str(), kNobody, kNobody), 0);
    ::chmod(dir.c_str(), 0555);
    outcome = WriteInChild(dir, [] {
      return ::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 &&
             ::geteuid() == kNobody;
    });
  } else {
    ::chmod(dir.c_str(), 0555);
    PosixFileSystem files(dir);
    outcome = WriteApplication(files);
  }
  ExpectReport(outcome, 5, CreateCheck());
  EXPECT_EQ(ReadBytes(app), EarlierBytes());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
}

TEST_F(PosixFileSystemTest, AFullDiskReportsDiskWriteAndKeepsTheEarlierFile) {
  const std::string disk = dir + "/disk";
  std::string why;
  if (!MountTinyDisk(disk, &why)) GTEST_SKIP() << "full-disk case skipped: " << why;
  const std::string earlier = disk + "/Night_Ow.APP";
  WriteFile(earlier, kEarlier);
  {
    // Fill the disk to the last byte.
    const int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  PosixFileSystem files(disk);
  const Outcome outcome = WriteApplication(files);
  EXPECT_TRUE(outcome.halted);
  EXPECT_EQ(outcome.exit_code, 101);
  bool at_a_line = false;
  for (int line = 1; line <= 31; ++line)
    at_a_line |= outcome.message == RuntimeErrorReport(101, LineCheck(testing::kCourier, line,
                                                                      BuiltinForm().OpenLines()));
  EXPECT_TRUE(at_a_line) << outcome.message;
  EXPECT_EQ(ReadBytes(earlier), EarlierBytes());
  EXPECT_EQ(Entries(disk), (std::set<std::string>{"Night_Ow.APP", "filler"}));
}

TEST_F(PosixFileSystemTest, AWriteProtectedDiskReportsWriteProtected) {
  const std::string disk = dir + "/disk";
  std::string why;
  if (!MountTinyDisk(disk, &why)) GTEST_SKIP() << "write-protected case skipped: " << why;
  const std::string earlier = disk + "/Night_Ow.APP";
  WriteFile(earlier, kEarlier);
  ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k"), 0)
      << std::strerror(errno);
  PosixFileSystem files(disk);
  ExpectReport(WriteApplication(files), 150, CreateCheck());
  EXPECT_EQ(ReadBytes(earlier), EarlierBytes());
  EXPECT_EQ(Entries(disk), std::set<std::string>{"Night_Ow.APP"});
}

TEST_F(PosixFileSystemTest, AFileSizeLimitReportsDiskWriteAtTheLineThatCrossesIt) {
  WriteFile(app, kEarlier);
  // Lines 1..13 take 674 bytes; line 14 (the handle) would end at 716.
  const Outcome outcome = WriteInChild(dir, [] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{700, 700};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  ExpectReport(outcome, 101, LineCheck(testing::kCourier, 14, BuiltinForm().OpenLines()));
  EXPECT_EQ(ReadBytes(app), EarlierBytes());
  EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
}

TEST_F(PosixFileSystemTest, NoFreeFileHandleReportsTooManyOpenFiles) {
  const Outcome outcome = WriteInChild(dir, [this] {
    // One whole write and one failed create first, while handles are free,
    // so that nothing the write runs opens a file for the first time later (sanitizer runtimes
    // do, on their first check of a call).
    {
      PosixFileSystem warm_up(dir);
      if (WriteApplication(warm_up).halted || ::unlink(app.c_str()) != 0) return false;
      PosixFileSystem failing(dir + "/missing");
      if (!WriteApplication(failing).halted) return false;
    }
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    while (::dup(0) >= 0) {
    }
    return errno == EMFILE;
  });
  ExpectReport(outcome, 4, CreateCheck());
  EXPECT_TRUE(Entries(dir).empty());
}

TEST_F(PosixFileSystemTest, AMissingDirectoryIsPathNotFound) {
  WriteFile(dir + "/plain", "x");
  for (const std::string& where : {dir + "/missing", dir + "/plain"}) {
    SCOPED_TRACE(where);
    PosixFileSystem files(where);
    ExpectReport(WriteApplication(files), 3, CreateCheck());
  }
  EXPECT_EQ(Entries(dir), std::set<std::string>{"plain"});
}

TEST_F(PosixFileSystemTest, AnUnfinishedFileIsAbandoned) {
  WriteFile(app, kEarlier);
  const std::uint8_t line[] = {'p', 'a', 'r', 't', '\r', '\n'};
  for (bool explicitly : {false, true}) {
    SCOPED_TRACE(explicitly ? "Abandon" : "destructor");
    {
      PosixFileSystem files(dir);
      EXPECT_EQ(files.TemporaryPath(), nullptr);
      ASSERT_EQ(files.Create("Night_Ow.APP"), 0);
      ASSERT_EQ(files.Write(line), 0);
      // The temporary file stands beside the real one, hidden.
      ASSERT_NE(files.TemporaryPath(), nullptr);
      const fs::path temporary = files.TemporaryPath();
      EXPECT_EQ(temporary.parent_path(), fs::path(dir));
      EXPECT_EQ(temporary.filename().string()[0], '.');
      EXPECT_EQ(ReadBytes(temporary), Bytes(std::begin(line), std::end(line)));
      EXPECT_EQ(Entries(dir).size(), 2u);
      if (explicitly) {
        files.Abandon();
        EXPECT_EQ(files.TemporaryPath(), nullptr);
      }
    }
    EXPECT_EQ(ReadBytes(app), EarlierBytes());
    EXPECT_EQ(Entries(dir), std::set<std::string>{"Night_Ow.APP"});
  }
}

TEST(DosErrorFromErrnoTest, MapsAsScriptsExpect) {
  const std::pair<int, int> table[] = {
      {ENOENT, 3},       {ENOTDIR, 3},  {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},  {EPERM, 5},
      {EISDIR, 5},       {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101}, {EROFS, 150}, {EIO, 101},
      {ENAMETOOLONG, 3}, {EINVAL, 3},   {EEXIST, 101}, {ELOOP, 101},
  };
  for (const auto& [error, dos] : table)
    EXPECT_EQ(DosErrorFromErrno(error), dos) << std::strerror(error);
}

}  // namespace
}  // namespace moonform::posix
