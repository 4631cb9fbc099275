// SPDX-License-Identifier: GPL-2.0-or-later
#include "keyboard/key_repeat.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/keyboard.h"

namespace moonform::keyboard {
namespace {

constexpr std::int64_t kMs = 1'000'000;

using Strokes = std::vector<platform::KeyStroke>;

// Everything the show could read now.
std::vector<int> Drain(platform::TypeAheadBuffer& buffer) {
  std::vector<int> read;
  while (buffer.KeyPressed()) read.push_back(buffer.ReadKey());
  return read;
}

// How many times key 1's character has been delivered when the clock is
// ticked every `step` from 0 to `end` while it is held from time 0.
int DeliveriesWhileHeld(std::int64_t end, std::int64_t step) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  int count = 0;
  repeat.Press(1, {{'x', 45}}, 0);
  for (std::int64_t t = 0; t <= end; t += step) {
    repeat.Tick(t);
    count += static_cast<int>(Drain(buffer).size());
  }
  return count;
}

TEST(KeyRepeat, RepeatsAfterHalfASecondAtTheBiosRate) {
  const struct {
    std::int64_t held_until;
    int deliveries;
  } cases[] = {
      {0, 1},                  // the press itself
      {499 * kMs, 1},          // nothing before the delay is over
      {500 * kMs, 2},          // the first repeat at 500 ms
      {591 * kMs, 2},          // the second 91.7 ms later, not yet
      {592 * kMs, 3},          //   ... now
      {1500 * kMs, 1 + 11},    // 10.9 a second: 500, 592, ..., 1459 ms
      {10500 * kMs, 1 + 110},  // 110 repeats from 0.5 s to 10.5 s
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held_until / kMs);
    EXPECT_EQ(DeliveriesWhileHeld(c.held_until, 1 * kMs), c.deliveries);
  }
}

TEST(KeyRepeat, KeepsItsRateWhenTickedOncePerFrame) {
  // Ticked at the frame clock's 14.27 ms the count is the same as when ticked
  // every millisecond: the schedule does not drift with the ticks.
  EXPECT_EQ(DeliveriesWhileHeld(10500 * kMs, 14'268'253), 1 + 109);
}

TEST(KeyRepeat, DeliversAnExtendedKeyWhole) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(7, {{0, 80}}, 0);
  repeat.Tick(500 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{0, 80, 0, 80}));
}

TEST(KeyRepeat, StopsWhenTheKeyIsReleased) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.Tick(600 * kMs);
  repeat.Release(1);
  repeat.Tick(5000 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'a', 'a', 'a'}));
  EXPECT_FALSE(repeat.repeating());
}

TEST(KeyRepeat, OnlyTheLastKeyPressedRepeats) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.Press(2, {{'b', 48}}, 300 * kMs);
  repeat.Tick(799 * kMs);  // a's delay would be over, b's is not
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'a', 'b'}));
  repeat.Tick(800 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'b'}));
  // Releasing the earlier key changes nothing; releasing b ends the repeat
  // although a is still held.
  repeat.Release(1);
  repeat.Tick(892 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'b'}));
  repeat.Release(2);
  repeat.Tick(3000 * kMs);
  EXPECT_EQ(Drain(buffer), std::vector<int>{});
}

TEST(KeyRepeat, AKeyThatTypesNothingTakesTheRepeatOver) {
  // Holding a letter and then pressing Shift: the PC repeats Shift, which
  // types nothing.
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.Press(2, {}, 100 * kMs);
  repeat.Tick(2000 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'a'}));
}

TEST(KeyRepeat, TypedTextEndsTheRepeatAndIsDeliveredOnce) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.Type({{0x82, 0}});
  repeat.Tick(2000 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'a', 0x82}));
}

TEST(KeyRepeat, ReleaseAllStopsTheRepeat) {
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.ReleaseAll();
  repeat.Tick(2000 * kMs);
  EXPECT_EQ(Drain(buffer), (std::vector<int>{'a'}));
}

TEST(KeyRepeat, AfterAStallDeliversNoMoreThanTheBufferHolds) {
  // The show did not look for a minute: the buffer fills up and the
  // schedule goes on from now, it does not rush through a minute of repeats.
  platform::TypeAheadBuffer buffer;
  KeyRepeat repeat(buffer);
  repeat.Press(1, {{'a', 30}}, 0);
  repeat.Tick(60'000 * kMs);
  EXPECT_EQ(Drain(buffer).size(), platform::TypeAheadBuffer::kCapacity);
  repeat.Tick(60'000 * kMs + KeyRepeat::kPeriodNs);
  EXPECT_EQ(Drain(buffer).size(), 1u);
}

}  // namespace
}  // namespace moonform::keyboard
