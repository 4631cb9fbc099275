// SPDX-License-Identifier: GPL-2.0-or-later
// The moonform program: reads the command line and starts the show in one of
// its front-ends.
#include <iostream>
#include <string>

#include "cli/command_line.h"
#include "delivery/sender.h"
#include "form_commands.h"
#include "headless/headless_frontend.h"
#include "posix/program_module.h"
#include "posix/standard_streams.h"
#include "runner/exit_codes.h"
#if MOONFORM_HAVE_WINDOW
#include "window_loader.h"
#endif
#if MOONFORM_HAVE_TERMINAL
#include "terminal/terminal_frontend.h"
#endif

namespace {

using moonform::cli::CommandLine;
using moonform::cli::FrontEnd;

// The live front-ends this build has, in the order the program prefers them
// when none is asked for.
struct LiveFrontEnd {
  FrontEnd kind;
  bool (*available)();
  int (*run)(const CommandLine&);
};

#if MOONFORM_HAVE_WINDOW
// The window, from its module (loaded only when a window system is named or
// the window is asked for).
bool WindowAvailableThroughModule() {
  if (!moonform::frontends::WindowSystemNamed()) return false;
  std::string why;
  const moonform::window::WindowEntry* window = moonform::frontends::WindowModule(&why);
  char reason[moonform::posix::kModuleErrorBytes] = {};
  return window != nullptr && window->available(reason, sizeof reason) != 0;
}

int RunWindowThroughModule(const CommandLine& cmd) {
  std::string why;
  const moonform::window::WindowEntry* window = moonform::frontends::WindowModule(&why);
  if (!window) {
    std::cerr << "moonform: cannot open a window: " << why
              << "; run it with --terminal, or with --headless --keys FILE\n";
    return moonform::runner::kExitUnavailable;
  }
  return window->run(&cmd);
}
#endif

constexpr LiveFrontEnd kLiveFrontEnds[] = {
#if MOONFORM_HAVE_WINDOW
    {FrontEnd::kWindow, WindowAvailableThroughModule, RunWindowThroughModule},
#endif
#if MOONFORM_HAVE_TERMINAL
    {FrontEnd::kTerminal, moonform::terminal::TerminalAvailable, moonform::terminal::RunTerminal},
#endif
    // Keeps the table non-empty in a build with no live front-end.
    {FrontEnd::kHeadless, nullptr, nullptr},
};

int Dispatch(const CommandLine& cmd) {
  if (cmd.front_end == FrontEnd::kHeadless) return moonform::headless::RunHeadless(cmd);
#if MOONFORM_HAVE_TERMINAL
  if (cmd.front_end == FrontEnd::kDoor) return moonform::terminal::RunDoor(cmd);
#endif
  for (const LiveFrontEnd& f : kLiveFrontEnds) {
    if (!f.run) continue;
    // An asked-for front-end reports its own failure to start.
    if (cmd.front_end == f.kind) return f.run(cmd);
    if (cmd.front_end == FrontEnd::kAuto && f.available()) return f.run(cmd);
  }
  if (cmd.front_end == FrontEnd::kAuto) {
    std::string no_window = "no display to open a window on";
#if MOONFORM_HAVE_WINDOW
    std::string why;
    if (moonform::frontends::WindowSystemNamed() && !moonform::frontends::WindowModule(&why))
      no_window = "no window (" + why + ")";
#endif
    std::cerr << "moonform: " << no_window
              << " and no terminal to run in; run it with --headless --keys FILE\n";
  } else {
    std::cerr << "moonform: this build has no "
              << (cmd.front_end == FrontEnd::kWindow ? "window" : "terminal")
              << " front-end; run it with --headless --keys FILE\n";
  }
  return moonform::runner::kExitUnavailable;
}

// --send-outbox: every waiting application tried once, a line each on
// standard output.
int SendOutbox() {
  const std::string folder = moonform::delivery::OutboxFolder();
  if (folder.empty()) {
    std::cerr << "moonform: neither XDG_STATE_HOME nor HOME names a folder for the outbox\n";
    return moonform::runner::kExitUsage;
  }
  const moonform::delivery::WaitingSent sent =
      moonform::delivery::SendWaiting(moonform::delivery::Outbox(folder));
  for (const std::string& line : sent.lines) std::cout << line << "\n";
  std::cout << std::flush;
  return sent.kept > 0 ? moonform::runner::kExitStillWaiting : moonform::runner::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  moonform::posix::EnsureStandardStreams();
  const moonform::cli::ParsedCommandLine parsed = moonform::cli::ParseCommandLine(argc, argv);
  if (!parsed.options) {
    std::cout << parsed.output << std::flush;
    std::cerr << parsed.error << std::flush;
    return parsed.exit_code;
  }
  const moonform::cli::CommandLine& cmd = *parsed.options;
  // The form's own commands; a show reads its form in its native run.
  if (!cmd.check_form.empty()) return moonform::frontends::CheckForm(cmd.check_form);
  if (!cmd.print_form.empty()) {
    if (cmd.form_file.empty())
      return moonform::frontends::PrintForm(cmd.print_form, moonform::BuiltinForm());
    const auto form = moonform::frontends::LoadFormForShow(cmd.form_file);
    if (!form) return moonform::runner::kExitBadForm;
    return moonform::frontends::PrintForm(cmd.print_form, *form);
  }
  if (cmd.send_outbox) return SendOutbox();
  return Dispatch(cmd);
}
