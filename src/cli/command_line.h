// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace moonform::cli {

// Which front-end runs the show.
enum class FrontEnd { kAuto, kHeadless, kWindow, kTerminal, kDoor };

enum class Aspect { kVga, kSquare };

// How the terminal draws the picture (--terminal-graphics): asked of the
// terminal, or one protocol forced.
enum class TerminalGraphics { kAuto, kKitty, kSixel, kSymbols };

// Everything the command line can say, for every front-end.
struct CommandLine {
  FrontEnd front_end = FrontEnd::kAuto;
  std::optional<std::uint32_t> seed;

  // Headless.
  std::string keys;        // the key script (required)
  std::string shots_dir;   // where `shot NAME` entries go
  std::string frames_dir;  // every displayed frame, numbered
  std::string screen_out;  // the final text screen as JSON

  // Every front-end but the page: the run as a video (.avi or .mp4).
  std::string record;
  // The window and the terminal: the session as a key script that replays it
  // headless.
  std::string record_keys;
  // Terminal: how pictures are drawn: auto, kitty, sixel or symbols.
  TerminalGraphics terminal_graphics = TerminalGraphics::kAuto;

  // Window and terminal: counts of frames, pictures and bytes at exit.
  bool stats = false;

  // The form the show plays (a form file), empty for the built-in one.
  std::string form_file;
  // Instead of a show: check a form file, or write the form (the built-in
  // one, or `form_file`'s) into a new folder.
  std::string check_form;
  std::string print_form;
  // Where this run sends its application (a board's address), instead of
  // the form's [submit] url; empty for the form's own.
  std::string submit;
  // Instead of a show: send what waits in the outbox.
  bool send_outbox = false;

  // The SSH door (a terminal run for one caller): the whole session's
  // limit and the limit of a wait for the caller's next key, in seconds.
  static constexpr std::int64_t kDefaultSessionLimitSeconds = 15 * 60;
  static constexpr std::int64_t kDefaultIdleLimitSeconds = 5 * 60;
  std::int64_t session_limit_seconds = kDefaultSessionLimitSeconds;
  std::int64_t idle_limit_seconds = kDefaultIdleLimitSeconds;

  // Window.
  bool fullscreen = false;
  Aspect aspect = Aspect::kVga;
};

// What reading the command line came to: the options to run with, or an
// answer that ends the program before any show (help, the version, a usage
// error), with the text for standard output or the one line for standard
// error and the exit code.
struct ParsedCommandLine {
  std::optional<CommandLine> options;
  int exit_code = 0;
  std::string output;  // --help and --version
  std::string error;   // one line, ended, for a malformed command line
};

// Reads the program's arguments (argv[0] is the program's name).
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);

// The --seed value: decimal digits alone (no sign, no blanks, no base
// prefix), leading zeros allowed, at most 4294967295.
std::optional<std::uint32_t> ParseSeed(const std::string& text);

// A --session-limit or --idle-limit value in seconds: a whole number of
// minutes ("15", "15m") or of seconds ("90s"), from one second to a day.
std::optional<std::int64_t> ParseLimit(const std::string& text);

}  // namespace moonform::cli
