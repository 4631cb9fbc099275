// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

namespace moonform {

// How the starfield moves: the depth step per frame, the three turning flags
// and the fixed-point (15 fraction bits) sine and cosine of each turn.
struct MotionState {
  std::int16_t ZoomStep = 100;
  bool RotateX = false;
  bool RotateY = false;
  bool RotateZ = false;
  std::int16_t SinX = 640;
  std::int16_t CosX = 32754;
  std::int16_t SinY = 0;
  std::int16_t CosY = 32754;
  std::int16_t SinZ = 640;
  std::int16_t CosZ = 32754;
};

// The 1700-frame script that speeds the field up, slows it until it flies
// backward and switches the pitch and yaw on and off, over and over. It counts
// frames: one `ScriptStep` ends every starfield frame.
class Choreography {
 public:
  static constexpr std::int16_t kCycleLength = 1700;

  // The command the script holds for `tick`: one of ' ', '+', '-', 'x', 'y',
  // 'z', ',', '.'.
  static char CommandAt(std::int16_t tick);
  // Round(32766 * (1 - (sin / 32766)^2)), halves away from zero.
  static std::int16_t CosineFor(std::int16_t sin);

  // Advances the tick, resets the motion at the end of a cycle, carries out the
  // tick's command.
  void ScriptStep(MotionState& motion);

  std::int16_t ScriptTick = 1;
  char ScriptCommand = ' ';
};

}  // namespace moonform
