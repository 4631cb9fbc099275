#pragma once

#include <cstdint>
#include <vector>

#include "common/key_repeat.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "web/rgba_picture.h"
#include "web/typed_keys.h"

namespace moonform::frontends {

// The keyboard of the page: the page queues its key-down and key-up events
// (dropping the browser's own repeats) and the keys it types itself (pasted
// text, the phone keyboard's text, its key buttons); `Pump` takes them off the
// queue, translates them into BIOS keystrokes and makes the PC's key repeat
// from the key events. Typed keys wait outside the type-ahead buffer until it
// has room; a key pressed while some still wait joins them, so that the order
// holds, and doesn't repeat. It is pumped at every test for a key and at every
// frame boundary. `Expect` passes what the show reads keys for on to the page.
class WebKeyboard final : public platform::Keyboard {
 public:
  explicit WebKeyboard(platform::Clock& clock) : clock_(clock), repeat_(buffer_) {}

  // Takes every queued key event and pushes the keys due by now.
  void Pump();

  bool KeyPressed() override;
  std::uint8_t ReadKey() override { return buffer_.ReadKey(); }
  void Expect(platform::KeyUse use) override;

 private:
  platform::Clock& clock_;
  platform::TypeAheadBuffer buffer_;
  KeyRepeat repeat_;
  TypedKeys typed_;
};

// The show's screen on the page's 320 x 200 canvas. Every frame boundary
// converts the visible frame through the palette (`FrameToRgba`), puts it on
// the canvas, and sleeps to the next deadline of the 70.086 Hz frame clock, which
// is when the browser paints it and runs its events. The canvas shows the
// newest picture at the browser's own refresh rate; the show keeps its clock.
class WebDisplay final : public platform::Display {
 public:
  WebDisplay(platform::Clock& clock, WebKeyboard& keyboard)
      : pacer_(clock, platform::kFramePeriodNs), keyboard_(keyboard), rgba_(kRgbaPictureBytes) {}

  void WaitFrame() override;

 protected:
  void OnEnterGraphics() override;
  void OnLeaveGraphics() override;

 private:
  platform::FramePacer pacer_;
  WebKeyboard& keyboard_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace moonform::frontends
