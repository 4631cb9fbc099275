// SPDX-License-Identifier: GPL-2.0-or-later
// The moonform show in a web page: the page loads this program and starts
// `main`, which runs a show on the page's canvas, keyboard and text screen,
// and another, with all its state new, each time "Play again" is pressed.
// Every frame boundary and every delay of the closing screen sleeps (Asyncify),
// so the browser runs in between and the engine keeps its straight-line flow.
#include <optional>
#include <string>

#include "platform/text_screen.h"
#include "runner/run_sequence.h"
#include "web/embedded_form.h"
#include "web/web_clock.h"
#include "web/web_display.h"
#include "web/web_file_system.h"
#include "web/web_page.h"
#include "web/web_text_mirror.h"

namespace moonform::web {
namespace {

using runner::HaltLine;
using runner::RunHooks;
using runner::RunOutcome;

// The page's side of the run sequence: the closing screen is on the page
// already, row by row; a halt's line goes to the page's status line.
class PageHooks final : public runner::RunHooks {
 public:
  explicit PageHooks(platform::TextScreen& screen) : mirror_(screen) {}
  void FinishText(runner::RunOutcome&) override { mirror_.Flush(); }
  void ReportHalt(const runner::RunOutcome& outcome) override {
    page::SetStatus(runner::HaltLine(outcome).c_str());
  }

 private:
  WebTextMirror mirror_;
};

int PlayShow(std::optional<std::uint32_t> seed, const Form& form) {
  WebClock clock;
  WebDisplay display(clock);
  platform::TextScreen screen(clock);
  WebFileSystem files;
  PageHooks hooks(screen);
  return runner::RunShow(Platform{display, display.keyboard(), screen, clock, files},
                         ShowOptions{seed, form}, hooks)
      .exit_code;
}

}  // namespace
}  // namespace moonform::web

int main() {
  using namespace moonform::web;
  const double seed = page::Seed();
  if (seed == page::kBadSeed) {
    const std::string message =
        "moonform: ?seed= takes a whole number 0.." + std::to_string(page::kLargestSeed);
    page::SetStatus(message.c_str());
    page::Ended();
    return 2;
  }
  std::optional<std::uint32_t> fixed;
  if (seed >= 0) fixed = static_cast<std::uint32_t>(seed);
  // The form of the board that served the page, else the one `make web
  // FORM=...` built in, read once for every show.
  bool board_failed = false;
  const std::string served = page::BoardForm(&board_failed);
  if (board_failed) {
    page::SetStatus("moonform: the board's form didn't load: reload the page.");
    page::Ended();
    return 69;
  }
  const std::optional<moonform::Form> from_board =
      served.empty() ? std::nullopt : ServedForm(served);
  if (!served.empty() && !from_board) {
    page::SetStatus("moonform: the board's form can't be read: tell the board's keepers.");
    page::Ended();
    return 65;
  }
  const std::optional<moonform::Form> embedded = from_board ? std::nullopt : EmbeddedForm();
  const moonform::Form& form = from_board ? *from_board
                               : embedded ? *embedded
                                          : moonform::BuiltinForm();
  if (!from_board && form.submit) page::SendTo(form.submit->url.c_str());
  for (;;) {
    const int exit_code = PlayShow(fixed, form);
    page::Ended();
    // A show that stopped on an error leaves its message on the page.
    if (exit_code != 0) return exit_code;
    page::AwaitPlayAgain();
  }
}
