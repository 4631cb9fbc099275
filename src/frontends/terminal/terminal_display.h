#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "keyboard/pc_keyboard.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "terminal/cell_grid.h"
#include "terminal/key_decoder.h"
#include "terminal/picture.h"
#include "terminal/terminal_session.h"

namespace moonform::frontends {

// The show's screen in a terminal: the 320 x 200 picture in 24-bit colour,
// fitted at 4:3 into the terminal's cells and following its resizes.
//
// The show keeps its 70.086 Hz: every frame boundary sleeps to the next
// deadline of the frame clock. A picture goes out at most every other frame
// boundary (about 35 a second), since a terminal can't take more and the eye
// sees no difference; each picture carries only the cells that changed since
// the last one.
//
// The display also owns the keyboard side of the terminal: its frame boundary
// reads what the terminal sent, decodes it and hands the keys to the PC
// keyboard. Keys that don't fit wait in the decoder, as they would in the
// terminal's own input buffer, so a pasted answer isn't cut short.
class TerminalDisplay : public platform::Display {
 public:
  // Pictures go out no closer together than this, or every second frame.
  static constexpr std::int64_t kPresentIntervalNs = 1'000'000'000 / 35;

  TerminalDisplay(TerminalSession& session, platform::Clock& clock,
                  std::unique_ptr<PictureRenderer> renderer);

  // Reads input, sends a picture when one is due, then sleeps to the next
  // frame deadline.
  void WaitFrame() override;

  // The keys typed in the terminal, for the show to read.
  PcKeyboard& keyboard() { return keyboard_; }

  // Called at the start of every frame wait, with the frame as it shows:
  // where a recording takes its frames.
  void set_frame_hook(std::function<void()> hook) { frame_hook_ = std::move(hook); }

 protected:
  // Enters raw mode, the alternate screen and the hidden cursor; throws
  // `ShowHalted` when the terminal refuses.
  void OnEnterGraphics() override;
  // Gives the terminal back before anything else is printed.
  void OnLeaveGraphics() override;

 private:
  void PumpInput();
  void Present();
  void Relayout();

  TerminalSession& session_;
  platform::Clock& clock_;
  platform::FramePacer pacer_;
  std::unique_ptr<PictureRenderer> renderer_;
  KeyDecoder decoder_;
  PcKeyboard keyboard_;
  std::function<void()> frame_hook_;

  TerminalSize size_;
  PictureRect rect_;
  CellGrid next_;   // the picture being made
  CellGrid shown_;  // what the terminal shows; empty when unknown
  std::string out_;
  std::int64_t last_present_ = 0;
  int frames_since_present_ = 0;
};

}  // namespace moonform::frontends
