// SPDX-License-Identifier: GPL-2.0-or-later
// The program in a pseudo-terminal that answers its graphics questions with
// sizes beyond belief (or a pane that claims them), under an address-space
// limit: the show still starts, every sixel picture is within the largest
// picture and within the largest the terminal draws (its XTSMGRAPHICS
// answer, or xterm's default), and Ctrl-\ ends the run as always (66), so
// no answer made it allocate what it can't use. A kitty answer cut off
// before the device attributes chooses nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/process.h"
#include "support/sanitizers.h"
#include "terminal/terminal_display.h"

namespace moonform::terminal {
namespace {

using testing::kSanitized;

struct HostileCase {
  const char* name;
  unsigned short width_px, height_px;  // what the pane says (TIOCGWINSZ)
  const char* answer;                  // to the graphics questions
  bool sixel;                          // a sixel picture is expected
  int max_width, max_height;           // no sixel picture may be larger
};

// A terminal that doesn't say its largest sixel picture is taken to draw
// xterm's default, 1000 x 1000; one that says draws no larger than it said.
constexpr HostileCase kCases[] = {
    {"TextAreaOfAMillionPixels", 0, 0, "\x1b[4;1000000;1000000t\x1b[?62;4c", true, 1000, 1000},
    {"TextAreaAndCellsOf65535", 0, 0, "\x1b[4;65535;65535t\x1b[6;65535;65535t\x1b[?62;4c", true,
     1000, 1000},
    {"APaneOf65535Pixels", 65535, 65535, "\x1b[?62;4c", true, 1000, 1000},
    {"AMaximumOf1000Answered", 1104, 720, "\x1b[?2;0;1000;1000S\x1b[?62;4c", true, 1000, 1000},
    {"ASmallMaximumAnswered", 1104, 720, "\x1b[?2;0;640;480S\x1b[?62;4c", true, 640, 480},
    {"ALargeMaximumAnsweredOfAHugePane", 65535, 65535, "\x1b[?2;0;12000;12000S\x1b[?62;4c", true,
     kMaxPixelPictureWidth, kMaxPixelPictureHeight},
    {"KittyCutOffBeforeTheAttributes", 0, 0, "\x1b_Gi=31;OK", false, 0, 0},
};

// The raster attributes of each sixel picture in `out` ("Pan;Pad;Ph;Pv after
// the q): its declared width and height.
std::vector<std::pair<int, int>> SixelSizes(const std::string& out) {
  std::vector<std::pair<int, int>> sizes;
  for (std::size_t at = out.find("\x1bP"); at != std::string::npos;
       at = out.find("\x1bP", at + 2)) {
    const std::size_t q = out.find('q', at);
    if (q == std::string::npos || q + 1 >= out.size() || out[q + 1] != '"') continue;
    int pan = 0, pad = 0, w = 0, h = 0;
    if (std::sscanf(out.c_str() + q + 2, "%d;%d;%d;%d", &pan, &pad, &w, &h) == 4) {
      sizes.emplace_back(w, h);
    }
  }
  return sizes;
}

// A failing case names itself, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* os) {
  *os << c.name;
}

// The program's terminal front-end in a new pseudo-terminal of size `ws`;
// its pid (or -1), and the terminal's side in `*master`. With `bounded`, under
// a memory bound of a gigabyte: the program and its libraries, never a
// picture as large as the answers claim (9 GB and more). The sanitizers'
// shadow memory needs more address space than that, so under them their
// allocator sets the same bound: no allocation and no resident set above a
// gigabyte.
pid_t StartInPty(const winsize& ws, bool bounded, int* master) {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  const std::string asan_options = std::string(inherited ? inherited : "") +
                                   ":max_allocation_size_mb=1024:allocator_may_return_null=0"
                                   ":hard_rss_limit_mb=1024";
  int slave = -1;
  winsize size = ws;
  if (::openpty(master, &slave, nullptr, nullptr, &size) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    testing::DefaultSignalsInChild();
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(slave, fd);
    ::close(*master);
    if (bounded && kSanitized) {
      ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    } else if (bounded) {
      const rlimit limit{1ul << 30, 1ul << 30};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(MOONFORM_BINARY, MOONFORM_BINARY, "--terminal", "--seed", "7",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  return pid;
}

// What the program has written to the terminal by now (waiting up to 50 ms
// for it), appended to `out`.
void ReadAvailable(int master, std::string& out) {
  pollfd p{master, POLLIN, 0};
  if (::poll(&p, 1, 50) > 0) {
    char buf[65536];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) out.append(buf, static_cast<std::size_t>(n));
  }
}

class HostileAnswers : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileAnswers, CostNoMoreThanTheLargestPicture) {
  const HostileCase& c = GetParam();
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 24;
  ws.ws_xpixel = c.width_px;
  ws.ws_ypixel = c.height_px;
  int master = -1;
  const pid_t pid = StartInPty(ws, true, &master);
  ASSERT_GT(pid, 0);
  std::string out;
  bool answered = false, quit = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = -1;
  while (std::chrono::steady_clock::now() < deadline) {
    ReadAvailable(master, out);
    if (!answered && out.find("\x1b[c") != std::string::npos) {
      answered = true;
      ASSERT_GT(::write(master, c.answer, std::strlen(c.answer)), 0);
    }
    // Once the show's first pictures are out (sixel pictures, or the
    // symbols' colours after the answer's wait), the way out.
    const bool shown =
        c.sixel ? SixelSizes(out).size() >= 2
                : answered && out.find("\x1b[38;", out.find("\x1b[c")) != std::string::npos;
    if (shown && !quit) {
      quit = true;
      ASSERT_EQ(::write(master, "\x1c", 1), 1);
    }
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
    status = -1;
  }
  if (status == -1) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    ADD_FAILURE() << "the run did not end";
  }
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 66)
      << "status " << status << "; the output began: " << out.substr(0, 300);
  const auto sizes = SixelSizes(out);
  EXPECT_EQ(!sizes.empty(), c.sixel);
  for (const auto& [w, h] : sizes) {
    EXPECT_LE(w, c.max_width);
    EXPECT_LE(h, c.max_height);
  }
  // In a pane of real cells (80 x 24 of 13 x 30 pixels, the last row kept
  // free), the largest 4:3 picture that fits both the pane and the
  // maximum, to a cell.
  if (!sizes.empty() && c.width_px == 1104) {
    const int cw = 1104 / 80, ch = 720 / 24;
    const int want_h = std::min({23 * ch, c.max_height, c.max_width * 3 / 4, 80 * cw * 3 / 4});
    const auto [w, h] = sizes.back();
    EXPECT_GE(h, want_h - ch) << w << " x " << h;
    EXPECT_GE(w, want_h * 4 / 3 - 2 * cw) << w << " x " << h;
  }
  EXPECT_EQ(out.find("\x1b_Ga="), std::string::npos) << "a kitty picture was sent";
}

// A pane resized to no rows or no columns (a terminal may say so while its
// window is dragged) has no cells to measure: the show takes its picture
// away as for a pane too small, and shows it again when the pane grows back;
// Ctrl-\ ends it as always (66), never a division by zero.
TEST(HostileResize, APaneOfNoRowsOrColumnsEndsNothing) {
  for (const auto& [cols, rows] : {std::pair{80, 0}, std::pair{0, 24}, std::pair{0, 0}}) {
    SCOPED_TRACE(std::to_string(cols) + " x " + std::to_string(rows));
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 24;
    ws.ws_xpixel = 1104;
    ws.ws_ypixel = 720;
    int master = -1;
    const pid_t pid = StartInPty(ws, false, &master);
    ASSERT_GT(pid, 0);
    std::string out;
    enum class Step { kAnswer, kShown, kResized, kGrown, kQuit } step = Step::kAnswer;
    std::size_t mark = 0;
    int status = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      ReadAvailable(master, out);
      if (step == Step::kAnswer && out.find("\x1b[c") != std::string::npos) {
        // A sixel terminal with a maximum of 1000 x 1000, whose cells the
        // pane's pixels measure.
        const char answer[] = "\x1b[?2;0;1000;1000S\x1b[?62;4c";
        ASSERT_GT(::write(master, answer, sizeof answer - 1), 0);
        step = Step::kShown;
        mark = out.size();
      } else if (step == Step::kShown && SixelSizes(out.substr(mark)).size() >= 1) {
        winsize none = ws;
        none.ws_col = static_cast<unsigned short>(cols);
        none.ws_row = static_cast<unsigned short>(rows);
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &none), 0);  // SIGWINCH to the show
        step = Step::kResized;
        mark = out.size();
      } else if (step == Step::kResized && out.find("\x1b[2J", mark) != std::string::npos) {
        // The picture gone for the note (which a pane of no rows can't hold).
        ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &ws), 0);
        step = Step::kGrown;
        mark = out.size();
      } else if (step == Step::kGrown && SixelSizes(out.substr(mark)).size() >= 1) {
        ASSERT_EQ(::write(master, "\x1c", 1), 1);
        step = Step::kQuit;
      }
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      status = -1;
    }
    if (status == -1) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the run did not end; it came to step " << static_cast<int>(step);
    }
    ::close(master);
    EXPECT_EQ(step, Step::kQuit) << "the output ended: "
                                 << out.substr(out.size() - std::min<std::size_t>(out.size(), 300));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 66) << "status " << status;
  }
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& param) {
  return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(Answers, HostileAnswers, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
}  // namespace moonform::terminal
