// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <tuple>

#include "capture/video_kind.h"
#include "cli/version.h"
#include "runner/exit_codes.h"

namespace moonform::cli {
namespace {

// Turns the program's arguments into either options to run with or a finished answer with its text
// and exit code. ParseCommandLine declares the options to CLI11 with what they need and exclude,
// lets it parse, and then checks the values it took as plain text: the seed, the two time limits
// and the video's file name. ParseSeed and ParseLimit hold the number rules, and UsageError shapes
// every refusal, so all malformed command lines end with the same exit code. The help's footer is
// joined from two fixed texts with the table of ExitCodesHelp between them.
constexpr const char* kKeysHelp = R"(Keys:
  menu      Up and Down choose a role, Enter selects it (Leave ends the show)
  answer    type it (up to 40 characters), Backspace corrects, Enter ends it
  window    Alt+Enter switches full screen, F12 saves a screenshot, Ctrl+F12
            starts and stops a video; at the closing screen any other key
            closes the window
  terminal  Ctrl-\ ends the run (exit code 66)
)";

// The text opens with a line break, which leaves a blank line after the table of exit codes.
constexpr const char* kEnvironmentHelp = R"(
Environment:
  MOONFORM_RENDERER=gpu|cpu  how the window presents: scaled by the GPU through
                             SDL's renderer, or on the CPU (the default where
                             rendering would be software anyway))";

// The help's table of exit codes (`runner::kExitCodes`): each code in a
// column of six after two blanks, its meaning wrapped at 80 columns beside it.
std::string ExitCodesHelp() {
  constexpr std::size_t kIndent = 8;
  constexpr std::size_t kWidth = 80;
  std::string out = "\nExit codes:\n";
  for (const runner::ExitCodeMeaning& row : runner::kExitCodes) {
    // The signal base stands for a range of codes, so its row shows the number followed by +N.
    std::string line = "  " + (row.code == runner::kExitSignalBase ? std::to_string(row.code) + "+N"
                                                                   : std::to_string(row.code));
    // Pads the label to the column where the meaning starts; a label longer than that would be
    // cut.
    line.resize(kIndent, ' ');
    std::string_view rest = row.meaning;
    std::size_t column = kIndent;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      // The 1 is the blank before the word: at column 74 a word of five letters ends at 80 and
      // stays, one of six wraps. The first word of a line is placed however long it is, so the
      // loop moves on. Widths are counted in bytes.
      if (column > kIndent && column + 1 + word.size() > kWidth) {
        out += line + "\n";
        line.assign(kIndent, ' ');
        column = kIndent;
      }
      if (column > kIndent) {
        line += ' ';
        ++column;
      }
      line += word;
      column += word.size();
      // The last word has no blank after it. Without this case npos + 1 would wrap to 0 and the
      // same word would come round forever.
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    }
    out += line + "\n";
  }
  return out;
}

// A file or directory name must not be empty.
const CLI::Validator kNonEmpty(
    [](std::string& value) { return value.empty() ? std::string("was given an empty name") : ""; },
    "", "non-empty");

// The help's left column: an option's names and the kind of value it takes.
class PlainFormatter final : public CLI::Formatter {
 public:
  // CLI11 puts this text after an option's names: --seed gets " N", while an option without a
  // value or a type name gets nothing.
  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_type_size() == 0 || option->get_type_name().empty()) return "";
    return " " + option->get_type_name();
  }
};

// Leaves `options` empty, which tells the caller that there is nothing to run.
ParsedCommandLine UsageError(const std::string& what) {
  ParsedCommandLine parsed;
  parsed.exit_code = runner::kExitUsage;
  parsed.error = "moonform: " + what + " (see moonform --help)\n";
  return parsed;
}

}  // namespace

// Checks the characters before converting, because std::stoull would also take a sign or leading
// blanks. Leading zeros go before the length is tested, so "00000000000042" is 42.
std::optional<std::uint32_t> ParseSeed(const std::string& text) {
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  // For a text of zeros alone the search finds nothing, and the minimum keeps the last digit:
  // "000" becomes "0".
  const std::size_t first = std::min(text.find_first_not_of('0'), text.size() - 1);
  const std::string digits = text.substr(first);
  // The largest seed has ten digits, so a longer number cannot fit, and ten digits cannot overflow
  // the conversion. Ten digits can still be too large, as 4294967296 is, hence the second test.
  if (digits.size() > 10) return std::nullopt;
  const unsigned long long value = std::stoull(digits);
  if (value > 4294967295ull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// A bare number counts as minutes: "15" gives 15 * 60 = 900 and "90s" gives 90. "1440" is exactly
// a day and passes, "1441" does not.
std::optional<std::int64_t> ParseLimit(const std::string& text) {
  std::string digits = text;
  std::int64_t unit = 60;
  // Takes off one unit letter at most, so "5ms" leaves "5m", which the digit test refuses.
  if (!digits.empty() && (digits.back() == 'm' || digits.back() == 's')) {
    unit = digits.back() == 's' ? 1 : 60;
    digits.pop_back();
  }
  // Six digits are enough for the 86400 seconds of a day and keep the conversion and the product
  // far from overflow. Leading zeros count here, unlike in a seed, so "0000090s" is refused.
  if (digits.empty() || digits.size() > 6 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const std::int64_t seconds = std::stoll(digits) * unit;
  constexpr std::int64_t kDay = 24 * 60 * 60;
  if (seconds < 1 || seconds > kDay) return std::nullopt;
  return seconds;
}

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cmd;
  CLI::App app{"moonform: the application-form generator, as a VGA show.", "moonform"};
  app.footer(std::string(kKeysHelp) + ExitCodesHelp() + kEnvironmentHelp);
  // Each option says in its own words what it goes with; CLI11's lists of
  // what an option needs and excludes are left out.
  app.formatter(std::make_shared<PlainFormatter>());
  app.set_version_flag("--version", std::string("moonform ") + kVersion);

  bool headless = false;
  bool window = false;
  bool terminal = false;
  bool door = false;
  // The option pointers are kept because later options name them in `needs` and `excludes`, so the
  // order of declaration matters. CLI11 applies an exclusion both ways, which is why each pair is
  // stated once, by the later option.
  auto* headless_flag =
      app.add_flag("--headless", headless,
                   "Run without a display on a virtual clock, driven by the key script of --keys");
  auto* window_flag =
      app.add_flag("--window", window,
                   "Run in a desktop window (the default when a display can be opened); not with "
                   "--headless or --terminal")
          ->excludes(headless_flag);
  auto* terminal_flag =
      app.add_flag("--terminal", terminal,
                   "Run in this terminal (at least 56 x 21 cells; Ctrl-\\ ends the run, exit "
                   "code 66); not with --headless or --window")
          ->excludes(headless_flag)
          ->excludes(window_flag);
  auto* door_flag =
      app.add_flag("--door", door,
                   "Run in the terminal for one caller of an SSH login (what sshd's ForceCommand "
                   "starts): in a private folder removed at the end, sent to the board of the "
                   "form's [submit] or --submit, which it needs; not with --headless or --window")
          ->excludes(headless_flag)
          ->excludes(window_flag)
          ->excludes(terminal_flag);
  // Both limits are read as text because of their unit letter and converted after the parse. When
  // an option is not given, the default already in `cmd` stays.
  std::string session_limit;
  std::string idle_limit;
  auto* session_limit_option =
      app.add_option("--session-limit", session_limit,
                     "With --door: end the show like Ctrl-\\ after this long (minutes, or "
                     "seconds with an s: 90s; default 15)")
          ->type_name("TIME")
          ->needs(door_flag);
  auto* idle_limit_option =
      app.add_option("--idle-limit", idle_limit,
                     "With --door: end the show like Ctrl-\\ when no key comes for this long "
                     "(minutes, or seconds with an s; default 5)")
          ->type_name("TIME")
          ->needs(door_flag);
  const std::map<std::string, TerminalGraphics> graphics_names{
      {"auto", TerminalGraphics::kAuto},
      {"kitty", TerminalGraphics::kKitty},
      {"sixel", TerminalGraphics::kSixel},
      {"symbols", TerminalGraphics::kSymbols}};
  // Must be a key of the map above, as it is looked up after the parse even when the option was
  // not given.
  std::string graphics = "auto";
  // The check lets through only the four names of the map, so the later lookup cannot throw. Its
  // empty description keeps CLI11 from adding the list of names to the type name in the help.
  app.add_option("--terminal-graphics", graphics,
                 "Pictures in the terminal: auto (ask the terminal; the default), kitty, sixel or "
                 "symbols (character cells); not with --headless or --window")
      ->type_name("auto|kitty|sixel|symbols")
      ->check(CLI::IsMember({"auto", "kitty", "sixel", "symbols"}).description(""))
      ->excludes(headless_flag)
      ->excludes(window_flag);
  app.add_flag("--fullscreen", cmd.fullscreen,
               "Start the window full screen (Alt+Enter switches); not with --headless or "
               "--terminal")
      ->excludes(headless_flag)
      ->excludes(terminal_flag)
      ->excludes(door_flag);
  app.add_flag("--stats", cmd.stats,
               "At the end, print one line of frame counts and present times (and, in the "
               "terminal, bytes) on standard error; not with --headless")
      ->excludes(headless_flag);
  const std::map<std::string, Aspect> aspects{{"vga", Aspect::kVga}, {"square", Aspect::kSquare}};
  // The transformer replaces the name by its enum value before CLI11 stores it. Case is ignored
  // here, so VGA works, while the names of --terminal-graphics must match exactly.
  app.add_option("--aspect", cmd.aspect,
                 "Pixel shape in the window: vga (4:3 picture, as on a VGA monitor; the default) "
                 "or square; not with --headless or --terminal")
      ->type_name("vga|square")
      ->transform(CLI::CheckedTransformer(aspects, CLI::ignore_case).description(""))
      ->excludes(headless_flag)
      ->excludes(terminal_flag)
      ->excludes(door_flag);
  auto* keys =
      app.add_option("--keys", cmd.keys,
                     "The key script of --headless, which needs one (UTF-8, one entry a line)")
          ->type_name("FILE")
          ->check(kNonEmpty)
          ->needs(headless_flag);
  // `needs` works one way only, so the pair takes two calls: --keys asks for --headless above, and
  // here --headless asks for --keys. This one has to wait until the --keys option exists.
  headless_flag->needs(keys);
  // Kept as text so that ParseSeed, not CLI11's own number conversion, decides which spellings
  // count.
  std::string seed;
  auto* seed_option =
      app.add_option("--seed", seed, "Fix the random seed of the stars (0 to 4294967295)")
          ->type_name("N");
  app.add_option("--shots", cmd.shots_dir,
                 "With --headless: the directory for the key script's 'shot NAME' pictures")
      ->type_name("DIR")
      ->check(kNonEmpty)
      ->needs(headless_flag);
  app.add_option("--frames", cmd.frames_dir,
                 "With --headless: save every displayed frame as DIR/000001.png, ...")
      ->type_name("DIR")
      ->check(kNonEmpty)
      ->needs(headless_flag);
  app.add_option("--screen-out", cmd.screen_out,
                 "With --headless: after the run, write the final text screen to FILE as JSON")
      ->type_name("FILE")
      ->check(kNonEmpty)
      ->needs(headless_flag);

  // Not barred from --headless, so a scripted run can be recorded too; --record-keys below is for
  // live sessions only.
  auto* record = app.add_option("--record", cmd.record,
                                "Record the run as a video: FILE.avi (lossless ZMBV, 640 x 400) "
                                "or FILE.mp4 (H.264, 1280 x 960)")
                     ->type_name("FILE")
                     ->check(kNonEmpty)
                     ->excludes(door_flag);
  app.add_option("--record-keys", cmd.record_keys,
                 "Write the session as a key script (with its seed) that replays it with "
                 "--headless --keys FILE; not with --headless")
      ->type_name("FILE")
      ->check(kNonEmpty)
      ->excludes(headless_flag)
      ->excludes(door_flag);

  auto* form = app.add_option("--form", cmd.form_file,
                              "Play the form in FILE (TOML; see FORM FILES in the manual) "
                              "instead of the built-in one")
                   ->type_name("FILE")
                   ->check(kNonEmpty);
  auto* check_form =
      app.add_option("--check-form", cmd.check_form,
                     "Read the form in FILE and print its faults or a summary; exit 0 or 65")
          ->type_name("FILE")
          ->check(kNonEmpty)
          ->excludes(form);
  // Goes together with --form, whose form it then writes, but not with --check-form.
  auto* print_form = app.add_option("--print-form", cmd.print_form,
                                    "Write the form (the built-in one, or --form's) into the "
                                    "new folder DIR as DIR/form.toml and DIR/logo.png")
                         ->type_name("DIR")
                         ->check(kNonEmpty)
                         ->excludes(check_form);
  auto* submit = app.add_option("--submit", cmd.submit,
                                "Send the application to the board at URL (https://, or "
                                "http:// to this machine) instead of where the form says")
                     ->type_name("URL")
                     ->check(kNonEmpty)
                     ->excludes(check_form)
                     ->excludes(print_form);
  auto* send_outbox =
      app.add_flag("--send-outbox", cmd.send_outbox,
                   "Send the applications waiting in the outbox, one line each; exit 0, or 75 "
                   "when some still wait")
          ->excludes(check_form)
          ->excludes(print_form)
          ->excludes(submit)
          ->excludes(form);
  // These three run instead of a show, so each is barred from the six options listed here, 18
  // pairs in all. The loop comes last because it needs all of them declared.
  for (CLI::Option* only : {check_form, print_form, send_outbox}) {
    for (CLI::Option* show :
         {headless_flag, window_flag, terminal_flag, door_flag, record, seed_option})
      only->excludes(show);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    // --help or --version.
    std::ostringstream out;
    std::ostringstream err;
    ParsedCommandLine parsed;
    // The string streams catch what CLI11 would otherwise print itself, so the caller decides when
    // the text goes out.
    parsed.exit_code = app.exit(e, out, err);
    parsed.output = out.str();
    return parsed;
  } catch (const CLI::ParseError& e) {
    return UsageError(e.what());
  }

  // An option tests true when it was given. Without it `cmd.seed` stays empty, so the caller can
  // tell no seed from a seed of 0.
  if (*seed_option) {
    cmd.seed = ParseSeed(seed);
    if (!cmd.seed) {
      return UsageError("--seed '" + seed +
                        "': the seed is a whole number from 0 to 4294967295, in decimal digits");
    }
  }
  // The tuples hold pointers, so writing through `seconds` sets the field in `cmd`, and one loop
  // serves both limits.
  for (const auto& [option, text, seconds] :
       {std::tuple{session_limit_option, &session_limit, &cmd.session_limit_seconds},
        std::tuple{idle_limit_option, &idle_limit, &cmd.idle_limit_seconds}}) {
    if (!*option) continue;
    const std::optional<std::int64_t> limit = ParseLimit(*text);
    if (!limit) {
      return UsageError(option->get_name() + " '" + *text +
                        "': a whole number of minutes (15) or seconds (90s), from 1 second to "
                        "a day");
    }
    *seconds = *limit;
  }
  // Checked here so that a file name of an unknown kind is refused before any show starts. An
  // unused --record is skipped, since its empty name has no kind.
  if (*record && !capture::VideoKindOf(cmd.record)) {
    return UsageError(capture::UnknownVideoKindLine(cmd.record));
  }
  cmd.terminal_graphics = graphics_names.at(graphics);
  // The exclusions leave at most one of the four set; with none, the front end stays kAuto.
  if (headless) cmd.front_end = FrontEnd::kHeadless;
  if (window) cmd.front_end = FrontEnd::kWindow;
  if (terminal) cmd.front_end = FrontEnd::kTerminal;
  if (door) cmd.front_end = FrontEnd::kDoor;
  ParsedCommandLine parsed;
  parsed.options = cmd;
  return parsed;
}

}  // namespace moonform::cli
