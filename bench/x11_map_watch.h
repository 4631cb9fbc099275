// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>

namespace moonform::bench {

// Watches an X display for the first window that is mapped (shown), to time
// a program's first picture from outside. Kept apart from the benchmarks, as
// Xlib's macros clash with their names.
class MapWatch {
 public:
  explicit MapWatch(const std::string& display);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Waits up to `timeout_ms` for a top-level window to be mapped.
  bool WaitForMap(int timeout_ms);

 private:
  void* display_ = nullptr;
};

}  // namespace moonform::bench
