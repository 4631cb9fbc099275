// SPDX-License-Identifier: GPL-2.0-or-later
// The show in a real pseudo-terminal whose reader takes only 100 KB a second
// (a slow link): the show keeps its clock, keys arrive at once, and a reader
// that goes away ends the run like a hang-up.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>

#include "flow/show.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
#include "posix/signal_cleanup.h"
#include "posix/system_clock.h"
#include "runner/exit_codes.h"
#include "support/fakes.h"
#include "terminal/terminal_display.h"
#include "terminal/terminal_session.h"

namespace moonform::terminal {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A pseudo-terminal of 160 x 50 cells; a thread reads its output at `rate`
// bytes a second (in 10 ms portions) until told to stop.
class SlowPty {
 public:
  explicit SlowPty(int rate, unsigned short cols = 160, unsigned short rows = 50) {
    winsize ws{};
    ws.ws_col = cols;
    ws.ws_row = rows;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return;
    reader_ = std::thread([this, rate] {
      std::vector<char> buf(static_cast<std::size_t>(rate / 100));
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
          const ssize_t n = ::read(master_, buf.data(), buf.size());
          if (n > 0) read_ += static_cast<std::uint64_t>(n);
        }
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~SlowPty() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // Types `bytes` on the terminal's keyboard.
  void Type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::uint64_t read() const { return read_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> read_{0};
  std::thread reader_;
};

// The show over a terminal session on the pty, as the terminal front-end
// puts it together.
struct TerminalShow {
  explicit TerminalShow(const SlowPty& pty) : session(signals, pty.slave(), pty.slave()) {}
  posix::SystemClock clock;
  posix::SignalCleanup signals;
  TerminalSession session;
  TerminalDisplay display{session, clock, std::make_unique<SymbolRenderer>(Symbols::kQuadrants)};
  platform::TextScreen console{clock};
  testing::MemoryFileSystem files;
  Show show{Platform{display, display.keyboard(), console, clock, files},
            ShowOptions{7, BuiltinForm()}};
};

TEST(SlowTerminal, KeysArriveAtOnceAndTheExitKeepsTheClock) {
  SlowPty pty(100'000);
  ASSERT_TRUE(pty.ok());
  TerminalShow t(pty);
  t.show.StartUp();
  // A second of the menu fills every buffer on the way to the slow reader.
  for (int i = 0; i < 70; ++i) t.show.MenuPass();

  // Down four times to Leave: each key reaches the show within 100 ms, that
  // is within 7 frame boundaries of the show's 70.086 Hz, counted in frames so
  // that a busy machine doesn't count against it.
  constexpr int kFramesIn100Ms = 7;
  for (std::uint8_t line = 2; line <= 5; ++line) {
    pty.Type("\x1b[B");
    int passes = 0;
    while (t.show.menu_choice() != line && passes < 70) {
      t.show.MenuPass();
      ++passes;
    }
    EXPECT_EQ(t.show.menu_choice(), line);
    EXPECT_LE(passes, kFramesIn100Ms) << "line " << int(line);
    for (int i = 0; i < 20; ++i) t.show.MenuPass();
  }
  pty.Type("\r");
  int passes = 0;
  while (!t.show.menu_done() && passes < 70) {
    t.show.MenuPass();
    ++passes;
  }
  ASSERT_TRUE(t.show.menu_done());
  EXPECT_LE(passes, kFramesIn100Ms);

  // From the Leave key to the fade's end: the logo's fall and 64 fade steps,
  // 152 frames, at 70.086 Hz (2.17 s) however slowly the terminal reads. The
  // figure is recorded (the README gives it); the bound is twice the goal of
  // 2.3 s, so that a busy machine doesn't fail it while a write that waits
  // for the terminal (about 0.3 s a picture at this rate) still does.
  const std::int64_t frames0 = t.display.stats().frames();
  const std::int64_t late0 = t.display.stats().late();
  const std::int64_t start = t.clock.Now();
  t.show.ExitSequence();
  const std::int64_t took = t.clock.Now() - start;
  EXPECT_EQ(t.display.stats().frames() - frames0, 152);
  EXPECT_LE(took, 2 * 2300 * kMs);
  ::testing::Test::RecordProperty("exit_ms", static_cast<int>(took / kMs));
  ::testing::Test::RecordProperty("late", static_cast<int>(t.display.stats().late() - late0));
  // The terminal was slow enough to matter: pictures were due while others
  // were still going out, and the reader never got more than it can take.
  EXPECT_GT(t.display.stats().late() - late0, 0);
  EXPECT_GT(pty.read(), 0u);
}

// The terminal's other side closes (a terminal window that is gone without a
// hang-up signal): the next frame ends the run as a hang-up would.
TEST(SlowTerminal, AVanishedTerminalEndsTheRunLikeAHangUp) {
  auto pty = std::make_unique<SlowPty>(1'000'000);
  ASSERT_TRUE(pty->ok());
  int slave = ::dup(pty->slave());
  {
    posix::SignalCleanup signals;
    TerminalSession session(signals, slave, slave);
    posix::SystemClock clock;
    TerminalDisplay display(session, clock, std::make_unique<SymbolRenderer>(Symbols::kQuadrants));
    display.SetMode13h();
    display.WaitFrame();
    pty.reset();  // closes the master: reads give EIO or end of file from now on
    int code = 0;
    for (int i = 0; i < 10 && code == 0; ++i) {
      try {
        display.WaitFrame();
      } catch (const platform::ShowHalted& halt) {
        code = halt.exit_code();
      }
    }
    EXPECT_EQ(code, runner::kExitSignalBase + SIGHUP);
  }
  ::close(slave);
}

// A pane of 20000 x 20000 cells gets a picture of at most 320 x 120 cells in
// its middle, no more bytes than that, and no memory beyond it.
TEST(SlowTerminal, AHugePaneGetsAClampedPicture) {
  SlowPty pty(10'000'000, 20000, 20000);
  ASSERT_TRUE(pty.ok());
  TerminalShow t(pty);
  t.show.StartUp();
  for (int i = 0; i < 350 && t.display.stats().presented() < 2; ++i) t.show.MenuPass();
  EXPECT_GE(t.display.stats().presented(), 2u);
  // The first picture writes every cell, the second only changes.
  EXPECT_LT(t.display.stats().bytes(), 2u * 320 * 120 * 40);
}

}  // namespace
}  // namespace moonform::terminal
