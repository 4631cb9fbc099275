// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyscript/key_script.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace moonform::keyscript {
namespace {

// Feeds script text to ParseKeyScript and compares the outcome with steps, line numbers and a seed
// worked out by hand. The reverse path is checked too: KeyScriptLine writes a key as a line and
// the parser must read the same key back. KeyByName is also tested alone. When a parse fails, the
// tests read the message left in the caller's string.
keyscript::ScriptStep Key(std::uint8_t ch, std::uint8_t scan = 0) {
  return keyscript::ScriptKey{{ch, scan}};
}

TEST(KeyScriptTest, ReadsEveryKindOfEntry) {
  // Lines are counted from 1, comments and blank lines included, and the list of line numbers
  // below depends on it: adding or removing a line here shifts the later ones.
  const std::string text =
      "# a comment\n"
      "\n"
      "type Hi ü\n"
      "key Enter\r\n"
      "key down\n"
      "key F10\n"
      "key Ctrl-C\n"
      "key Alt-X\n"
      "key 255\n"
      "key 0\n"
      "wait 30\n"
      "shot menu-1\n"
      "type \n"
      "  # an indented comment\n"
      "  key Enter  \n"  // indented, blanks after the name
      "\twait 2 \t\n"
      "shot end \n"
      "type  a \n"  // blanks typed are keys
      "key\tTab\n"  // a tab separates like a blank
      "key \t Up\n"
      "wait\t3\n"
      "shot\tlast\n"
      "type\tb \n"
      "key Ext-15\n"
      "seed 0042 \n";
  std::string error;
  const auto script = keyscript::ParseKeyScript(text, &error);
  ASSERT_TRUE(script) << error;
  // Text gives one step per character, with scan code 0, while a named key carries its scan code.
  // Only the first blank after 'type' separates: 'type  a ' gives blank, a, blank, and 'type '
  // with nothing after it gives no step. Names need not match in case, as 'down' shows.
  const std::vector<keyscript::ScriptStep> want = {
      Key('H'),
      Key('i'),
      Key(' '),
      Key(0x81),  // ü is 81h in code page 437
      Key(13, 28),
      Key(0, 80),
      Key(0, 68),
      Key(3, 46),
      Key(0, 45),
      Key(255),
      Key(0),
      keyscript::ScriptWait{30},
      keyscript::ScriptShot{"menu-1"},
      Key(13, 28),
      keyscript::ScriptWait{2},
      keyscript::ScriptShot{"end"},
      Key(' '),
      Key('a'),
      Key(' '),
      Key(9, 15),
      Key(0, 72),
      keyscript::ScriptWait{3},
      keyscript::ScriptShot{"last"},
      Key('b'),
      Key(' '),
      Key(0, 15),
  };
  EXPECT_EQ(script->steps, want);
  // Each step knows its line, for the report of entries a run didn't use.
  const std::vector<int> lines = {3,  3,  3,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                  15, 16, 17, 18, 18, 18, 19, 20, 21, 22, 23, 23, 24};
  EXPECT_EQ(script->lines, lines);
  EXPECT_TRUE(script->has_shots);
  // The seed is decimal in spite of its leading zeros; read as octal it would be 34.
  EXPECT_EQ(script->seed, 42u);
  EXPECT_FALSE(keyscript::ParseKeyScript("key Enter\n", &error)->seed);
}

TEST(KeyScriptTest, AByteOrderMarkAtTheStartIsSkipped) {
  std::string error;
  const auto script = keyscript::ParseKeyScript("\xEF\xBB\xBFkey Enter\n", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->steps, std::vector<keyscript::ScriptStep>{Key(13, 28)});
  // Only at the start: elsewhere it is part of the line.
  EXPECT_FALSE(keyscript::ParseKeyScript("key Enter\n\xEF\xBB\xBFkey Enter\n", &error));
  EXPECT_NE(error.find("line 2: unknown entry"), std::string::npos) << error;
}

TEST(KeyScriptTest, EveryNamedKeyAsTheBiosDeliversIt) {
  // Character 0 marks an extended key, told apart by its scan code. The Alt codes follow the
  // keyboard's rows, not the alphabet: Q is 16, A is 30 and Z is 44. A plain number such as 13
  // gives that character with scan code 0, where Enter has 28.
  const struct {
    const char* name;
    std::uint8_t ch, scan;
  } cases[] = {
      {"Enter", 13, 28}, {"Backspace", 8, 14}, {"Tab", 9, 15},    {"Esc", 27, 1},
      {"Space", 32, 57}, {"Up", 0, 72},        {"Down", 0, 80},   {"Left", 0, 75},
      {"Right", 0, 77},  {"Home", 0, 71},      {"End", 0, 79},    {"PgUp", 0, 73},
      {"PgDn", 0, 81},   {"Ins", 0, 82},       {"Del", 0, 83},    {"F1", 0, 59},
      {"F5", 0, 63},     {"F10", 0, 68},       {"Ctrl-A", 1, 30}, {"Ctrl-Z", 26, 44},
      {"Alt-A", 0, 30},  {"Alt-M", 0, 50},     {"Alt-Q", 0, 16},  {"Alt-Z", 0, 44},
      {"13", 13, 0},
  };
  for (const auto& c : cases) {
    const auto key = keyscript::KeyByName(c.name);
    ASSERT_TRUE(key) << c.name;
    EXPECT_EQ(key->ch, c.ch) << c.name;
    EXPECT_EQ(key->scan, c.scan) << c.name;
  }
}

// What a recorded session writes, the reader takes back: every character 1
// to 255 (the show reads only the character of a key that isn't extended)
// and every extended key, the character 0 with each scan code 0 to 255.
TEST(KeyScriptTest, EveryRecordedKeyReadsBack) {
  std::vector<platform::KeyStroke> keys;
  // Character 0 is left to the next loop because it introduces extended keys. These characters all
  // carry scan code 39h, which the comparison below leaves out.
  for (int b = 1; b < 256; ++b) keys.push_back({static_cast<std::uint8_t>(b), 0x39});
  for (int scan = 0; scan < 256; ++scan) keys.push_back({0, static_cast<std::uint8_t>(scan)});
  for (const platform::KeyStroke key : keys) {
    const std::string line = KeyScriptLine(key);
    SCOPED_TRACE(line);
    std::string error;
    const auto script = ParseKeyScript(line + "\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->steps.size(), 1u);
    const auto* step = std::get_if<ScriptKey>(&script->steps[0]);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->key.ch, key.ch);
    if (key.ch == 0) {
      EXPECT_EQ(step->key.scan, key.scan);
    }
  }
  // Both spellings of the zero key are one key.
  EXPECT_EQ(KeyByName("Ext-0"), KeyByName("0"));
}

// The seed takes as many leading zeros as --seed does.
TEST(KeyScriptTest, TheSeedTakesLeadingZeros) {
  std::string error;
  // Fifty digits in all, but the value is 2^32 - 1, the largest accepted: the limit is on the
  // number, not on its length.
  const auto script = ParseKeyScript("seed " + std::string(40, '0') + "4294967295\n", &error);
  ASSERT_TRUE(script) << error;
  EXPECT_EQ(script->seed, 4294967295u);
}

TEST(KeyScriptTest, MalformedLinesNameTheirLineAndTheFault) {
  // A sign is refused even where the value would be in range, as in '-0'. With two waits, each is
  // within the limit alone, and only the sum 600000 + 400001 = 1000001 goes over it.
  const struct {
    // A std::string, since two cases hold a NUL byte and pass their length; a plain C string would
    // end there.
    std::string text;
    const char* message;
  } cases[] = {
      {"key Enter\nkey Escape\n", "key script line 2: unknown key name 'Escape'"},
      {"type ok\ntype 日本\n", "key script line 2: '日' has no code page 437 character"},
      {"key 256\n", "line 1: unknown key name '256'"},
      {"key F11\n", "line 1: unknown key name 'F11'"},
      {"key Ctrl-1\n", "line 1: unknown key name 'Ctrl-1'"},
      {"key Ext-256\n", "line 1: unknown key name 'Ext-256'"},
      {"key Ext--1\n", "line 1: unknown key name 'Ext--1'"},
      {"key -1\n", "line 1: unknown key name '-1'"},
      {"key -0\n", "line 1: unknown key name '-0'"},
      {"wait -0\n", "line 1: 'wait' needs a number of frames"},
      {"seed 1" + std::string(30, '0') + "\n", "line 1: 'seed' needs a whole number"},
      // A second byte-order mark is invisible, so the message names it.
      {"\xEF\xBB\xBF\xEF\xBB\xBFkey Enter\n", "line 1: unknown entry 'U+FEFFkey'"},
      {"seed\n", "line 1: 'seed' needs a whole number from 0 to 4294967295"},
      {"seed 4294967296\n", "line 1: 'seed' needs a whole number"},
      {"seed -1\n", "line 1: 'seed' needs a whole number"},
      {"seed 1\nseed 1\n", "line 2: a second 'seed'"},
      {"wait\n", "line 1: 'wait' needs a number of frames"},
      {"wait -3\n", "line 1: 'wait' needs a number of frames"},
      {"wait 3x\n", "line 1: 'wait' needs a number of frames"},
      {"shot ../escape\n", "line 1: shot name '../escape' must be"},
      {"shot a/b\n", "line 1: shot name 'a/b' must be"},
      {"shot\n", "line 1: shot name '' must be"},
      {"press Enter\n", "line 1: unknown entry 'press'"},
      {"type\n", "line 1: 'type' needs the text"},
      {"type \xff\n", "line 1: the text is not valid UTF-8"},
      {"key\n", "line 1: 'key' needs a key name"},
      {"wait 1000001\n", "line 1: 'wait' needs a number of frames from 0 to 1000000"},
      {"wait 600000\nkey Enter\nwait 400001\n",
       "line 3: the waits add up to 1000001 frames, more than the 1000000"},
      {"type \tx\n", "line 1: '\\x09' has no code page 437 character"},
      {"key Enter\ntype a\tb\n", "line 2: '\\x09' has no code page 437 character"},
      {"key\vEnter\n", "line 1: unknown entry 'key\\x0BEnter'"},
      {std::string("type a\0b\n", 9), "line 1: holds a NUL byte"},
      {std::string("key Enter\n\0\n", 12), "line 2: holds a NUL byte"},
      // A binary file: bytes that aren't UTF-8 are shown by number, and only
      // the first 40 characters of a word.
      {"type" + std::string(36, '\xff') + " Hi\n", "line 1: unknown entry 'type\\xFF\\xFF"},
      {"\x81\x1b[2J" + std::string(500, 'z') + "\n",
       "line 1: unknown entry '\\x81\\x1B[2Jzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz...'"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(keyscript::ParseKeyScript(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    // A long word in the script, such as the one with 500 z's, must not be carried into the
    // message whole.
    EXPECT_LT(error.size(), 200u) << error;
  }
}

}  // namespace
}  // namespace moonform::keyscript
