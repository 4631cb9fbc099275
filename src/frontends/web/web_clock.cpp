// SPDX-License-Identifier: GPL-2.0-or-later
#include "web/web_clock.h"

#include <emscripten.h>

#include <cmath>

#include "web/web_page.h"

namespace moonform::web {

std::int64_t WebClock::Now() {
  return static_cast<std::int64_t>(emscripten_get_now() * 1e6);
}

void WebClock::SleepUntil(std::int64_t deadline) {
  // A browser timer counts whole milliseconds and may fire a little early or
  // late: sleep the rounded-up rest until the deadline has come.
  do {
    const double left_ms = static_cast<double>(deadline - Now()) / 1e6;
    emscripten_sleep(left_ms > 0 ? static_cast<unsigned>(std::ceil(left_ms)) : 0);
  } while (Now() < deadline);
}

std::uint32_t WebClock::TimeOfDay() {
  return page::TimeOfDay();
}

}  // namespace moonform::web
