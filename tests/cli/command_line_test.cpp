// SPDX-License-Identifier: GPL-2.0-or-later
// The command line, read in-process: what each front-end gets, and one short
// line with the usage code for everything malformed.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/exit_codes.h"

namespace moonform::cli {
namespace {

// Runs the real parser on a list of arguments as a shell would pass them. The list is taken by
// value because the program's name has to go in front as argv[0]; callers give only what follows
// it. The array handed over has no closing null pointer, so the count is its only bound.
ParsedCommandLine Parse(std::vector<std::string> args) {
  // This comes before any pointer is taken: inserting at the front moves the strings and may
  // reallocate the vector, which would leave pointers collected earlier dangling. After the loop
  // below, `args` must stay unchanged until the parser returns.
  args.insert(args.begin(), "moonform");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Each block parses a separate command line, so no setting carries over from one to the next. The
// ASSERT on `options` stops the test with the parser's own message before an empty result is
// dereferenced.
TEST(CommandLineTest, ReadsWhatEachFrontEndIsGiven) {
  const ParsedCommandLine headless = Parse({"--headless", "--keys", "k", "--seed", "007", "--shots",
                                            "s", "--frames", "f", "--screen-out", "o"});
  ASSERT_TRUE(headless.options) << headless.error;
  EXPECT_EQ(headless.options->front_end, FrontEnd::kHeadless);
  EXPECT_EQ(headless.options->keys, "k");
  EXPECT_EQ(headless.options->seed, 7u);
  EXPECT_EQ(headless.options->shots_dir, "s");
  EXPECT_EQ(headless.options->frames_dir, "f");
  EXPECT_EQ(headless.options->screen_out, "o");

  // The upper-case value shows that aspect names are matched without regard to case. The seed was
  // not given and must stay unset, which is different from a seed of 0.
  const ParsedCommandLine window = Parse({"--window", "--fullscreen", "--aspect", "SQUARE"});
  ASSERT_TRUE(window.options) << window.error;
  EXPECT_EQ(window.options->front_end, FrontEnd::kWindow);
  EXPECT_TRUE(window.options->fullscreen);
  EXPECT_EQ(window.options->aspect, Aspect::kSquare);
  EXPECT_FALSE(window.options->seed);

  // An empty command line is valid: the front-end is left to be chosen automatically, and the
  // defaults are checked on this same result further down.
  const ParsedCommandLine none = Parse({});
  ASSERT_TRUE(none.options);
  EXPECT_EQ(none.options->front_end, FrontEnd::kAuto);
  EXPECT_EQ(none.options->aspect, Aspect::kVga);
  // 4294967295 is 2^32 - 1, the largest value 32 bits hold, so the upper end of the range is
  // included.
  EXPECT_EQ(Parse({"--terminal", "--seed", "4294967295"}).options->seed, 4294967295u);
  EXPECT_EQ(none.options->terminal_graphics, TerminalGraphics::kAuto);
  EXPECT_FALSE(none.options->stats);

  const ParsedCommandLine terminal =
      Parse({"--terminal", "--terminal-graphics", "sixel", "--stats"});
  ASSERT_TRUE(terminal.options) << terminal.error;
  EXPECT_EQ(terminal.options->front_end, FrontEnd::kTerminal);
  EXPECT_EQ(terminal.options->terminal_graphics, TerminalGraphics::kSixel);
  EXPECT_TRUE(terminal.options->stats);

  // Recording: a video in every native front-end, a key script in the live
  // ones; the video's extension in any case.
  for (const char* video : {"run.avi", "run.mp4", "RUN.AVI", "dir.x/run.Mp4"}) {
    // Both recordings are asked for at once, so neither option may exclude the other here. In
    // "dir.x/run.Mp4" the directory has a dot too: the kind must come from the end of the name,
    // not from its first dot.
    const ParsedCommandLine recorded =
        Parse({"--terminal", "--record", video, "--record-keys", "s"});
    ASSERT_TRUE(recorded.options) << recorded.error;
    EXPECT_EQ(recorded.options->record, video);
    EXPECT_EQ(recorded.options->record_keys, "s");
  }
  // A headless run may record a video but not a key script; the refusal of the second is among the
  // malformed lines below.
  EXPECT_TRUE(Parse({"--headless", "--keys", "k", "--record", "x.avi"}).options);
  // Giving an address to submit to must not switch on the separate command that sends the outbox.
  const ParsedCommandLine submitted =
      Parse({"--terminal", "--submit", "https://board.example.org/api/v1/applications"});
  ASSERT_TRUE(submitted.options) << submitted.error;
  EXPECT_EQ(submitted.options->submit, "https://board.example.org/api/v1/applications");
  EXPECT_FALSE(submitted.options->send_outbox);
  // This command needs no front-end and no other option beside it.
  const ParsedCommandLine send = Parse({"--send-outbox"});
  ASSERT_TRUE(send.options) << send.error;
  EXPECT_TRUE(send.options->send_outbox);

  // The door: its limits in minutes unless marked as seconds, the defaults
  // otherwise.
  const ParsedCommandLine door =
      Parse({"--door", "--submit", "https://b.example/api/v1/applications"});
  ASSERT_TRUE(door.options) << door.error;
  EXPECT_EQ(door.options->front_end, FrontEnd::kDoor);
  // With no limits given, the result already holds the defaults in seconds: 900 for the session
  // and 300 for idling.
  EXPECT_EQ(door.options->session_limit_seconds, 15 * 60);
  EXPECT_EQ(door.options->idle_limit_seconds, 5 * 60);
  // A bare number and an "m" both mean minutes, an "s" means seconds: "20" gives 20 * 60 = 1200,
  // "90s" stays 90. "1440" minutes is 86400 seconds, the longest limit accepted, and "1s" the
  // shortest. Leading zeros don't change the value, so "0001m" is 60.
  const struct {
    const char* session;
    const char* idle;
    std::int64_t session_seconds;
    std::int64_t idle_seconds;
  } limits[] = {{"20", "3", 1200, 180},
                {"20m", "90s", 1200, 90},
                {"1s", "1440", 1, 86400},
                {"007", "0001m", 420, 60}};
  for (const auto& limit : limits) {
    const ParsedCommandLine limited =
        Parse({"--door", "--session-limit", limit.session, "--idle-limit", limit.idle});
    ASSERT_TRUE(limited.options) << limited.error;
    EXPECT_EQ(limited.options->session_limit_seconds, limit.session_seconds) << limit.session;
    EXPECT_EQ(limited.options->idle_limit_seconds, limit.idle_seconds) << limit.idle;
  }
}

// Help and version leave `options` empty or unchecked but end with code 0 and their text in
// `output`; a caller can't take a missing `options` alone for an error.
TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
  const ParsedCommandLine help = Parse({"--help"});
  EXPECT_FALSE(help.options);
  EXPECT_EQ(help.exit_code, 0);
  for (const char* word :
       {"--headless", "--window",  "--terminal",    "--keys",          "--seed",
        "--shots",    "--frames",  "--screen-out",  "--aspect",        "--terminal-graphics",
        "--stats",    "--record",  "--record-keys", "Ctrl-\\",         "Exit codes",
        "65",         "101",       "Keys:",         "Alt+Enter",       "F12",
        "Ctrl+F12",   "Backspace", "--door",        "--session-limit", "--idle-limit"}) {
    EXPECT_NE(help.output.find(word), std::string::npos) << word;
  }
  // What goes with what is said in each option's own words, not in CLI11's
  // lists.
  for (const char* list : {"Needs:", "Excludes:", "REQUIRED"}) {
    EXPECT_EQ(help.output.find(list), std::string::npos) << list << "\n" << help.output;
  }
  // The run of spaces is part of the check: it pins the column where descriptions start, so a
  // changed column width fails here.
  EXPECT_NE(help.output.find("--stats                     At the end"), std::string::npos)
      << help.output;
  const ParsedCommandLine version = Parse({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(version.output.rfind("moonform ", 0), 0u) << version.output;
}

TEST(CommandLineTest, MalformedCommandLinesGetOneLineAndTheUsageCode) {
  // `message` is a part of the expected line, not all of it. Limits are tried just past their
  // ends: 1441 minutes and 86401s are each one over a day, and 0 is one below the least.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"--headless"}, "--headless requires --keys"},
      {{"--keys", "k"}, "--keys requires --headless"},
      {{"--frames", "f"}, "--frames requires --headless"},
      {{"--window", "--screen-out", "o"}, "--screen-out requires --headless"},
      {{"--headless", "--terminal", "--keys", "k"}, "--headless excludes --terminal"},
      {{"--window", "--terminal"}, "--window excludes --terminal"},
      {{"--terminal", "--fullscreen"}, "--terminal excludes --fullscreen"},
      {{"--headless", "--keys", "k", "--aspect", "vga"}, "--headless excludes --aspect"},
      {{"--aspect", "wide"}, "--aspect"},
      {{"--terminal-graphics", "ascii"}, "--terminal-graphics"},
      {{"--window", "--terminal-graphics", "kitty"}, "--window excludes --terminal-graphics"},
      {{"--headless", "--keys", "k", "stray"}, "stray"},
      // The door is a terminal of its own, its limits its alone.
      {{"--door", "--terminal"}, "--terminal excludes --door"},
      {{"--door", "--headless", "--keys", "k"}, "excludes"},
      {{"--door", "--record", "x.avi"}, "excludes"},
      {{"--door", "--record-keys", "k"}, "excludes"},
      {{"--terminal", "--idle-limit", "5"}, "--idle-limit requires --door"},
      {{"--session-limit", "5"}, "--session-limit requires --door"},
      {{"--door", "--idle-limit", "0"}, "--idle-limit '0'"},
      {{"--door", "--idle-limit", "0s"}, "--idle-limit '0s'"},
      {{"--door", "--session-limit", "1441"}, "--session-limit '1441'"},
      {{"--door", "--session-limit", "86401s"}, "--session-limit '86401s'"},
      {{"--door", "--session-limit", "5h"}, "--session-limit '5h'"},
      {{"--door", "--session-limit", "m"}, "--session-limit 'm'"},
      {{"--door", "--session-limit", "-5"}, "--session-limit"},
      {{"--door", "--session-limit", "1 m"}, "--session-limit '1 m'"},
      {{"--door", "--idle-limit", "99999999999"}, "--idle-limit '99999999999'"},
      // An option given twice, or with an empty value.
      {{"--headless", "--keys", "k", "--keys", "k"}, "--keys"},
      {{"--headless", "--keys", "k", "--seed", "1", "--seed", "2"}, "--seed"},
      {{"--headless", "--keys", ""}, "--keys: was given an empty name"},
      {{"--headless", "--keys", "k", "--shots", ""}, "--shots: was given an empty name"},
      {{"--headless", "--keys", "k", "--frames", ""}, "--frames: was given an empty name"},
      {{"--headless", "--keys", "k", "--screen-out", ""}, "--screen-out: was given an empty name"},
      {{"--headless", "--keys"}, "--keys"},
      // The seed is decimal digits alone, up to 4294967295.
      {{"--seed", ""}, "--seed ''"},
      {{"--seed", "x"}, "--seed 'x'"},
      {{"--seed", " 7"}, "--seed ' 7'"},
      {{"--seed", "7 "}, "--seed '7 '"},
      {{"--seed", "1 2"}, "--seed '1 2'"},
      {{"--seed", "-1"}, "--seed"},
      {{"--seed", "+1"}, "--seed '+1'"},
      {{"--seed", "0x10"}, "--seed '0x10'"},
      {{"--seed", "4294967296"}, "--seed '4294967296'"},
      {{"--seed", "99999999999"}, "--seed '99999999999'"},
      // A video is .avi or .mp4; a key script is recorded from a live session.
      {{"--record", "run.mkv"}, "--record run.mkv: the video's kind follows its extension, .avi"},
      {{"--record", "avi"}, ".mp4"},
      {{"--record", ".avi"}, ".avi (lossless ZMBV"},
      {{"--record", ""}, "--record: was given an empty name"},
      {{"--headless", "--keys", "k", "--record-keys", "s"}, "--headless excludes --record-keys"},
      // Sending: --send-outbox is a command of its own, not a show.
      {{"--submit", ""}, "--submit: was given an empty name"},
      {{"--send-outbox", "--headless", "--keys", "k"}, "--headless excludes --send-outbox"},
      {{"--send-outbox", "--window"}, "--window excludes --send-outbox"},
      {{"--send-outbox", "--submit", "https://b.example/api"}, "--submit excludes --send-outbox"},
      {{"--send-outbox", "--form", "f.toml"}, "--form excludes --send-outbox"},
      {{"--check-form", "f.toml", "--submit", "https://b.example/api"},
       "--check-form excludes --submit"},
  };
  for (const auto& c : cases) {
    // The quotes keep an empty argument or one with spaces visible in the trace of a failing case.
    std::string args;
    for (const auto& a : c.args) args += " '" + a + "'";
    SCOPED_TRACE(args);
    const ParsedCommandLine r = Parse(c.args);
    EXPECT_FALSE(r.options);
    EXPECT_EQ(r.exit_code, runner::kExitUsage);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    // The first line break must be the last character, so there is exactly one: for "abc\n" it is
    // found at 3, and the size is 4. An empty error would also pass this comparison, since both
    // sides wrap to the same value, but the search for `message` above already fails on it.
    EXPECT_EQ(r.error.find('\n'), r.error.size() - 1) << "one line: " << r.error;
    EXPECT_LT(r.error.size(), 300u) << r.error;
  }
}

// Calls the seed parser directly, where a refusal is an empty optional and so can't be confused
// with the valid seed 0.
TEST(CommandLineTest, SeedsAreDecimalWithLeadingZerosAllowed) {
  // The limit is on the value, not the number of digits: twenty characters with leading zeros
  // still give 4294967295, while 4294967296 is refused rather than wrapped to 0. The last row is a
  // digit of another script, whose UTF-8 bytes lie outside '0' to '9'.
  const struct {
    const char* text;
    std::optional<std::uint32_t> seed;
  } cases[] = {
      {"0", 0u},
      {"007", 7u},
      {"4294967295", 4294967295u},
      {"00000000004294967295", 4294967295u},
      {"4294967296", std::nullopt},
      {"", std::nullopt},
      {"1e3", std::nullopt},
      {"٣", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSeed(c.text), c.seed) << c.text;
}

}  // namespace
}  // namespace moonform::cli
