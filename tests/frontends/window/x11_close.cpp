// SPDX-License-Identifier: GPL-2.0-or-later
#include "frontends/window/x11_close.h"

#include <X11/Xlib.h>

namespace moonform::testing {

// True means only that the event was sent, not that the window has closed; an unopened display
// gives false.
bool AskWindowToClose(const std::string& display, const std::string& id) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(std::stoul(id));
  event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With no event mask, the X server delivers the event to the client that created the window.
  const bool sent = XSendEvent(x, event.xclient.window, False, NoEventMask, &event) != 0;
  // Closing also flushes Xlib's output buffer, where the event may still be waiting.
  XCloseDisplay(x);
  return sent;
}

}  // namespace moonform::testing
