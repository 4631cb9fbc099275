// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace moonform::platform {
namespace {

// Pushes keys into a TypeAheadBuffer and reads them back one character at a time, since one stored
// key may take two reads. Drain shows the sequence a reader gets until KeyPressed turns false.
std::vector<int> Drain(TypeAheadBuffer& b) {
  std::vector<int> out;
  while (b.KeyPressed()) out.push_back(b.ReadKey());
  return out;
}

TEST(TypeAheadBufferTest, ExtendedKeysReadAsZeroThenScanCode) {
  TypeAheadBuffer b;
  b.PushChar('a');
  b.PushExtended(72);  // Up
  b.PushChar(13);
  EXPECT_EQ(Drain(b), (std::vector<int>{'a', 0, 72, 13}));
  EXPECT_TRUE(b.Empty());
}

TEST(TypeAheadBufferTest, HoldsFifteenKeysAndDropsTheSixteenth) {
  TypeAheadBuffer b;
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(b.PushChar(static_cast<std::uint8_t>('a' + i)));
  EXPECT_FALSE(b.PushChar('z'));
  EXPECT_EQ(b.size(), 15u);
  // An extended key takes one place, though it reads as two characters.
  EXPECT_EQ(b.ReadKey(), 'a');
  EXPECT_TRUE(b.PushExtended(80));
  std::vector<int> rest = Drain(b);
  ASSERT_EQ(rest.size(), 16u);
  // Fourteen letters, b to o, are left after a was read, so o is at index 13 and the extended
  // key's two reads follow.
  EXPECT_EQ(rest[13], 'o');
  EXPECT_EQ(rest[14], 0);
  EXPECT_EQ(rest[15], 80);
}

TEST(TypeAheadBufferTest, SecondHalfOfAnExtendedKeyStillCountsAsWaiting) {
  TypeAheadBuffer b;
  b.PushExtended(59);
  EXPECT_EQ(b.ReadKey(), 0);
  // The key's scan code is still unread, so its place is not yet empty.
  EXPECT_FALSE(b.Empty());
  EXPECT_TRUE(b.KeyPressed());
  EXPECT_EQ(b.ReadKey(), 59);
  EXPECT_FALSE(b.KeyPressed());
}

}  // namespace
}  // namespace moonform::platform
