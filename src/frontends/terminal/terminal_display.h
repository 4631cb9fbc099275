// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "live/live_display.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "terminal/cell_grid.h"
#include "terminal/key_decoder.h"
#include "terminal/picture.h"
#include "terminal/pixel_picture.h"
#include "terminal/terminal_caps.h"
#include "terminal/terminal_session.h"

namespace moonform::terminal {

// The largest pixel picture (sixel) the terminal is sent, whatever its pane
// and its answers say: five times the screen's width at 4:3, beyond which a
// picture of 320 x 200 pixels gains nothing (about 5.8 MB of RGB at most
// while one is made).
inline constexpr int kMaxPixelPictureWidth = 1600;
inline constexpr int kMaxPixelPictureHeight = 1200;

// The show's screen in a terminal: the 320 x 200 picture drawn by a
// `PictureRenderer` in character cells, or as pixels in the kitty graphics
// protocol or sixel where the terminal has them (`UseGraphics`), fitted at
// 4:3 into the terminal and following its resizes, in the colours the
// terminal has. A pixel picture leaves the bottom row free, so a terminal
// that scrolls after a sixel image doesn't; it is sent whole, only when the
// screen changed, and no sooner after the one before than three times what
// making that one took.
//
// The show keeps its 70.086 Hz whatever the terminal does: every frame
// boundary ends at the next deadline of the frame clock, and output never
// waits beyond it. A picture is due at most every other frame boundary (about
// 35 a second); each carries only the cells that changed since the picture
// before. Its bytes go out as fast as the terminal takes them: until the
// frame's deadline the frame boundary waits for the terminal to take more
// and writes on, and only what still doesn't fit by then goes at the next
// frame boundaries; while some are still waiting, no new picture is made (it is
// counted late), and the next one is made against what the terminal will show
// once those bytes are out, so newer pictures replace the ones a slow terminal
// had no time for.
//
// The display also owns the keyboard side of the terminal: its frame boundary
// reads what the terminal sent, decodes it and hands the keys to the PC
// keyboard, where up to `KeyDecoder::kMaxWaitingKeys` wait behind its buffer. Ctrl-\ ends the run
// (`ShowHalted` with `kExitClosed`, like closing the window), and a terminal
// that has gone away ends it like a hang-up (128 + SIGHUP).
//
// What to press stands beside the picture (`TerminalHint`): on the row below
// it when the pane has a row to spare (a picture in character cells gives
// one up while it stays readable; a pixel picture always leaves one), else
// in the terminal's title, which the session saves on entering graphics and
// gives back on leaving. A pane that shrinks below the least size the show
// reads at (56 x 21) shows a note saying so instead of the picture; the show
// goes on, and the picture comes back when the pane grows again.
class TerminalDisplay : public live::LiveDisplay {
 public:
  // Pictures are due no closer together than this, or every second frame.
  static constexpr std::int64_t kPresentIntervalNs = 1'000'000'000 / 35;
  // At most this much input is read at one frame boundary.
  static constexpr std::size_t kMaxReadPerPump = 64 * 1024;

  TerminalDisplay(TerminalSession& session, platform::Clock& clock,
                  std::unique_ptr<PictureRenderer> renderer,
                  ColourDepth depth = ColourDepth::kTrue);

  // How pictures are drawn; asked of the terminal when graphics start
  // (`ChooseGraphics`). Before `SetMode13h`. Symbols unless called.
  void UseGraphics(Graphics wanted) { wanted_ = wanted; }
  // What was chosen (after `SetMode13h`).
  Graphics graphics() const { return graphics_; }
  // Ends the run as Ctrl-\ does once `session_ns` have passed since this
  // call, or `idle_ns` since the last input the terminal sent (a door's
  // caller who walked away); 0 for no limit.
  void SetLimits(std::int64_t session_ns, std::int64_t idle_ns);

 protected:
  // Enters graphics; throws `ShowHalted` when the terminal refuses.
  void OnEnterGraphics() override;
  // Gives the terminal back before anything else is printed.
  void OnLeaveGraphics() override;

 private:
  // Writes the picture's waiting bytes as the terminal takes them until the
  // frame's deadline, then sleeps to it.
  void Pace() override;
  bool CountsFrame() const override { return true; }
  // Writes what waits, and makes a picture when one is due.
  void ShowFrame() override;
  void PumpInput() override;
  void Present();
  void Flush();
  void Relayout();
  void PresentPixels();
  // Appends the bytes that show the hint for what the show reads keys for
  // now, when it isn't showing already.
  void AppendHint(std::string& out);
  // Appends the note that stands in for the picture in a pane too small for
  // it.
  void AppendTooSmallNote(std::string& out) const;

  TerminalSession& session_;
  std::unique_ptr<PictureRenderer> renderer_;
  ColourDepth depth_;
  KeyDecoder decoder_;

  Graphics wanted_ = Graphics::kSymbols;
  Graphics graphics_ = Graphics::kSymbols;
  std::unique_ptr<PixelEncoder> pixels_;
  GraphicsReplies replies_;
  PixelPlace place_;
  platform::FrameBuffer pixel_frame_{};  // what the last pixel picture showed
  platform::Palette pixel_palette_{};
  bool pixel_shown_ = false;
  std::int64_t pixel_interval_ns_ = kPresentIntervalNs;

  TerminalSize size_;
  PictureRect rect_;
  CellGrid next_;   // the picture being made
  CellGrid shown_;  // what the terminal shows once `out_` is out; empty when unknown
  std::string out_;
  std::size_t out_done_ = 0;  // bytes of `out_` already written
  std::int64_t out_started_ = 0;
  std::int64_t last_present_ = 0;
  int frames_since_present_ = 0;
  // The row (0-based) the hint goes on, or -1 for the terminal's title, and
  // what it shows there ("" when unknown).
  int hint_row_ = -1;
  std::string hint_shown_;
  // The pane is below the least size the show reads at, and whether its
  // note is showing.
  bool too_small_ = false;
  bool note_shown_ = false;
  // The limits (`SetLimits`), when they started and the last input's time.
  std::int64_t session_limit_ns_ = 0;
  std::int64_t idle_limit_ns_ = 0;
  std::int64_t limits_from_ = 0;
  std::int64_t last_input_ = 0;
};

// The terminal's hint for `use`: what to press (`keyboard::KeyHint`) and,
// always, the way out, Ctrl-\.
std::string TerminalHint(platform::KeyUse use);

}  // namespace moonform::terminal
