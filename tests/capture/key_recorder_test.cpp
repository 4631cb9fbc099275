// SPDX-License-Identifier: GPL-2.0-or-later
// A live session recorded as a key script replays headless to the same
// frames and the same application file. The live side is simulated in
// process, as exactly as a front-end feeds its keyboard: keys pressed,
// held (typematic repeat) and released at irregular frames, inside the frame
// wait, into the PC keyboard; the replay is the headless front-end's own
// keyboard reading the recorded script.
#include "capture/key_recorder.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "flow/show.h"
#include "headless/headless_frontend.h"
#include "keyboard/pc_keyboard.h"
#include "keyscript/key_script.h"
#include "pc/keys.h"
#include "platform/clock.h"
#include "support/fakes.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform {
namespace {

// What a run showed and wrote: a hash of every frame (picture and palette)
// and the files.
struct RunTrace {
  std::vector<std::uint64_t> frames;
  std::map<std::string, std::vector<std::uint8_t>> files;
  int exit_code = 0;
};

std::uint64_t FrameHash(const platform::Display& display) {
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&](std::uint8_t b) { h = (h ^ b) * 1099511628211ull; };
  for (std::size_t i = 0; i < platform::kVisibleBytes; ++i) mix(display.frame()[i]);
  for (const platform::Rgb6& c : display.palette()) {
    mix(c.r);
    mix(c.g);
    mix(c.b);
  }
  return h;
}

// One thing the simulated user does at a frame boundary.
struct Act {
  long frame;
  int key;                                 // the physical key, any number
  std::vector<platform::KeyStroke> typed;  // empty: a release
};

// A Writer application typed by a user at uneven times: keys in the
// intro (before the show reads any), menu moves, bursts of keys within one
// frame (more than the buffer holds), a letter held long enough to repeat,
// backspaces, and Enter after each answer; then Enter now and then until the
// show is over (the answers are never empty, so each Enter moves on).
std::vector<Act> UserSession(unsigned seed) {
  std::mt19937 random(seed);
  auto gap = [&](int most) { return static_cast<long>(random() % static_cast<unsigned>(most)); };
  std::vector<Act> acts;
  long t = 1 + gap(20);
  auto tap = [&](int key, platform::KeyStroke stroke, long hold) {
    acts.push_back({t, key, {stroke}});
    acts.push_back({t + hold, key, {}});
    t += hold + gap(12);
  };
  auto letter = [](char c) { return platform::KeyStroke{static_cast<std::uint8_t>(c), 0}; };
  tap(1, pc::kSpace, 1 + gap(3));  // typed during the intro
  t += 20 + gap(40);
  tap(2, pc::kDown, 1 + gap(3));
  tap(2, pc::kDown, 1 + gap(3));
  tap(3, pc::kEnter, 1 + gap(4));
  const char* answers[] = {"Night Owl", "none", "poems", "no", "no", "yes", "fame", "2"};
  for (int a = 0; a < 8; ++a) {
    for (const char* c = answers[a]; *c; ++c) tap(10 + *c, letter(*c), 1 + gap(4));
    if (a == 1) {
      // A held key: the PC's repeat after its delay, then rubbed out.
      tap(10 + 'z', letter('z'), 40 + gap(30));
      tap(4, pc::kBackspace, 1);
    }
    if (a == 3) {
      // A burst: twenty keys inside one frame wait.
      for (int i = 0; i < 20; ++i) acts.push_back({t, 10 + 'x', {letter('x')}});
      acts.push_back({t + 1, 10 + 'x', {}});
      t += 3;
      for (int i = 0; i < 3; ++i) tap(4, pc::kBackspace, 1);
    }
    tap(3, pc::kEnter, 1 + gap(4));
  }
  for (int i = 0; i < 400; ++i) tap(3, pc::kEnter, 2 + gap(20));
  return acts;
}

// The live run: the acts go into a PC keyboard at each frame boundary, the
// show reads through the key recorder.
RunTrace LiveRun(unsigned seed, const std::string& script_path) {
  RunTrace trace;
  const std::vector<Act> acts = UserSession(seed);
  platform::VirtualClock clock;
  keyboard::PcKeyboard keyboard;
  capture::KeyRecorder recorder(script_path, 1000 + seed, keyboard);
  testing::TestDisplay display;
  std::size_t next = 0;
  display.on_frame = [&](testing::TestDisplay& d) {
    if (d.frames > 100'000) throw std::runtime_error("the live show never ended");
    recorder.FrameBoundary();
    trace.frames.push_back(FrameHash(d));
    clock.SleepFor(platform::kFramePeriodNs);
    while (next < acts.size() && acts[next].frame <= d.frames) {
      const Act& act = acts[next++];
      if (act.typed.empty()) {
        keyboard.Release(act.key);
      } else {
        keyboard.Press(act.key, act.typed, clock.Now());
      }
    }
    keyboard.Tick(clock.Now());
  };
  testing::NullConsole console;
  testing::MemoryFileSystem files;
  Show show(Platform{display, recorder, console, clock, files},
            ShowOptions{1000 + seed, BuiltinForm()});
  trace.exit_code = show.Run();
  EXPECT_TRUE(recorder.Finish());
  trace.files = files.files;
  return trace;
}

// The replay: the headless front-end's display and keyboard over the script.
RunTrace Replay(const std::string& script_path) {
  RunTrace trace;
  std::string error;
  auto script = keyscript::ParseKeyScript(testing::ReadFile(script_path), &error);
  EXPECT_TRUE(script) << error;
  if (!script) return trace;
  EXPECT_TRUE(script->seed);
  platform::VirtualClock clock;
  headless::HeadlessDisplay display(clock, "");
  struct Hasher final : platform::FrameObserver {
    explicit Hasher(RunTrace& into) : trace(into) {}
    void OnFrameBoundary(const platform::Display& d) override {
      trace.frames.push_back(FrameHash(d));
    }
    RunTrace& trace;
  } hasher(trace);
  const platform::Display::FrameSubscription hashing = display.SubscribeFrames(hasher);
  headless::HeadlessKeyboard keyboard(*script, display, [](const std::string&) {});
  testing::NullConsole console;
  testing::MemoryFileSystem files;
  Show show(Platform{display, keyboard, console, clock, files},
            ShowOptions{script->seed, BuiltinForm()});
  trace.exit_code = show.Run();
  trace.files = files.files;
  return trace;
}

TEST(KeyRecorderTest, ASessionReplaysHeadlessToTheSameFramesAndFile) {
  testing::TempDir dir;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(::testing::Message() << "user session " << seed);
    const std::string path = dir / ("session" + std::to_string(seed) + ".keys");
    const RunTrace live = LiveRun(seed, path);
    ASSERT_EQ(live.exit_code, 0);
    ASSERT_EQ(live.files.size(), 1u) << "the Writer application was not saved";
    const RunTrace replay = Replay(path);
    EXPECT_EQ(replay.exit_code, 0);
    ASSERT_EQ(replay.frames.size(), live.frames.size());
    for (std::size_t i = 0; i < live.frames.size(); ++i) {
      ASSERT_EQ(replay.frames[i], live.frames[i]) << "frame " << i + 1 << " differs";
    }
    EXPECT_EQ(replay.files, live.files);
  }
}

// Each recorded key's line reads back as the key: names for the named keys,
// Ctrl and Alt letters, other extended keys by scan code, printable code page
// 437 as typed text, the rest by number.
TEST(KeyRecorderTest, KeysAreWrittenAsTheScriptReadsThem) {
  const struct {
    platform::KeyStroke key;
    const char* line;
  } cases[] = {
      {pc::kEnter, "key Enter"},
      {{13, 0}, "key Enter"},  // only the character reaches the show
      {pc::kSpace, "key Space"},
      {pc::kUp, "key Up"},
      {pc::FunctionKey(10), "key F10"},
      {pc::CtrlLetter(2), "key Ctrl-C"},
      {pc::AltLetter(23), "key Alt-X"},
      {pc::Extended(15), "key Ext-15"},  // Shift+Tab
      {{'a', 30}, "type a"},
      {{'#', 0}, "type #"},
      {{0x94, 0}, "type \xC3\xB6"},  // ö
      {{0x7F, 0}, "key 127"},
      {{0xFF, 0}, "key 255"},  // the no-break space doesn't show as text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(keyscript::KeyScriptLine(c.key), c.line);
    std::string error;
    const auto script = keyscript::ParseKeyScript(std::string(c.line) + "\n", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->steps.size(), 1u);
    const auto* step = std::get_if<keyscript::ScriptKey>(&script->steps[0]);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->key.ch, c.key.ch);
    if (c.key.ch == 0) {
      EXPECT_EQ(step->key.scan, c.key.scan);
    }
  }
}

}  // namespace
}  // namespace moonform
