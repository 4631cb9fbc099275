// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <vector>

#include "form/form.h"
#include "keyboard/pc_keyboard.h"
#include "live/live_display.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "web/rgba_picture.h"
#include "web/show_reader.h"

namespace moonform::web {

// Takes the page's queued key-down and key-up events (the browser's own
// repeats already dropped), translates them into BIOS keystrokes and hands
// them to the PC keyboard, which makes the PC's key repeat from them. The
// keys the page typed itself (pasted text, the phone keyboard's text field,
// its key buttons) wait their turn behind the keyboard's buffer
// (`PcKeyboard::Queue`), and so does a key pressed while such keys still
// wait, so that the order holds (it doesn't repeat). Called at every frame
// boundary.
void PumpDomKeys(keyboard::PcKeyboard& keyboard, std::int64_t now);

// What the show says, told to the page: its live region speaks it, and its
// answer field shows the answer.
class PageNarration final : public ShowNarration {
 public:
  void Say(std::string_view text) override;
  void Answer(std::string_view text) override;
};

// The keyboard the show reads on the page: the PC keyboard's characters, and
// what the show reads keys for passed on to the page, which shows its hint and
// its on-screen keys by it. The characters read and the key uses also go to
// a `ShowReader`, which tells the page what the show shows.
class PageKeyboard final : public platform::Keyboard {
 public:
  // The form is the one the show plays; it must outlive the keyboard.
  PageKeyboard(keyboard::PcKeyboard& keys, const Form& form)
      : keys_(keys), reader_(narration_, form) {}
  bool KeyPressed() override { return keys_.KeyPressed(); }
  std::uint8_t ReadKey() override;
  void Expect(platform::KeyUse use) override;

 private:
  keyboard::PcKeyboard& keys_;
  PageNarration narration_;
  ShowReader reader_;
};

// The show's screen on the page's 320 x 200 canvas. Every frame boundary
// converts the visible frame through the palette (`FrameToRgba`), puts it on
// the canvas, and sleeps to the next deadline of the 70.086 Hz frame clock, which
// is when the browser paints it and runs its events; then it takes in the keys
// typed meanwhile. The canvas shows the
// newest picture at the browser's own refresh rate; the show keeps its clock.
// Its frame statistics count every frame in graphics and every picture put
// on the canvas.
class WebDisplay final : public live::LiveDisplay {
 public:
  // What the page types waits as far as one answer takes text.
  static constexpr std::size_t kMaxWaitingText = kAnswerLength;

  // The form is the one the show plays; it must outlive the display.
  WebDisplay(platform::Clock& clock, const Form& form)
      : LiveDisplay(clock, keyboard::PcKeyboard::kMaxWaiting, kMaxWaitingText),
        page_keyboard_(keyboard(), form),
        rgba_(kRgbaPictureBytes) {}

  // The keyboard to hand the show: the PC keyboard's keys, and what the
  // show reads them for told to the page.
  platform::Keyboard& page_keyboard() { return page_keyboard_; }

  void WaitFrame() override;

 protected:
  void OnEnterGraphics() override;
  void OnLeaveGraphics() override;

 private:
  PageKeyboard page_keyboard_;
  std::vector<std::uint8_t> rgba_;
  bool graphics_ = false;
};

}  // namespace moonform::web
