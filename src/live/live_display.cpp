// SPDX-License-Identifier: GPL-2.0-or-later
#include "live/live_display.h"

namespace moonform::live {

LiveDisplay::LiveDisplay(platform::Clock& clock)
    : clock_(clock), pacer_(clock, platform::kFramePeriodNs) {}

}  // namespace moonform::live
