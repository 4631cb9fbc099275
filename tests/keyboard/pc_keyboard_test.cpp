// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyboard/pc_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace moonform::keyboard {
namespace {

using platform::KeyStroke;

std::vector<KeyStroke> Text(const char* text) {
  std::vector<KeyStroke> keys;
  for (const char* p = text; *p != 0; ++p) keys.push_back({static_cast<std::uint8_t>(*p), 0});
  return keys;
}

// Reads what the buffer holds, as the show would over several passes.
std::vector<std::uint8_t> ReadAll(PcKeyboard& buffer) {
  std::vector<std::uint8_t> read;
  while (buffer.KeyPressed()) read.push_back(buffer.ReadKey());
  return read;
}

// A 40-character answer pasted in one go: the buffer takes 15, the rest
// waits, and each top-up after the show has read refills it, so that every
// character arrives, in order.
TEST(PcKeyboardQueueTest, APasteLongerThanTheBufferArrivesWhole) {
  const char* answer = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  PcKeyboard buffer;
  buffer.Queue(Text(answer));
  buffer.TopUp();
  EXPECT_EQ(buffer.size(), PcKeyboard::kCapacity);
  EXPECT_EQ(buffer.waiting(), 40 - PcKeyboard::kCapacity);

  std::vector<std::uint8_t> read;
  // One character a pass, topped up at every frame, as the front-ends pump.
  for (int pass = 0; pass < 100 && (buffer.KeyPressed() || buffer.waiting() > 0); ++pass) {
    if (buffer.KeyPressed()) read.push_back(buffer.ReadKey());
    buffer.Tick(pass);
  }
  EXPECT_EQ(std::string(read.begin(), read.end()), answer);
  EXPECT_EQ(buffer.waiting(), 0u);
}

// A top-up into a buffer that keys already fill keeps the queued ones
// waiting behind them; an extended key takes one place and reads as two.
TEST(PcKeyboardQueueTest, WaitingKeysGoBehindTheBuffersOwn) {
  PcKeyboard buffer;
  for (int n = 0; n < 14; ++n) ASSERT_TRUE(buffer.Offer({'.', 0}));
  buffer.Queue({{0, 72}, {'a', 0}});
  buffer.TopUp();
  EXPECT_EQ(buffer.waiting(), 1u) << "one place was left, for the Up key";
  std::vector<std::uint8_t> read = ReadAll(buffer);
  buffer.TopUp();
  for (const std::uint8_t ch : ReadAll(buffer)) read.push_back(ch);
  const std::vector<std::uint8_t> dots(14, '.');
  EXPECT_TRUE(std::equal(dots.begin(), dots.end(), read.begin()));
  EXPECT_EQ(std::vector<std::uint8_t>(read.begin() + 14, read.end()),
            (std::vector<std::uint8_t>{0, 72, 'a'}));
}

// A paste or a burst types at most what an answer takes: of the printable
// characters in a row, 40; the keys between them (Enter, Backspace, the
// extended keys) wait as they come and start a new row; once nothing waits,
// the next paste is a new one.
TEST(PcKeyboardQueueTest, TextWaitsOnlyAsFarAsAnAnswerTakesIt) {
  constexpr std::size_t kText = 40;  // the page's
  const std::string forty(40, 'x');
  const struct {
    const char* name;
    std::vector<std::string> pastes;  // added one after the other
    std::string read;                 // what the show reads
  } cases[] = {
      {"a long paste", {forty + std::string(1 << 20, 'y')}, forty},
      {"a burst after a paste", {forty, "more keys"}, forty},
      {"answers between line breaks", {forty + "zz\r" + forty + "\r"}, forty + "\r" + forty + "\r"},
      {"a backspace starts a new row", {forty + "\b" + "yz"}, forty + "\byz"},
      {"control keys always wait", {forty + "\x1b\x03\t"}, forty + "\x1b\x03\t"},
      {"an extended key starts a new row",
       {forty + std::string("\0H", 2) + "ab"},
       forty + std::string("\0H", 2) + "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PcKeyboard buffer(PcKeyboard::kMaxWaiting, kText);
    for (const std::string& paste : c.pastes) {
      std::vector<KeyStroke> keys;
      for (std::size_t i = 0; i < paste.size(); ++i) {
        const auto ch = static_cast<std::uint8_t>(paste[i]);
        keys.push_back(ch == 0 ? KeyStroke{0, static_cast<std::uint8_t>(paste[++i])}
                               : KeyStroke{ch, 0});
      }
      buffer.Queue(keys);
    }
    EXPECT_LE(buffer.waiting(), 2 * kText + 4);
    std::string read;
    for (int pass = 0; pass < 1000 && (buffer.KeyPressed() || buffer.waiting() > 0); ++pass) {
      buffer.TopUp();
      while (buffer.KeyPressed()) read.push_back(static_cast<char>(buffer.ReadKey()));
    }
    EXPECT_EQ(read, c.read);
  }
  // Once the show has read everything, a new paste types again.
  PcKeyboard buffer(PcKeyboard::kMaxWaiting, kText);
  buffer.Queue(Text(forty.c_str()));
  while (buffer.waiting() > 0) {
    buffer.TopUp();
    ReadAll(buffer);
  }
  buffer.Queue(Text("again"));
  EXPECT_EQ(buffer.waiting(), 5u);
}

// Beyond the keyboard's limit further keys are dropped: 4096 unless told
// (the page's), the terminal's 64.
TEST(PcKeyboardQueueTest, KeysBeyondTheLimitAreDropped) {
  for (const std::size_t limit : {PcKeyboard::kMaxWaiting, std::size_t{64}}) {
    SCOPED_TRACE(limit);
    PcKeyboard buffer(limit, 40);
    // Keys that aren't text wait up to the limit, on the page as anywhere.
    buffer.Queue(std::vector<KeyStroke>(limit - 1, KeyStroke{0, 72}));
    buffer.Queue(Text("bc"));
    EXPECT_EQ(buffer.waiting(), limit);
    std::uint8_t last = 0;
    while (buffer.waiting() > 0) {
      buffer.TopUp();
      while (buffer.KeyPressed()) last = buffer.ReadKey();
    }
    EXPECT_EQ(last, 'b') << "the last key that fitted";
  }
}

}  // namespace
}  // namespace moonform::keyboard
