#include "web/web_display.h"

#include "web/dom_keys.h"
#include "web/rgba_picture.h"
#include "web/web_page.h"

namespace moonform::frontends {

void WebKeyboard::Pump() {
  char key[page::kKeyTextSize];
  char code[page::kKeyTextSize];
  int flags;
  while ((flags = page::NextKey(key, code)) >= 0) {
    if (flags & page::kKeysLost) {
      repeat_.ReleaseAll();
      continue;
    }
    if (flags & page::kKeyTyped) {
      // Typed with no key held: no repeat, and the key held before stops
      // repeating, as when another key goes down.
      repeat_.ReleaseAll();
      DomKeyDown typed;
      typed.key = key;
      typed_.Add(TranslateDomKeyDown(typed));
      continue;
    }
    const int id = DomKeyId(code, key);
    if (!(flags & page::kKeyDown)) {
      repeat_.Release(id);
      continue;
    }
    DomKeyDown down;
    down.key = key;
    down.code = code;
    down.ctrl = (flags & page::kKeyCtrl) != 0;
    down.alt = (flags & page::kKeyAlt) != 0;
    down.alt_graph = (flags & page::kKeyAltGraph) != 0;
    down.meta = (flags & page::kKeyMeta) != 0;
    if (!typed_.empty()) {
      repeat_.ReleaseAll();
      typed_.Add(TranslateDomKeyDown(down));
      continue;
    }
    // Every key-down takes the repeat over, as on a PC, even one that types
    // nothing (Shift).
    repeat_.Press(id, TranslateDomKeyDown(down), clock_.Now());
  }
  typed_.TopUp(buffer_);
  repeat_.Tick(clock_.Now());
}

bool WebKeyboard::KeyPressed() {
  Pump();
  return buffer_.KeyPressed();
}

void WebKeyboard::Expect(platform::KeyUse use) {
  page::SetKeyUse(static_cast<int>(use));
}

void WebDisplay::WaitFrame() {
  FrameToRgba(frame(), palette(), rgba_.data());
  page::PutPicture(rgba_.data());
  pacer_.WaitNextFrame();
  keyboard_.Pump();
}

void WebDisplay::OnEnterGraphics() {
  page::ShowPicture();
}

void WebDisplay::OnLeaveGraphics() {
  page::ShowText();
}

}  // namespace moonform::frontends
