#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace moonform::frontends {

// Which front-end runs the show.
enum class FrontEnd { kAuto, kHeadless, kWindow, kTerminal };

enum class Aspect { kVga, kSquare };

// Everything the command line can say, for every front-end.
struct CommandLine {
  FrontEnd front_end = FrontEnd::kAuto;
  std::optional<std::uint32_t> seed;

  // Headless.
  std::string keys;        // the key script (required)
  std::string shots_dir;   // where `shot NAME` entries go
  std::string frames_dir;  // every displayed frame, numbered
  std::string screen_out;  // the final text screen as JSON

  // Terminal: how pictures are drawn: auto, kitty, sixel or symbols.
  std::string terminal_graphics = "auto";

  // Window and terminal: counts of frames, pictures and bytes at exit.
  bool stats = false;

  // Window.
  bool fullscreen = false;
  Aspect aspect = Aspect::kVga;
};

}  // namespace moonform::frontends
