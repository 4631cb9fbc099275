// SPDX-License-Identifier: GPL-2.0-or-later
// The outbox's entries as files from outside: one written is read back the
// same, and anything else is refused with why, never sent; the board's
// address rule; what each answer does to an entry.
#include "delivery/outbox.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "delivery/sender.h"
#include "form/form.h"
#include "support/files.h"
#include "support/run_program.h"

namespace moonform::delivery {
namespace {

namespace fs = std::filesystem;

// Checks the stored form of an entry, the folder that holds entries, the address rule and the
// meaning of each HTTP status. One fixed entry feeds the format and folder tests: EntryText or Put
// writes it, ParseEntry or ReadEntry must give it back, and damaged or misplaced variants must be
// turned down with a reason. The other tests are mostly tables whose rows run under SCOPED_TRACE,
// so a failure names its row. The files are real ones in temporary folders, and one test changes
// the process environment and puts it back before it ends.
Entry Sample() {
  // The explicit length of 20 takes in the literal's closing NUL: 8 letters and blanks, 4 line-end
  // bytes, \x01, \xff and the 5 of " tail" make 19, and the NUL is the twentieth. The blank line,
  // the NUL and the byte outside ASCII show that the payload is carried by its count and not read
  // as text. The "bytes" rows below depend on this 20.
  return {"https://board.example.org/api/v1/applications", "0123456789abcdef0123456789abcdef",
          "window", "Night_Ow.APP", std::string("line one\r\n\r\n\x01\xff tail", 20)};
}

TEST(Outbox, AnEntryReadsBackExactlyAndAnythingElseIsRefused) {
  const std::string good = EntryText(Sample());
  std::string why;
  const std::optional<Entry> read = ParseEntry(good, &why);
  ASSERT_TRUE(read.has_value()) << why;
  EXPECT_EQ(read->url, Sample().url);
  EXPECT_EQ(read->key, Sample().key);
  EXPECT_EQ(read->source, Sample().source);
  EXPECT_EQ(read->file_name, Sample().file_name);
  EXPECT_EQ(read->bytes, Sample().bytes);

  // Changes only the first match. `from` has to occur in the good text: otherwise find gives npos
  // and replace throws, so a change of the format breaks the test instead of letting an unaltered
  // entry through.
  const auto replaced = [&good](const std::string& from, const std::string& to) {
    std::string out = good;
    out.replace(out.find(from), from.size(), to);
    return out;
  };
  // Each row spoils one thing and names a fragment of the reason it must get, so a row can't pass
  // by failing some other rule. The upper-case key still has 32 characters and can fail only on
  // its letters. The counts 19 and 21 lie on either side of the real 20, and the last row keeps
  // "bytes 20" but drops the final byte.
  const struct {
    const char* name;
    std::string text;
    std::string why;
  } bad[] = {
      {"empty", "", "no entry's header"},
      {"another format", replaced("moonform-outbox 1", "moonform-outbox 2"), "not an entry"},
      {"a line missing", replaced("source window\n", ""), "not an entry"},
      {"lines swapped", replaced("key 0123", "kex 0123"), "is not key"},
      {"an address elsewhere over http",
       replaced("https://board.example.org", "http://board.example.org"), "this machine"},
      {"a key of other characters", replaced("0123456789abcdef0123", "0123456789ABCDEF0123"),
       "32 hex digits"},
      {"a short key", replaced("0123456789abcdef0123456789abcdef", "0123"), "32 hex digits"},
      {"an unknown source", replaced("source window", "source page"), "source is none"},
      {"a file name with a slash", replaced("file Night_Ow.APP", "file ../x"), "file name"},
      {"a byte count too small", replaced("bytes 20", "bytes 19"), "not 19"},
      {"a byte count too large", replaced("bytes 20", "bytes 21"), "not 21"},
      {"a byte count past the bound", replaced("bytes 20", "bytes 99999999"), "bytes of"},
      {"a signed byte count", replaced("bytes 20", "bytes -20"), "not a number"},
      {"the bytes cut short", good.substr(0, good.size() - 1), "not 20"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(ParseEntry(c.text, &reason).has_value());
    EXPECT_NE(reason.find(c.why), std::string::npos) << reason;
  }
}

// The set drops duplicates, so 64 keys left after 64 calls means that no two were equal. The
// length is asserted first, as the character check alone would let an empty key pass.
TEST(Outbox, KeysAreFreshAndOfTheBoardsShape) {
  std::set<std::string> keys;
  for (int i = 0; i < 64; ++i) {
    const std::string key = NewKey();
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 64u);
}

// Put writes the entry whole in a folder of the user's alone; Waiting lists
// only entries; Refuse moves one beside its reason.
TEST(Outbox, PutListsRefusesAndRemoves) {
  const testing::TempDir dir("outbox");
  // Nothing here creates these three levels, so Put has to make the missing parents as well as the
  // folder itself.
  const Outbox outbox((dir.path() / "state/moonform/outbox").string());
  const Entry entry = Sample();
  ASSERT_EQ(outbox.Put(entry), 0);
  struct stat st {};
  ASSERT_EQ(::stat(outbox.folder().c_str(), &st), 0);
  // The mask leaves the permission bits without the file type; group and others must have none.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  testing::WriteFile(fs::path(outbox.folder()) / "notes.txt", "not an entry");
  // Two decoys for Waiting: a file with another ending, and a dotted temporary name that contains
  // ".entry" but doesn't end with it. A half-written file listed as waiting would be taken for a
  // whole entry, so the list must equal the single real path.
  testing::WriteFile(fs::path(outbox.folder()) / ("." + entry.key + ".entry.1-1.tmp"), "half");
  EXPECT_EQ(outbox.Waiting(), std::vector<std::string>{outbox.PathOf(entry)});
  std::string why;
  const std::optional<Entry> read = ReadEntry(outbox.PathOf(entry), &why);
  ASSERT_TRUE(read.has_value()) << why;
  EXPECT_EQ(read->bytes, entry.bytes);

  // A refusal has three visible effects: the entry leaves the waiting list, its file turns up
  // under the refused folder with the same key, and the reason is written next to it with a line
  // end added.
  ASSERT_EQ(outbox.Refuse(outbox.PathOf(entry), entry, "the board answered 422"), 0);
  EXPECT_TRUE(outbox.Waiting().empty());
  EXPECT_EQ(testing::ReadFile(outbox.RefusedFolder() + "/" + entry.key + ".reason"),
            "the board answered 422\n");
  EXPECT_TRUE(fs::exists(outbox.RefusedFolder() + "/" + entry.key + ".entry"));
  // One already gone (another run sent it) is no fault.
  EXPECT_EQ(outbox.Remove(outbox.PathOf(entry)), 0);
}

TEST(Outbox, AnEntryIsReadThroughNoLinkAndFromNoPipe) {
  const testing::TempDir dir("outbox");
  const Outbox outbox(dir.path().string());
  const Entry entry = Sample();
  ASSERT_EQ(outbox.Put(entry), 0);
  // The link leads to a good entry, so its content can't be the cause of the refusal; only its
  // being a link can.
  const std::string link = dir / "link.entry";
  fs::create_symlink(outbox.PathOf(entry), link);
  const std::string fifo = dir / "fifo.entry";
  // The pipe has no writer. An ordinary blocking open for reading would wait for one without end,
  // so a reader that doesn't guard against pipes shows up here as a test that hangs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {link, fifo}) {
    SCOPED_TRACE(path);
    std::string why;
    EXPECT_FALSE(ReadEntry(path, &why).has_value());
    EXPECT_FALSE(why.empty());
  }
}

// An absolute XDG_STATE_HOME wins; a relative or unset one falls back to .local/state under HOME.
// With neither usable the folder is the empty string, not a path relative to the current folder.
TEST(Outbox, TheFolderIsTheUsersState) {
  const struct {
    const char* state;
    const char* home;
    std::string folder;
  } cases[] = {
      {"/s", "/h", "/s/moonform/outbox"},
      {"relative", "/h", "/h/.local/state/moonform/outbox"},
      {nullptr, "/h", "/h/.local/state/moonform/outbox"},
      {nullptr, nullptr, ""},
      {"", "", ""},
  };
  const auto set = [](const char* name, const char* value) {
    // Null stands for an unset variable and "" for one set to nothing; the table tries both, and
    // setenv can't be given a null value.
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  };
  // Copied into strings because later setenv calls may invalidate what getenv returned. A string
  // can't be built from null, so an unset variable is held as "" and is unset again at the end.
  const std::string state = std::getenv("XDG_STATE_HOME") ? std::getenv("XDG_STATE_HOME") : "";
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    set("XDG_STATE_HOME", c.state);
    set("HOME", c.home);
    EXPECT_EQ(OutboxFolder(), c.folder);
  }
  set("XDG_STATE_HOME", state.empty() ? nullptr : state.c_str());
  set("HOME", home.empty() ? nullptr : home.c_str());
}

TEST(BoardAddress, HttpsAnywhereHttpOnlyToThisMachine) {
  const struct {
    const char* url;
    bool good;
  } cases[] = {
      {"https://board.example.org/api/v1/applications", true},
      {"https://board.example.org:8443/api/v1/applications?x=1", true},
      {"https://[2001:db8::1]/api", true},
      {"http://localhost:8080/api/v1/applications", true},
      {"http://LOCALHOST/api", true},
      {"http://127.0.0.1/api", true},
      {"http://127.1.2.3:9/api", true},
      {"http://[::1]:8080/api", true},
      {"http://board.example.org/api", false},
      {"http://128.0.0.1/api", false},
      {"http://127.0.0.1.example.org/api", false},
      {"http://localhost.example.org/api", false},
      {"http://127.0.0.256/api", false},
      {"http://[::2]/api", false},
      {"http://user@127.0.0.1/api", false},
      {"https://user:pw@board.example.org/api", false},
      {"https://board.example.org/api#part", false},
      {"https://board.example.org/a b", false},
      {"https://board.example.org/\x7f", false},
      {"https://", false},
      {"https://:443/api", false},
      {"https://board:0/api", false},
      {"https://board:65536/api", false},
      {"https://board:12a/api", false},
      {"https://[::1/api", false},
      {"https://[]/api", false},
      {"https://[board.example.org]/api", false},
      {"https://[::1%25lo]/api", false},
      {"https://bo_ard.example.org/api", false},
      {"file:///etc/passwd", false},
      {"ftp://board/api", false},
      {"HTTPS://board.example.org/api", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // An empty problem text means the address is accepted.
    EXPECT_EQ(SubmitUrlProblem(c.url).empty(), c.good) << SubmitUrlProblem(c.url);
  }
  // The prefix is 18 characters, so this address is 18 over the limit and otherwise well formed:
  // only the length can refuse it.
  EXPECT_FALSE(SubmitUrlProblem("https://b.example/" + std::string(kMaxSubmitUrl, 'a')).empty());
}

TEST(Sender, EachStatusHasItsOutcome) {
  // The outcome doesn't follow the status class. 204 is a success by HTTP but isn't taken as sent,
  // and of the 4xx rows only 413 and 422 give up for good; 400, 401, 404, 408 and 429 keep the
  // entry for another try, as the redirects and 5xx rows do.
  const struct {
    long status;
    Outcome outcome;
  } cases[] = {
      {200, Outcome::kSent},    {201, Outcome::kSent}, {422, Outcome::kRefused},
      {413, Outcome::kRefused}, {0, Outcome::kKept},   {204, Outcome::kKept},
      {301, Outcome::kKept},    {307, Outcome::kKept}, {400, Outcome::kKept},
      {401, Outcome::kKept},    {404, Outcome::kKept}, {408, Outcome::kKept},
      {429, Outcome::kKept},    {500, Outcome::kKept}, {502, Outcome::kKept},
      {503, Outcome::kKept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    EXPECT_EQ(OutcomeOf(c.status), c.outcome);
  }
}

}  // namespace
}  // namespace moonform::delivery
