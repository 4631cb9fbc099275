// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace moonform::terminal {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Bytes arriving at a time, in milliseconds.
struct Chunk {
  std::int64_t at_ms;
  std::string bytes;
};

struct Case {
  const char* name;
  std::vector<Chunk> chunks;
  // The characters the show reads, one per read: an extended key is 0 and
  // then its scan code.
  std::vector<int> reads;
};

// Feeds the chunks, ticks well after the last one, and returns every
// character as the show would read them.
std::vector<int> Decode(const std::vector<Chunk>& chunks) {
  KeyDecoder d;
  std::vector<int> out;
  const auto take = [&] {
    while (d.HasKey()) {
      const platform::KeyStroke k = d.TakeKey();
      out.push_back(k.ch);
      if (k.ch == 0) out.push_back(k.scan);
    }
  };
  std::int64_t last = 0;
  for (const Chunk& c : chunks) {
    d.Feed(c.bytes, c.at_ms * kMs);
    take();
    last = c.at_ms;
  }
  d.Tick((last + 1000) * kMs);
  take();
  EXPECT_FALSE(d.Pending());
  return out;
}

const std::vector<Case> kCases = {
    // Plain characters and the control keys the show knows.
    {"letters_and_digits", {{0, "aZ9 "}}, {'a', 'Z', '9', ' '}},
    {"enter_as_cr_or_lf", {{0, "\r\n"}}, {13, 13}},
    {"backspace_as_del_or_bs", {{0, "\x7f\b"}}, {8, 8}},
    {"tab_and_ctrl_c_pass", {{0, "\t\x03\x1a"}}, {9, 3, 26}},
    // Cursor keys, both the normal and the application forms.
    {"arrows_csi", {{0, "\x1b[A\x1b[B\x1b[D\x1b[C"}}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"arrows_ss3", {{0, "\x1bOA\x1bOB\x1bOD\x1bOC"}}, {0, 72, 0, 80, 0, 75, 0, 77}},
    {"arrow_with_modifier_reads_plain", {{0, "\x1b[1;5A\x1b[1;2B"}}, {0, 72, 0, 80}},
    {"home_end_all_forms",
     {{0, "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~"}},
     {0, 71, 0, 71, 0, 71, 0, 71, 0, 79, 0, 79, 0, 79, 0, 79}},
    {"editing_keys", {{0, "\x1b[5~\x1b[6~\x1b[2~\x1b[3~"}}, {0, 73, 0, 81, 0, 82, 0, 83}},
    {"f1_to_f4_ss3_and_vt", {{0, "\x1bOP\x1bOS\x1b[11~\x1b[14~"}}, {0, 59, 0, 62, 0, 59, 0, 62}},
    {"f5_to_f10",
     {{0, "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"}},
     {0, 63, 0, 64, 0, 65, 0, 66, 0, 67, 0, 68}},
    {"linux_console_f_keys", {{0, "\x1b[[A\x1b[[E"}}, {0, 59, 0, 63}},
    {"modified_f1", {{0, "\x1b[1;2P"}}, {0, 59}},
    // Alt+letter is ESC and the letter; the letter's scan code, either case.
    {"alt_letters",
     {{0,
       "\x1b"
       "a\x1bQ\x1bz\x1bm"}},
     {0, 30, 0, 16, 0, 44, 0, 50}},
    {"alt_digits",
     {{0,
       "\x1b"
       "1\x1b"
       "0"}},
     {0, 120, 0, 129}},
    // Unknown sequences vanish whole instead of typing their bytes.
    {"unknown_sequences_dropped", {{0, "\x1b[23~x\x1b[<0;5;5Mx\x1b[Ix"}}, {'x', 'x', 'x'}},
    // UTF-8 to code page 437; a character without a byte there is dropped.
    {"utf8_to_cp437", {{0, "\xc3\xa9\xc2\xbd\xe2\x96\x88"}}, {0x82, 0xAB, 0xDB}},
    {"utf8_without_cp437_dropped",
     {{0,
       "a\xe2\x82\xac"
       "b"}},
     {'a', 'b'}},
    {"broken_utf8_dropped", {{0, "\xc3z\x80y"}}, {'z', 'y'}},
    // Split reads: a sequence or a character cut anywhere decodes the same.
    {"csi_split_in_three", {{0, "\x1b"}, {2, "["}, {4, "B"}}, {0, 80}},
    {"csi_split_in_the_number", {{0, "\x1b[1"}, {3, "5~"}}, {0, 63}},
    {"ss3_split", {{0, "\x1bO"}, {10, "P"}}, {0, 59}},
    {"utf8_split", {{0, "\xc3"}, {1, "\xa9"}}, {0x82}},
    // A lone Esc: nothing follows within the timeout.
    {"lone_esc", {{0, "\x1b"}}, {27}},
    {"esc_then_key_after_timeout", {{0, "\x1b"}, {80, "a"}}, {27, 'a'}},
    {"esc_then_arrow_after_timeout", {{0, "\x1b"}, {60, "\x1b[A"}}, {27, 0, 72}},
    {"two_escs", {{0, "\x1b\x1b"}}, {27, 27}},
    {"esc_bracket_timed_out", {{0, "\x1b["}}, {27, '['}},
    {"esc_o_timed_out_is_alt_o", {{0, "\x1bO"}}, {0, 24}},
    {"esc_before_other_byte", {{0, "\x1b-"}}, {27, '-'}},
    // Ctrl-\ is the way out, not a key.
    {"quit_key_is_no_key",
     {{0,
       "a\x1c"
       "b"}},
     {'a', 'b'}},
    // Pasted text types its printable characters: no Enter, no Esc, no quit.
    {"paste_types_printables_only",
     {{0, "\x1b[200~ab\r\nc\x1b\x1c\t\x1b[A\x1b[201~\r"}},
     {'a', 'b', 'c', 13}},
    {"paste_split_anywhere",
     {{0, "\x1b[20"}, {1, "0~x\r"}, {2, "y\x1b[2"}, {3, "01~\r"}},
     {'x', 'y', 13}},
    // The terminal's replies, arriving late among the keys (a slow link):
    // none of them types anything, split anywhere.
    {"late_kitty_reply_is_no_key", {{0, "a\x1b_Gi=31;OK\x1b\\b"}}, {'a', 'b'}},
    {"late_osc_reply_is_no_key", {{0, "\x1b]11;rgb:0000/0000/0000\x07x"}}, {'x'}},
    {"late_dcs_reply_is_no_key", {{0, "\x1bP1$r0m\x1b\\x"}}, {'x'}},
    {"late_pm_and_sos_are_no_keys", {{0, "\x1b^pm\x1b\\\x1bXsos\x07x"}}, {'x'}},
    {"string_split_across_reads",
     {{0, "\x1b_Gi=31"}, {100, ";O"}, {300, "K\x1b"}, {350, "\\y"}},
     {'y'}},
    {"late_attributes_and_sizes_are_no_keys",
     {{0, "\x1b[?62;4c\x1b[?2;0;1000;1000S\x1b[4;720;1104t\x1b[6;30;13t\x1b[24;80Rz"}},
     {'z'}},
    {"modified_f3_still_a_key", {{0, "\x1b[1;5R"}}, {0, 61}},
    // A string that never ends is no string: Alt+P, then what was typed.
    {"alt_p_alone_after_the_string_wait", {{0, "\x1bPab"}}, {0, 25, 'a', 'b'}},
    {"unended_apc_is_typed", {{0, "\x1b_x"}}, {27, '_', 'x'}},
    // A sequence that never ends isn't held: ESC reads as Esc, the rest typed.
    {"overlong_sequence_is_typed",
     {{0, "\x1b[" + std::string(40, '1')}},
     [] {
       std::vector<int> v{27, '['};
       v.insert(v.end(), 40, '1');
       return v;
     }()},
};

// A failing case names itself, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class KeyDecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, ReadsTheCharacters) {
  EXPECT_EQ(Decode(GetParam().chunks), GetParam().reads);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyDecoderTable, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(KeyDecoder, EscWaitsForItsTimeoutBeforeItCounts) {
  KeyDecoder d;
  d.Feed("\x1b", 0);
  d.Tick(KeyDecoder::kEscTimeoutNs - 1);
  EXPECT_FALSE(d.HasKey());
  EXPECT_TRUE(d.Pending());
  EXPECT_EQ(d.deadline_ns(), KeyDecoder::kEscTimeoutNs);
  d.Tick(KeyDecoder::kEscTimeoutNs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey().ch, 27);
  EXPECT_FALSE(d.Pending());
}

TEST(KeyDecoder, KeysBeforeAnUnfinishedSequenceComeOutAtOnce) {
  KeyDecoder d;
  d.Feed("ab\x1b[", 0);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey().ch, 'a');
  EXPECT_EQ(d.TakeKey().ch, 'b');
  EXPECT_FALSE(d.HasKey());
  // The timeout runs from the arrival of the ESC, not of later bytes.
  d.Feed("1", 40 * kMs);
  d.Feed("~", 45 * kMs);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey().scan, 71);
}

TEST(KeyDecoder, QuitKeyIsReportedOnce) {
  KeyDecoder d;
  d.Feed("\x1c", 0);
  EXPECT_TRUE(d.TakeQuit());
  EXPECT_FALSE(d.TakeQuit());
  d.Feed("\x1b[200~\x1c\x1b[201~", 1);
  EXPECT_FALSE(d.TakeQuit()) << "a pasted Ctrl-\\ is no way out";
}

// A long paste gives at most its first kMaxPasteKeys characters; typing after
// it works at once.
TEST(KeyDecoder, PasteIsBounded) {
  KeyDecoder d;
  d.Feed("\x1b[200~" + std::string(10000, 'p') + "\x1b[201~q", 0);
  std::string got;
  while (d.HasKey()) got.push_back(static_cast<char>(d.TakeKey().ch));
  EXPECT_EQ(got, std::string(KeyDecoder::kMaxPasteKeys, 'p') + "q");
}

TEST(KeyDecoder, UnendedPasteEndsAfterItsTimeout) {
  KeyDecoder d;
  d.Feed("\x1b[200~\r", 0);
  d.Tick(KeyDecoder::kPasteTimeoutNs);
  EXPECT_FALSE(d.in_paste());
  d.Feed("\r", KeyDecoder::kPasteTimeoutNs + 1);
  ASSERT_TRUE(d.HasKey());
  EXPECT_EQ(d.TakeKey().ch, 13);
}

TEST(KeyDecoder, WaitingKeysAreBounded) {
  KeyDecoder d;
  d.Feed(std::string(1000, 'k'), 0);
  std::size_t n = 0;
  while (d.HasKey()) {
    d.TakeKey();
    ++n;
  }
  EXPECT_EQ(n, KeyDecoder::kMaxWaitingKeys);
}

// Hostile input, fed as a terminal read delivers it: megabytes of ESC [ and
// digits, and of lone ESCs, in 512-byte reads. Each byte is looked at a
// bounded number of times, so this ends at once (it took minutes when every
// read rescanned what waited).
TEST(KeyDecoder, HostileInputDecodesInLinearTime) {
  for (const std::string& unit : {std::string("\x1b[1"), std::string("11111111"),
                                  std::string("\x1b"), std::string("\x1b[200~")}) {
    KeyDecoder d;
    std::string bytes;
    while (bytes.size() < 4'000'000) bytes += unit;
    std::size_t keys = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 512) {
      d.Feed(std::string_view(bytes).substr(i, 512), static_cast<std::int64_t>(i));
      while (d.HasKey()) {
        d.TakeKey();
        ++keys;
      }
    }
    d.Tick(1'000'000'000'000);
    EXPECT_FALSE(d.Pending());
    EXPECT_LE(keys, bytes.size());
  }
}

}  // namespace
}  // namespace moonform::terminal
