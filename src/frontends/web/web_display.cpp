// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_display.h"

#include <string>

#include "web/dom_keys.h"
#include "web/rgba_picture.h"
#include "web/web_page.h"

namespace moonform::web {

void PumpDomKeys(keyboard::PcKeyboard& keyboard, std::int64_t now) {
  char key[page::kKeyTextSize];
  char code[page::kKeyTextSize];
  int flags;
  while ((flags = page::NextKey(key, code)) >= 0) {
    if (flags & page::kKeysLost) {
      keyboard.ReleaseAll();
      continue;
    }
    if (flags & page::kKeyTyped) {
      // Typed with no key held: no repeat, and the key held before stops
      // repeating, as when another key goes down.
      keyboard.ReleaseAll();
      DomKeyDown typed_key;
      typed_key.key = key;
      keyboard.Queue(TranslateDomKeyDown(typed_key));
      continue;
    }
    const int id = DomKeyId(code, key);
    if (!(flags & page::kKeyDown)) {
      keyboard.Release(id);
      continue;
    }
    DomKeyDown down;
    down.key = key;
    down.code = code;
    down.ctrl = (flags & page::kKeyCtrl) != 0;
    down.alt = (flags & page::kKeyAlt) != 0;
    down.alt_graph = (flags & page::kKeyAltGraph) != 0;
    down.meta = (flags & page::kKeyMeta) != 0;
    if (keyboard.waiting() > 0) {
      keyboard.ReleaseAll();
      keyboard.Queue(TranslateDomKeyDown(down));
      continue;
    }
    // Every key-down takes the repeat over, as on a PC, even one that types
    // nothing (Shift).
    keyboard.Press(id, TranslateDomKeyDown(down), now);
  }
}

void PageNarration::KeyUse(platform::KeyUse use) {
  page::SetKeyUse(static_cast<int>(use));
}

void PageNarration::Say(std::string_view text) {
  // A `string_view` need not end in a 0, which the page call needs, hence the copy.
  page::Say(std::string(text).c_str());
}

void PageNarration::Answer(std::string_view text) {
  page::SetAnswer(std::string(text).c_str());
}

void WebDisplay::ShowFrame() {
  const std::int64_t start = clock().Now();
  FrameToRgba(frame(), palette(), rgba_.data());
  page::PutPicture(rgba_.data());
  if (graphics_) counts().Presented(clock().Now() - start);
}

void WebDisplay::PumpInput() {
  PumpDomKeys(keyboard(), clock().Now());
}

void WebDisplay::OnEnterGraphics() {
  graphics_ = true;
  page::ShowPicture();
}

void WebDisplay::OnLeaveGraphics() {
  graphics_ = false;
  page::ShowText();
}

}  // namespace moonform::web
