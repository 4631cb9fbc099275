// SPDX-License-Identifier: GPL-2.0-or-later
#include "terminal/terminal_display.h"

#include <algorithm>
#include <csignal>

#include "keyboard/key_hints.h"
#include "platform/halt.h"
#include "runner/exit_codes.h"

namespace moonform::terminal {
namespace {
constexpr int kAskTimeoutMs = 1000;
}  // namespace

TerminalDisplay::TerminalDisplay(TerminalSession& session, platform::Clock& clock,
                                 std::unique_ptr<PictureRenderer> renderer, ColourDepth depth)
    : LiveDisplay(clock, KeyDecoder::kMaxWaitingKeys),
      session_(session),
      renderer_(std::move(renderer)),
      depth_(depth) {}

void TerminalDisplay::Pace() {
  // The picture's bytes go on out as the terminal takes them, until the
  // frame's deadline; only what still doesn't fit then waits for the next
  // frame boundary.
  const std::int64_t deadline = pacer().AdvanceDeadline();
  while (out_done_ < out_.size() && !session_.gone()) {
    const std::int64_t left = deadline - clock().Now();
    if (left <= 0 || !session_.WaitWritable(left)) break;
    Flush();
  }
  clock().SleepUntil(deadline);
}

void TerminalDisplay::ShowFrame() {
  Flush();
  ++frames_since_present_;
  const std::int64_t now = clock().Now();
  // Frame boundaries come a frame apart give or take the scheduler: a
  // picture due at every other one is taken at the second even when it comes
  // a little early.
  const bool due =
      pixels_ ? frames_since_present_ >= 2 &&
                    now - last_present_ >= pixel_interval_ns_ - platform::kFramePeriodNs / 2
              : frames_since_present_ >= 2 || now - last_present_ >= kPresentIntervalNs;
  if (due) {
    if (out_done_ < out_.size()) {
      counts().Late();
      frames_since_present_ = 0;
      last_present_ = now;
    } else {
      Present();
    }
  }
}

void TerminalDisplay::OnEnterGraphics() {
  std::string error;
  if (!session_.EnterGraphics(&error)) {
    throw platform::ShowHalted(platform::ShowHalted::Kind::kFrontEnd, runner::kExitUnavailable,
                               error);
  }
  graphics_ = Graphics::kSymbols;
  if (wanted_ != Graphics::kSymbols) {
    // Every terminal answers the device attributes, which come last, so the
    // wait ends with that answer; only one that answers nothing costs the
    // start the whole timeout. A second leaves room for a busy machine or a
    // slow link.
    const std::string answer = session_.Ask(kGraphicsQuery, HasDeviceAttributes, kAskTimeoutMs);
    replies_ = ParseGraphicsReplies(answer);
    // Keys typed while the terminal was asked are keys all the same.
    decoder_.Feed(WithoutGraphicsReplies(answer), clock().Now());
    const TerminalSize now = session_.QuerySize();
    if (replies_.width_px <= 0 && now.width_px > 0) {
      replies_.width_px = now.width_px;
      replies_.height_px = now.height_px;
    }
    graphics_ = ChooseGraphics(wanted_, replies_);
  }
  if (graphics_ == Graphics::kKitty) pixels_ = MakeKittyEncoder();
  if (graphics_ == Graphics::kSixel) pixels_ = MakeSixelEncoder();
  Relayout();
  Present();
}

void TerminalDisplay::OnLeaveGraphics() {
  // The rest of a picture on its way first: the terminal must not be left
  // inside one of its sequences.
  if (out_done_ < out_.size()) {
    session_.WriteAll(std::string_view(out_).substr(out_done_), 1000);
  }
  out_.clear();
  out_done_ = 0;
  session_.LeaveGraphics();
}

void TerminalDisplay::PumpInput() {
  char buf[4096];
  const std::int64_t now = clock().Now();
  std::size_t total = 0;
  while (total < kMaxReadPerPump) {
    const std::size_t n = session_.ReadWaiting(buf, sizeof buf);
    if (n == 0) break;
    decoder_.Feed(std::string_view(buf, n), now);
    total += n;
  }
  if (total == 0) decoder_.Tick(now);
  if (total > 0) last_input_ = now;
  if (session_.gone()) {
    throw platform::ShowHalted(platform::ShowHalted::Kind::kFrontEnd,
                               runner::kExitSignalBase + SIGHUP, "the terminal has gone away");
  }
  const bool session_over = session_limit_ns_ > 0 && now - limits_from_ >= session_limit_ns_;
  const bool idle_over = idle_limit_ns_ > 0 && now - last_input_ >= idle_limit_ns_;
  if (decoder_.TakeQuit() || session_over || idle_over) {
    throw platform::ShowHalted(platform::ShowHalted::Kind::kClosed, runner::kExitClosed, "");
  }
  while (decoder_.HasKey()) keyboard().Queue(decoder_.TakeKey());
}

void TerminalDisplay::SetLimits(std::int64_t session_ns, std::int64_t idle_ns) {
  session_limit_ns_ = session_ns;
  idle_limit_ns_ = idle_ns;
  limits_from_ = clock().Now();
  last_input_ = limits_from_;
}

std::string TerminalHint(platform::KeyUse use) {
  std::string hint(keyboard::KeyHint(use));
  if (!hint.empty()) hint += " - ";
  hint += keyboard::kTerminalQuitHint;
  return hint;
}

void TerminalDisplay::AppendTooSmallNote(std::string& out) const {
  const std::string lines[] = {"The show needs at least " + std::to_string(kMinTerminalCols) +
                                   " x " + std::to_string(kMinTerminalRows) + " cells;",
                               "this terminal has " + std::to_string(size_.cols) + " x " +
                                   std::to_string(size_.rows) + ". Make it larger to go on,",
                               "or press " + std::string(keyboard::kTerminalQuitHint) + "."};
  const int width = size_.cols - 1;
  if (width <= 0 || size_.rows <= 0) return;
  const int top = std::max(0, (size_.rows - 3) / 2);
  out.append("\x1b[0m\x1b[2J");
  for (int i = 0; i < 3 && top + i < size_.rows; ++i) {
    std::string line = lines[i];
    if (static_cast<int>(line.size()) > width) line.resize(static_cast<std::size_t>(width));
    const int col = (width - static_cast<int>(line.size())) / 2 + 1;
    out.append("\x1b[").append(std::to_string(top + i + 1)).append(";");
    out.append(std::to_string(col)).append("H").append(line);
  }
}

void TerminalDisplay::Relayout() {
  size_ = session_.QuerySize();
  hint_shown_.clear();
  // Below the least size the show's text can't be read: a note stands in
  // for the picture until the pane grows back.
  too_small_ = !PictureIsReadable(FitPicture(size_.cols, size_.rows, size_.cell_aspect));
  note_shown_ = false;
  if (!pixels_) {
    // A row for the hint, where the picture stays readable without it.
    rect_ = FitPicture(size_.cols, size_.rows - 1, size_.cell_aspect);
    if (!PictureIsReadable(rect_)) rect_ = FitPicture(size_.cols, size_.rows, size_.cell_aspect);
    hint_row_ = rect_.y + rect_.rows < size_.rows ? rect_.y + rect_.rows : -1;
    next_.Resize(rect_.cols, rect_.rows);
    shown_ = CellGrid{};
    return;
  }
  // A cell's pixels: from the pane's size, else from the terminal's answers,
  // else those of a common 10 x 20 font.
  int cw = 0, ch = 0;
  // A pane of no rows or no columns (a resize can say so) has no cells to
  // measure: it shows the too-small note, with the common font's cells.
  const bool has_cells = size_.cols > 0 && size_.rows > 0;
  if (size_.width_px > 0 && has_cells) {
    cw = size_.width_px / size_.cols;
    ch = size_.height_px / size_.rows;
  } else if (replies_.cell_width_px > 0) {
    cw = replies_.cell_width_px;
    ch = replies_.cell_height_px;
  } else if (replies_.width_px > 0 && has_cells) {
    cw = replies_.width_px / size_.cols;
    ch = replies_.height_px / size_.rows;
  }
  if (cw <= 0 || ch <= 0) {
    cw = 10;
    ch = 20;
  }
  // What a terminal says of its pixels is taken only as far as a picture can
  // use it: a cell of at most the largest picture, and no more cells than
  // the largest picture holds (centred in the pane), so no answer, however
  // large, costs more than that picture's memory.
  int max_width = kMaxPixelPictureWidth;
  int max_height = kMaxPixelPictureHeight;
  if (graphics_ == Graphics::kSixel) {
    // A terminal draws no sixel picture larger than its maximum (xterm's
    // maxGraphicSize): the largest that fits both, as it said or as xterm's
    // default is.
    max_width = std::min(
        max_width, replies_.sixel_max_width > 0 ? replies_.sixel_max_width : kDefaultSixelMaxWidth);
    max_height = std::min(max_height, replies_.sixel_max_height > 0 ? replies_.sixel_max_height
                                                                    : kDefaultSixelMaxHeight);
  }
  cw = std::min(cw, max_width);
  ch = std::min(ch, max_height);
  const int area_cols = std::min(size_.cols, max_width / cw);
  const int area_rows = std::min(std::max(1, size_.rows - 1), max_height / ch);
  rect_ = FitPicture(area_cols, area_rows, static_cast<double>(ch) / cw);
  rect_.x += (size_.cols - area_cols) / 2;
  rect_.y += (std::max(1, size_.rows - 1) - area_rows) / 2;
  place_ = {rect_.x, rect_.y, rect_.cols, rect_.rows, rect_.cols * cw, rect_.rows * ch};
  hint_row_ = rect_.y + rect_.rows < size_.rows ? rect_.y + rect_.rows : -1;
  pixel_shown_ = false;
}

void TerminalDisplay::AppendHint(std::string& out) {
  std::string hint = TerminalHint(channel().key_use());
  if (hint == hint_shown_) return;
  hint_shown_ = hint;
  if (hint_row_ < 0) {
    out.append("\x1b]2;moonform - ").append(hint).append("\x1b\\");
    return;
  }
  // Centred, and never in the last column, so the terminal never wraps.
  const int width = size_.cols - 1;
  if (width <= 0) return;
  if (static_cast<int>(hint.size()) > width) hint.resize(static_cast<std::size_t>(width));
  const int row = hint_row_ + 1;
  const int col = (width - static_cast<int>(hint.size())) / 2 + 1;
  out.append("\x1b[").append(std::to_string(row)).append(";1H\x1b[0m\x1b[2K");
  out.append("\x1b[").append(std::to_string(row)).append(";").append(std::to_string(col));
  out.append("H").append(hint);
}

void TerminalDisplay::Flush() {
  if (out_done_ >= out_.size()) return;
  out_done_ += session_.WriteSome(std::string_view(out_).substr(out_done_));
  if (out_done_ >= out_.size()) counts().Presented(clock().Now() - out_started_, out_.size());
}

void TerminalDisplay::Present() {
  last_present_ = clock().Now();
  frames_since_present_ = 0;
  if (!session_.in_graphics()) return;
  out_.clear();
  out_done_ = 0;
  if (session_.TakeResize()) {
    const TerminalSize now = session_.QuerySize();
    if (now.cols != size_.cols || now.rows != size_.rows) {
      Relayout();
      // Whatever the terminal made of the old picture when it reflowed goes.
      out_.assign("\x1b[0m\x1b[2J");
    }
  }
  if (session_.TakeContinued()) {
    shown_ = CellGrid{};
    pixel_shown_ = false;
    hint_shown_.clear();
    note_shown_ = false;
    if (too_small_) out_.assign("\x1b[0m\x1b[2J");
  }
  if (too_small_) {
    // The show goes on; the pane says why it shows nothing until it is
    // large enough again.
    if (!note_shown_) {
      AppendTooSmallNote(out_);
      note_shown_ = true;
    }
    Flush();
    return;
  }
  if (rect_.cols <= 0 || rect_.rows <= 0) return;
  if (pixels_) {
    PresentPixels();
    return;
  }

  out_started_ = last_present_;
  renderer_->Render(frame(), palette(), channel().texts(), next_);
  QuantizeGrid(next_, depth_);
  out_.append("\x1b[?2026h");  // synchronised update: terminals that know it show no tearing
  const std::size_t before = out_.size();
  EncodeChanges(shown_, next_, out_, EncodeOptions{rect_.x, rect_.y, depth_});
  AppendHint(out_);
  if (out_.size() == before) {
    out_.clear();
    return;
  }
  out_.append("\x1b[?2026l");
  shown_ = next_;
  Flush();
}

void TerminalDisplay::PresentPixels() {
  // A pixel picture is sent whole, so only when the screen changed.
  if (pixel_shown_ && pixel_palette_ == palette() &&
      std::equal(frame().begin(), frame().begin() + platform::kVisibleBytes,
                 pixel_frame_.begin())) {
    out_.clear();
    AppendHint(out_);
    Flush();
    return;
  }
  out_started_ = last_present_;
  out_.append("\x1b[?2026h");
  AppendHint(out_);
  pixels_->Encode(frame(), palette(), place_, out_);
  out_.append("\x1b[?2026l");
  // A picture may cost more than a frame to make on a slow machine: the next
  // one then waits three times as long, so pictures take at most a quarter
  // of the time and the clock keeps its pace.
  pixel_interval_ns_ = std::max(kPresentIntervalNs, 3 * (clock().Now() - out_started_));
  pixel_frame_ = frame();
  pixel_palette_ = palette();
  pixel_shown_ = true;
  Flush();
}

}  // namespace moonform::terminal
