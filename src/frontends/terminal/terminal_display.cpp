#include "terminal/terminal_display.h"

#include "platform/halt.h"
#include "runner/exit_codes.h"

namespace moonform::frontends {

TerminalDisplay::TerminalDisplay(TerminalSession& session, platform::Clock& clock,
                                 std::unique_ptr<PictureRenderer> renderer)
    : session_(session),
      clock_(clock),
      pacer_(clock, platform::kFramePeriodNs),
      renderer_(std::move(renderer)) {}

void TerminalDisplay::WaitFrame() {
  if (frame_hook_) frame_hook_();
  PumpInput();
  ++frames_since_present_;
  const std::int64_t now = clock_.Now();
  if (frames_since_present_ >= 2 || now - last_present_ >= kPresentIntervalNs) Present();
  pacer_.WaitNextFrame();
}

void TerminalDisplay::OnEnterGraphics() {
  std::string error;
  if (!session_.EnterGraphics(&error)) {
    throw platform::ShowHalted(platform::ShowHalted::Kind::kFrontEnd, kExitUnavailable, error);
  }
  Relayout();
  Present();
}

void TerminalDisplay::OnLeaveGraphics() {
  session_.LeaveGraphics();
}

void TerminalDisplay::PumpInput() {
  char buf[512];
  const std::int64_t now = clock_.Now();
  bool any = false;
  while (std::size_t n = TerminalSession::ReadWaiting(buf, sizeof buf)) {
    decoder_.Feed(std::string_view(buf, n), now);
    any = true;
    if (n < sizeof buf) break;
  }
  if (!any) decoder_.Tick(now);
  while (decoder_.HasKey() && keyboard_.size() < PcKeyboard::kCapacity) {
    keyboard_.Offer(decoder_.TakeKey());
  }
}

void TerminalDisplay::Relayout() {
  size_ = TerminalSession::QuerySize();
  rect_ = FitPicture(size_.cols, size_.rows, size_.cell_aspect);
  next_.Resize(size_.cols, size_.rows);
  shown_ = CellGrid{};
}

void TerminalDisplay::Present() {
  last_present_ = clock_.Now();
  frames_since_present_ = 0;
  if (!session_.in_graphics()) return;
  if (session_.TakeResize()) {
    const TerminalSize now = TerminalSession::QuerySize();
    if (now.cols != size_.cols || now.rows != size_.rows) {
      Relayout();
      // Whatever the terminal made of the old picture when it reflowed goes.
      TerminalSession::Write("\x1b[0m\x1b[2J");
    }
  }
  if (session_.TakeContinued()) shown_ = CellGrid{};
  if (rect_.cols <= 0 || rect_.rows <= 0) return;

  renderer_->Render(frame(), palette(), rect_, next_);
  out_.assign("\x1b[?2026h");  // synchronised update: terminals that know it show no tearing
  if (EncodeChanges(shown_, next_, out_) == 0) return;
  out_.append("\x1b[?2026l");
  TerminalSession::Write(out_);
  shown_ = next_;
}

}  // namespace moonform::frontends
