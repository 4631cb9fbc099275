// SPDX-License-Identifier: GPL-2.0-or-later
#include "x11_map_watch.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

namespace moonform::bench {

MapWatch::MapWatch(const std::string& display) {
  ::Display* x = XOpenDisplay(display.c_str());
  if (!x) return;
  XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
  // Waits until the server has handled the event selection; otherwise a program started right
  // after the constructor could map its window before anyone listens.
  XSync(x, False);
  display_ = x;
}

MapWatch::~MapWatch() {
  if (display_) XCloseDisplay(static_cast<::Display*>(display_));
}

bool MapWatch::WaitForMap(int timeout_ms) {
  auto* x = static_cast<::Display*>(display_);
  if (!x) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    // Empties Xlib's own queue before polling, as events already read from the socket would not
    // wake poll. Other event types are dropped here.
    while (XPending(x) > 0) {
      XEvent event;
      XNextEvent(x, &event);
      if (event.type == MapNotify) return true;
    }
    pollfd p{ConnectionNumber(x), POLLIN, 0};
    ::poll(&p, 1, 5);
  }
  return false;
}

}  // namespace moonform::bench
