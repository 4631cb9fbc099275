// SPDX-License-Identifier: GPL-2.0-or-later
// Whole shows pinned by hashes: every frame the display shows (its visible
// bytes and palette), the final text screen and the application file of a
// Leave run and a Distro run for seeds 1 to 20. The hashes were taken from
// the program before the front-end layer was recut; a change to any frame of
// any of these runs shows here.
//
// The suite is built once and instantiated by each program that plays it
// (show_golden.h): the engine's tests with the built-in form, the form file's
// with the built-in form written out by `moonform --print-form` and read back
// as a form file: the same runs must give the same hashes.

#include "flow/show_golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "flow/show.h"
#include "platform/clock.h"
#include "platform/text_screen.h"
#include "support/fakes.h"

namespace moonform {
namespace golden {

struct GoldenRun {
  std::uint32_t seed;
  bool distro;
  struct {
    std::uint64_t frames;
    std::uint64_t screen;
    std::uint64_t file;
    int frame_count;
  } expected;
};

}  // namespace golden

namespace {

using golden::GoldenRun;

// FNV-1a, 64 bits.
class Hash {
 public:
  // The XOR comes before the multiplication; the other order is plain FNV-1 and would change every
  // recorded value. The state carries over between calls, so adding "ab" and then "c" equals
  // adding "abc". The product wraps modulo 2^64, which is well defined for unsigned types.
  void Add(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
      value_ ^= b;
      value_ *= 0x100000001b3ull;
    }
  }
  std::uint64_t value() const { return value_; }

 private:
  // The FNV offset basis, and also the result when no byte is added. The Leave rows of the table
  // show it as their file hash, because those runs create no file.
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

// Separate hashes tell which output changed: the graphics, the closing text or the file.
struct RunHashes {
  std::uint64_t frames;
  std::uint64_t screen;
  std::uint64_t file;
  // Tells an added or dropped frame from one whose content changed, which the hash alone cannot.
  int frame_count;
};

// Down 3 times, Enter, then "x" and Enter for each of the Distro's questions.
std::vector<std::uint8_t> DistroKeys() {
  std::vector<std::uint8_t> keys;
  for (int i = 0; i < 3; ++i) keys.insert(keys.end(), {0, 80});
  keys.push_back(13);
  // The count must match the form's Distro questions, as each one takes an "x" and an Enter. The
  // whole script is 6 + 1 + 18 = 25 bytes.
  for (int i = 0; i < 9; ++i) keys.insert(keys.end(), {'x', 13});
  return keys;
}

std::vector<std::uint8_t> LeaveKeys() {
  std::vector<std::uint8_t> keys;
  for (int i = 0; i < 4; ++i) keys.insert(keys.end(), {0, 80});
  keys.push_back(13);
  return keys;
}

RunHashes RunAndHash(const Form& form, std::uint32_t seed, std::vector<std::uint8_t> keys) {
  testing::TestDisplay display;
  Hash frames;
  display.on_frame = [&](testing::TestDisplay& d) {
    frames.Add(std::span(d.frame().data(), platform::kVisibleBytes));
    for (const platform::Rgb6& c : d.palette()) frames.Add(std::array{c.r, c.g, c.b});
  };
  testing::ScriptedKeyboard keyboard(std::move(keys));
  platform::VirtualClock clock;
  platform::TextScreen screen(clock);
  testing::MemoryFileSystem files;
  Show show(Platform{display, keyboard, screen, clock, files}, ShowOptions{seed, form});
  EXPECT_EQ(show.Run(), 0);

  Hash text;
  for (int y = 0; y < screen.rows(); ++y) {
    for (int x = 0; x < screen.columns(); ++x) {
      text.Add(std::array{screen.Cell(x, y).ch, screen.Cell(x, y).fg});
    }
  }
  text.Add(std::array{static_cast<std::uint8_t>(screen.CursorX()),
                      static_cast<std::uint8_t>(screen.CursorY()),
                      static_cast<std::uint8_t>(screen.CursorVisible())});
  Hash file;
  for (const auto& [name, bytes] : files.files) {
    file.Add(std::span(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
    file.Add(bytes);
  }
  return {frames.value(), text.value(), file.value(), display.frames};
}

// Seed, Distro (else Leave), then the hashes of the frames, the text screen
// and the file, and the number of frames.
constexpr GoldenRun kGoldenRuns[] = {
    {1, false, {0x77c52730add23f13ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {1, true, {0xf0029d63fd53a321ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {2, false, {0x59eb49730acc4831ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {2, true, {0x6efdbd327cc2883eull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {3, false, {0x4ee2753027b3042full, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {3, true, {0x429bf6c2fd5ff8d3ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {4, false, {0x151b71840b953182ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {4, true, {0x7fde4bf44d4491d7ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {5, false, {0x3e2f05164c6d00a6ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {5, true, {0x6c85601d4035ac4full, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {6, false, {0xb4e1315b34b8d362ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {6, true, {0x111c5eabff43cee2ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {7, false, {0x5cb9d428678190a3ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {7, true, {0x865ec83423c2a107ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {8, false, {0xd409605ebc359385ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {8, true, {0x3a17ef649cf8c11dull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {9, false, {0x32a987075f9e142dull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {9, true, {0x889a2fbf2c1c79ddull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {10, false, {0xd2c8d3be846e0025ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {10, true, {0xa20525cfa11a1dbcull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {11, false, {0xc6f26f18a409985eull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {11, true, {0xeb7a02f52efc0d33ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {12, false, {0x9f558be00d80dbffull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {12, true, {0x73228b6c6a238f43ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {13, false, {0xd5301653102cbbabull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {13, true, {0x0eeb28e864d78bf4ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {14, false, {0xa3d92e554f160dacull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {14, true, {0x98bcd89228471d76ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {15, false, {0xe7092ea48e0ca02aull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {15, true, {0xd804601d50b2c889ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {16, false, {0x9b0b62c2a6e4c21bull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {16, true, {0xebaa970cf13cb985ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {17, false, {0x3b406c0432532ef1ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {17, true, {0xc871c7e658b0722eull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {18, false, {0xd90d0130eec8ea97ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {18, true, {0xe105f0612e15ffa2ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {19, false, {0xf3d9f06fc2a50e69ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {19, true, {0x9bfd0e1952435f94ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
    {20, false, {0x6be258b7b8bf99e7ull, 0x35e4d84a784b1b55ull, 0xcbf29ce484222325ull, 161}},
    {20, true, {0xf6413745d4f93a69ull, 0x679b3f9189eafe74ull, 0xa6d3109771360d7full, 177}},
};

}  // namespace

namespace golden {

std::vector<GoldenCase> GoldenCases(const Form& (*form)()) {
  std::vector<GoldenCase> cases;
  for (const GoldenRun& run : kGoldenRuns) cases.push_back({&run, form});
  return cases;
}

std::string GoldenCaseName(const ::testing::TestParamInfo<GoldenCase>& info) {
  return "Seed" + std::to_string(info.param.run->seed) +
         (info.param.run->distro ? "Distro" : "Leave");
}

void PrintTo(const GoldenCase& c, std::ostream* os) {
  *os << "Seed" << c.run->seed << (c.run->distro ? "Distro" : "Leave");
}

TEST_P(ShowGoldenTest, EveryFrameScreenAndFileAreAsRecorded) {
  const GoldenRun& run = *GetParam().run;
  const RunHashes got =
      RunAndHash(GetParam().form(), run.seed, run.distro ? DistroKeys() : LeaveKeys());
  EXPECT_EQ(got.frame_count, run.expected.frame_count);
  EXPECT_EQ(got.frames, run.expected.frames);
  EXPECT_EQ(got.screen, run.expected.screen);
  EXPECT_EQ(got.file, run.expected.file);
}

}  // namespace golden
}  // namespace moonform
