// The moonform show in a web page: the page loads this program and starts
// `main`, which runs a show on the page's canvas, keyboard and text screen,
// and another, with all its state new, each time "Play again" is pressed.
// Every frame boundary and every delay of the closing screen sleeps (Asyncify),
// so the browser runs in between and the engine keeps its straight-line flow.
#include <optional>
#include <string>

#include "flow/show.h"
#include "platform/halt.h"
#include "platform/text_screen.h"
#include "web/web_clock.h"
#include "web/web_display.h"
#include "web/web_file_system.h"
#include "web/web_page.h"
#include "web/web_text_mirror.h"

namespace {

using namespace moonform;
using namespace moonform::frontends;

int RunShow(std::optional<std::uint32_t> seed) {
  WebClock clock;
  WebKeyboard keyboard(clock);
  WebDisplay display(clock, keyboard);
  platform::TextScreen screen(clock);
  WebTextMirror mirror(screen);
  WebFileSystem files;
  try {
    Show show(Platform{display, keyboard, screen, clock, files}, ShowOptions{seed});
    const int exit_code = show.Run();
    mirror.Flush();
    return exit_code;
  } catch (const platform::ShowHalted& halt) {
    mirror.Flush();
    std::string message = halt.message();
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    page::SetStatus(message.c_str());
    return halt.exit_code();
  }
}

}  // namespace

int main() {
  const double seed = page::Seed();
  if (seed == -2) {
    page::SetStatus("moonform: ?seed= takes a whole number 0..4294967295");
    page::Ended();
    return 2;
  }
  std::optional<std::uint32_t> fixed;
  if (seed >= 0) fixed = static_cast<std::uint32_t>(seed);
  for (;;) {
    const int exit_code = RunShow(fixed);
    page::Ended();
    // A show that stopped on an error leaves its message on the page.
    if (exit_code != 0) return exit_code;
    page::AwaitPlayAgain();
  }
}
