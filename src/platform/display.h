// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/dac.h"
#include "platform/show_observer.h"
#include "platform/subscribers.h"

namespace moonform::platform {

// One palette entry as the VGA's DAC holds it: each component has 6 bits, 0..63.
struct Rgb6 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
// A VGA monitor shows the screen 4:3, each pixel 1.2 times as tall as wide.
inline constexpr int kMonitorShapeWidth = 4;
inline constexpr int kMonitorShapeHeight = 3;
// The graphics window is 64 KiB; only the first 64,000 bytes are shown.
inline constexpr std::size_t kFrameBufferBytes = 65536;
inline constexpr std::size_t kVisibleBytes = std::size_t{kScreenWidth} * kScreenHeight;
// Mode 13h refreshes at 25.175 MHz over 800 x 449 dots a frame: exactly
// 125875 / 1796 frames a second, 70.086. The fraction is the one fact; the
// rate and the period (14,268,123 ns) are made from it.
inline constexpr int kFrameRateNumerator = 125875;
inline constexpr int kFrameRateDenominator = 1796;
inline constexpr double kFrameRateHz =
    static_cast<double>(kFrameRateNumerator) / kFrameRateDenominator;
inline constexpr std::int64_t kFramePeriodNs =
    std::int64_t{1'000'000'000} * kFrameRateDenominator / kFrameRateNumerator;

using FrameBuffer = std::array<std::uint8_t, kFrameBufferBytes>;
using Palette = std::array<Rgb6, 256>;

// The palette the video BIOS loads when it switches to mode 13h: the sixteen
// text colours, a sixteen-step gray ramp, nine 24-hue colour wheels and eight
// blacks.
const Palette& DefaultVgaPalette();

// The colours the palette shows on today's screens, entry by entry.
inline std::array<pc::Rgb8, 256> PaletteColours(const Palette& palette) {
  std::array<pc::Rgb8, 256> colours;
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = pc::DacColour(palette[i].r, palette[i].g, palette[i].b);
  }
  return colours;
}
// The same as opaque 32-bit pixels 0xAARRGGBB.
inline std::array<std::uint32_t, 256> PaletteArgb(const Palette& palette) {
  std::array<std::uint32_t, 256> argb;
  const std::array<pc::Rgb8, 256> colours = PaletteColours(palette);
  for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = colours[i].Argb();
  return argb;
}

class Display;

// Told at every frame boundary, at the start of the frame wait, with the
// frame as it shows then: where a recording takes its frames.
class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  virtual void OnFrameBoundary(const Display& display) = 0;
};

// The VGA adapter as the engine sees it: a 65,536-byte frame buffer and a
// 256-entry palette that the engine reads and writes directly, plus a frame
// clock. The memory belongs to the display and lives as long as it does.
//
// Front-ends derive from it. They present `frame()` through `palette()` at each
// frame boundary (their `FrameStep`); between boundaries nothing the engine
// writes needs to be visible. Every `WaitFrame` first tells the frame
// observers, then runs the front-end's step. The display also carries the
// show's channel (`channel()`): what the show shows besides its pixels.
class Display {
 public:
  virtual ~Display() = default;

  FrameBuffer& frame() { return frame_; }
  const FrameBuffer& frame() const { return frame_; }
  Palette& palette() { return palette_; }
  const Palette& palette() const { return palette_; }

  // The mode switch: clears the whole window to 0, loads the default palette
  // and then tells the front-end that graphics are on. Called once per run.
  void SetMode13h() {
    frame_.fill(0);
    palette_ = DefaultVgaPalette();
    OnEnterGraphics();
  }

  // Leaves graphics: the front-end stops showing the frame buffer (a window
  // closes, a terminal leaves its alternate screen). Called once, at the end.
  void LeaveGraphics() { OnLeaveGraphics(); }

  // The frame boundary. Called by the engine's retrace wait; returns at the
  // start of the next frame of the 70.086 Hz clock. The frame observers are
  // told first (where a recording takes its frames), then the front-end
  // presents the newest frame, pumps its input and sleeps (`FrameStep`), and
  // may throw `ShowHalted` to end the run (a closed window, an exhausted key
  // script).
  void WaitFrame() {
    frame_observers_.Tell([this](FrameObserver& o) { o.OnFrameBoundary(*this); });
    FrameStep();
  }

  // What the show shows besides its pixels: its texts, what it reads keys
  // for. The engine tells it; front-ends subscribe or read it.
  ShowChannel& channel() { return channel_; }
  const ShowChannel& channel() const { return channel_; }

  using FrameSubscription = Subscribers<FrameObserver>::Subscription;
  // `observer` is told of every frame boundary from now on, until the
  // subscription goes.
  FrameSubscription SubscribeFrames(FrameObserver& observer) {
    return frame_observers_.Subscribe(observer);
  }

 protected:
  virtual void OnEnterGraphics() {}
  virtual void OnLeaveGraphics() {}
  // The front-end's part of every frame boundary, after the frame observers.
  virtual void FrameStep() = 0;

 private:
  FrameBuffer frame_{};
  Palette palette_{};
  Subscribers<FrameObserver> frame_observers_;
  ShowChannel channel_;
};

}  // namespace moonform::platform
