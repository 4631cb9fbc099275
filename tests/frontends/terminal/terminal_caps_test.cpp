// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_caps.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace moonform::terminal {
namespace {

// Sets (or, with nullopt, unsets) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct CapsCase {
  const char* term;
  const char* colorterm;  // nullptr: unset
  const char* lang;
  ColourDepth depth;
  Symbols symbols;
};

TEST(DetectCaps, ColoursFromColortermAndTerminfoCharactersFromTheLocale) {
  const CapsCase cases[] = {
      {"xterm-256color", "truecolor", "C.UTF-8", ColourDepth::kTrue, Symbols::kQuadrants},
      {"xterm-256color", nullptr, "C.UTF-8", ColourDepth::k256, Symbols::kQuadrants},
      {"tmux-256color", "24bit", "C.UTF-8", ColourDepth::kTrue, Symbols::kQuadrants},
      {"xterm", nullptr, "C.UTF-8", ColourDepth::k16, Symbols::kQuadrants},
      {"screen", nullptr, "C", ColourDepth::k16, Symbols::kAscii},
      {"linux", nullptr, "C.UTF-8", ColourDepth::k16, Symbols::kHalfBlocks},
      {"no-such-terminal-256color", nullptr, "POSIX", ColourDepth::k256, Symbols::kAscii},
  };
  for (const CapsCase& c : cases) {
    ScopedEnv term("TERM", c.term);
    ScopedEnv colorterm("COLORTERM",
                        c.colorterm ? std::optional<std::string>(c.colorterm) : std::nullopt);
    ScopedEnv all("LC_ALL", c.lang);
    const TerminalCaps caps = DetectCaps();
    EXPECT_EQ(caps.depth, c.depth) << c.term << " " << (c.colorterm ? c.colorterm : "-");
    EXPECT_EQ(caps.symbols, c.symbols) << c.term << " " << c.lang;
  }
}

TEST(TermProblem, NamesDumbAndUnsetTerms) {
  {
    ScopedEnv term("TERM", "dumb");
    EXPECT_NE(TermProblem().find("TERM=dumb"), std::string::npos);
  }
  {
    ScopedEnv term("TERM", std::nullopt);
    EXPECT_NE(TermProblem().find("TERM is not set"), std::string::npos);
  }
  {
    ScopedEnv term("TERM", "");
    EXPECT_FALSE(TermProblem().empty());
  }
  ScopedEnv term("TERM", "xterm");
  EXPECT_EQ(TermProblem(), "");
}

struct ReplyCase {
  const char* name;
  std::string bytes;
  Graphics chosen;  // for --terminal-graphics auto
  int width_px, cell_height_px;
};

// Answers as real terminals give them (kitty, xterm as a VT340, tmux, a
// terminal that knows nothing), with typed keys mixed in.
TEST(GraphicsReplies, AutoPicksWhatTheTerminalSaysItHas) {
  const ReplyCase cases[] = {
      {"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;20;10t\x1b[?62;c", Graphics::kKitty, 800,
       20},
      {"xterm_vt340", "\x1b[4;520;600t\x1b[?63;1;2;4;6;9;15;16;22;28c", Graphics::kSixel, 600, 0},
      {"xterm_vt340_cell_size_only", "\x1b[6;13;6t\x1b[?63;1;2;4;6c", Graphics::kSixel, 0, 13},
      {"sixel_without_a_pixel_size", "\x1b[?63;1;4c", Graphics::kSymbols, 0, 0},
      {"tmux", "\x1b[?1;2c", Graphics::kSymbols, 0, 0},
      {"kitty_says_no", "\x1b_Gi=31;ENOENT:x\x1b\\\x1b[?62;4c", Graphics::kSymbols, 0, 0},
      {"keys_typed_meanwhile", "ab\x1b[A\x1b_Gi=31;OK\x1b\\q\x1b[?62c", Graphics::kKitty, 0, 0},
      {"nothing", "", Graphics::kSymbols, 0, 0},
      // Cut off before the device attributes: a kitty answer alone, whole or
      // not, chooses nothing.
      {"kitty_without_the_device_attributes", "\x1b_Gi=31;OK\x1b\\", Graphics::kSymbols, 0, 0},
      {"an_unended_kitty_answer", "\x1b_Gi=31;OK", Graphics::kSymbols, 0, 0},
      {"an_unended_kitty_answer_then_attributes", "\x1b_Gi=31;OK\x1b[?62;c", Graphics::kSymbols, 0,
       0},
      // Sizes beyond belief are read as far as the numbers go (a million);
      // the display takes no more of them than a picture can use.
      {"huge_sizes", "\x1b[4;1000000;1000000t\x1b[?62;4c", Graphics::kSixel, 1'000'000, 0},
      {"sizes_past_a_million", "\x1b[4;99999999999;65535t\x1b[6;99999999999;7t\x1b[?62;4c",
       Graphics::kSixel, 65535, 1'000'000},
  };
  for (const ReplyCase& c : cases) {
    const GraphicsReplies r = ParseGraphicsReplies(c.bytes);
    EXPECT_EQ(ChooseGraphics(Graphics::kAuto, r), c.chosen) << c.name;
    EXPECT_EQ(r.width_px, c.width_px) << c.name;
    EXPECT_EQ(r.cell_height_px, c.cell_height_px) << c.name;
    // A forced choice stands whatever the terminal said.
    EXPECT_EQ(ChooseGraphics(Graphics::kSixel, r), Graphics::kSixel) << c.name;
  }
  EXPECT_EQ(WithoutGraphicsReplies("ab\x1b[A\x1b_Gi=31;OK\x1b\\q\x1b[4;600;800t\x1b[?62c\r"),
            "ab\x1b[Aq\r");
  // The largest sixel picture (XTSMGRAPHICS): read where it succeeded (status
  // 0), and never taken for keys.
  const struct {
    const char* bytes;
    int width, height;
  } maxima[] = {
      {"\x1b[?2;0;1000;1000S\x1b[?63;4c", 1000, 1000},
      {"\x1b[?2;0;4096;2048S\x1b[?63;4c", 4096, 2048},
      {"\x1b[?2;3;0S\x1b[?63;4c", 0, 0},    // the terminal failed the query
      {"\x1b[?1;0;256S\x1b[?63;4c", 0, 0},  // the colour registers' answer
      {"\x1b[?2;0;0;0S\x1b[?63;4c", 0, 0},  // no size at all
      {"\x1b[?63;4c", 0, 0},
  };
  for (const auto& m : maxima) {
    const GraphicsReplies r = ParseGraphicsReplies(m.bytes);
    EXPECT_EQ(r.sixel_max_width, m.width) << m.bytes + 1;
    EXPECT_EQ(r.sixel_max_height, m.height) << m.bytes + 1;
    EXPECT_EQ(WithoutGraphicsReplies(std::string("x") + m.bytes + "y"), "xy") << m.bytes + 1;
  }
  EXPECT_TRUE(HasDeviceAttributes("\x1b[?1;2c"));
  EXPECT_FALSE(HasDeviceAttributes("\x1b[?1;2"));
  EXPECT_FALSE(HasDeviceAttributes("\x1b_Gi=31;OK\x1b\\"));
}

}  // namespace
}  // namespace moonform::terminal
