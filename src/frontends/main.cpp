// The moonform program: reads the command line and starts the show in one of
// its front-ends.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "common/command_line.h"
#include "common/exit_codes.h"
#include "headless/headless_frontend.h"
#if MOONFORM_HAVE_WINDOW
#include "window/window_frontend.h"
#endif
#if MOONFORM_HAVE_TERMINAL
#include "terminal/terminal_frontend.h"
#endif

namespace {

using moonform::frontends::CommandLine;
using moonform::frontends::FrontEnd;

constexpr const char* kExitCodesHelp = R"(Exit codes:
  0     the show ran to its end
  3     the application file's path was not found
  4     too many open files
  5     access to the application file was denied
  101   disk full or an incomplete write
  150   the disk is write-protected
  2     a malformed command line or key script
  65    the headless key script was used up before the show ended
  66    the window was closed, or Ctrl-\ was pressed in the terminal, before
        the show ended (an application file already saved stays)
  69    the requested front-end can't start here
  74    a picture or the screen file couldn't be written
  128+N the run was ended by signal N)";

// The --seed value: decimal digits alone (no sign, no blanks, no base
// prefix), at most 4294967295.
std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  if (text.empty() || text.size() > 10 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const unsigned long long value = std::stoull(text);
  if (value > 4294967295ull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// The window, when this build has it and a display can be opened; nothing
// otherwise. `asked` is true for --window, which then reports its own failure.
std::optional<int> RunWindowIfBuilt(const CommandLine& cmd, bool asked) {
#if MOONFORM_HAVE_WINDOW
  std::string why;
  if (asked || moonform::frontends::WindowAvailable(&why)) {
    return moonform::frontends::RunWindow(cmd);
  }
#else
  (void)cmd;
  if (asked) {
    std::cerr << "moonform: this build has no window front-end; run it with --headless --keys "
                 "FILE\n";
    return moonform::frontends::kExitUnavailable;
  }
#endif
  return std::nullopt;
}

// The terminal front-end, when this build has it. `asked` is true for
// --terminal, which then reports its own failure; otherwise it runs only where
// standard input and output are a terminal.
std::optional<int> RunTerminalIfBuilt(const CommandLine& cmd, bool asked) {
#if MOONFORM_HAVE_TERMINAL
  if (asked || moonform::frontends::TerminalAvailable()) {
    return moonform::frontends::RunTerminal(cmd);
  }
#else
  (void)cmd;
  if (asked) {
    std::cerr << "moonform: this build has no terminal front-end; run it with --headless --keys "
                 "FILE\n";
    return moonform::frontends::kExitUnavailable;
  }
#endif
  return std::nullopt;
}

int Dispatch(const CommandLine& cmd) {
  switch (cmd.front_end) {
    case FrontEnd::kHeadless:
      return moonform::frontends::RunHeadless(cmd);
    case FrontEnd::kWindow:
      return *RunWindowIfBuilt(cmd, true);
    case FrontEnd::kTerminal:
      return *RunTerminalIfBuilt(cmd, true);
    case FrontEnd::kAuto:
      // The window where a display can be opened, else the terminal the
      // program runs in.
      if (auto code = RunWindowIfBuilt(cmd, false)) return *code;
      if (auto code = RunTerminalIfBuilt(cmd, false)) return *code;
      break;
  }
  std::cerr << "moonform: no display to open a window on and no terminal to run in; run it with "
               "--headless --keys FILE\n";
  return moonform::frontends::kExitUnavailable;
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine cmd;
  CLI::App app{"moonform: the application-form generator, as a VGA show.", "moonform"};
  app.footer(kExitCodesHelp);
  app.set_version_flag("--version", "moonform " MOONFORM_VERSION);

  bool headless = false;
  bool window = false;
  bool terminal = false;
  auto* headless_flag =
      app.add_flag("--headless", headless, "Run without a display, driven by a key script");
  auto* window_flag =
      app.add_flag("--window", window,
                   "Run in a desktop window (the default when a display can be opened)")
          ->excludes(headless_flag);
  app.add_flag("--terminal", terminal,
               "Run in this terminal (at least 60 x 22 cells; Ctrl-\\ ends the run, exit code "
               "66)")
      ->excludes(headless_flag)
      ->excludes(window_flag);
  app.add_flag("--fullscreen", cmd.fullscreen,
               "Start the window full screen (Alt+Enter switches; F12 saves a screenshot)");
  std::string aspect = "vga";
  app.add_option("--aspect", aspect,
                 "Pixel shape in the window: vga (4:3 picture, as on a VGA monitor; the default) "
                 "or square")
      ->type_name("vga|square")
      ->check(CLI::IsMember({"vga", "square"}, CLI::ignore_case).description(""));
  app.add_option("--terminal-graphics", cmd.terminal_graphics,
                 "Pictures in the terminal: auto (ask the terminal; the default), kitty, sixel or "
                 "symbols (character cells)")
      ->type_name("auto|kitty|sixel|symbols")
      ->check(CLI::IsMember({"auto", "kitty", "sixel", "symbols"}).description(""));
  app.add_flag("--stats", cmd.stats,
               "At exit, print the counts of frames, pictures and bytes on standard error");
  app.add_option("--keys", cmd.keys, "Key script for --headless (UTF-8, one entry a line)")
      ->type_name("FILE");
  std::string seed;
  app.add_option("--seed", seed, "Fix the random seed of the stars (0 to 4294967295)")
      ->type_name("N");
  app.add_option("--shots", cmd.shots_dir, "Directory for the key script's 'shot NAME' pictures")
      ->type_name("DIR");
  app.add_option("--frames", cmd.frames_dir, "Save every displayed frame as DIR/000001.png, ...")
      ->type_name("DIR");
  app.add_option("--screen-out", cmd.screen_out,
                 "After the run, write the final text screen to FILE as JSON")
      ->type_name("FILE");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "moonform: " << e.what() << " (see moonform --help)\n";
    return moonform::frontends::kExitUsage;
  }

  if (app.count("--seed") > 0) {
    cmd.seed = ParseSeed(seed);
    if (!cmd.seed) {
      std::cerr << "moonform: --seed '" << seed << "': the seed is a whole number from 0 to "
                << "4294967295, in decimal digits alone\n";
      return moonform::frontends::kExitUsage;
    }
  }
  for (const auto& [name, value] : {std::pair<const char*, const std::string&>{"--keys", cmd.keys},
                                    {"--shots", cmd.shots_dir},
                                    {"--frames", cmd.frames_dir},
                                    {"--screen-out", cmd.screen_out}}) {
    if (app.count(name) > 0 && value.empty()) {
      std::cerr << "moonform: " << name << " was given an empty name\n";
      return moonform::frontends::kExitUsage;
    }
  }

  for (char& c : aspect) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (aspect == "square") cmd.aspect = moonform::frontends::Aspect::kSquare;
  if (window) cmd.front_end = FrontEnd::kWindow;
  if (terminal) cmd.front_end = FrontEnd::kTerminal;
  if (headless || terminal) {
    for (const char* name : {"--fullscreen", "--aspect"}) {
      if (app.count(name) > 0) {
        std::cerr << "moonform: " << name << " works only with the window\n";
        return moonform::frontends::kExitUsage;
      }
    }
  }
  if ((headless || window) && app.count("--terminal-graphics") > 0) {
    std::cerr << "moonform: --terminal-graphics works only in the terminal\n";
    return moonform::frontends::kExitUsage;
  }
  if (headless) {
    cmd.front_end = FrontEnd::kHeadless;
    if (cmd.keys.empty()) {
      std::cerr << "moonform: --headless needs a key script: --keys FILE\n";
      return moonform::frontends::kExitUsage;
    }
  } else {
    for (const char* name : {"--keys", "--shots", "--frames", "--screen-out"}) {
      if (app.count(name) > 0) {
        std::cerr << "moonform: " << name << " works only with --headless\n";
        return moonform::frontends::kExitUsage;
      }
    }
  }
  return Dispatch(cmd);
}
