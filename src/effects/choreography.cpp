// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/choreography.h"

#include <cmath>

namespace moonform {
namespace {

// The script, as ranges of ticks (both ends included) and their command.
// Every tick outside these ranges is blank.
struct ScriptEntry {
  std::int16_t first;
  std::int16_t last;
  char command;
};

constexpr ScriptEntry kScript[] = {
    {41, 99, '+'},      // speed up
    {140, 140, 'x'},    // pitch on
    {181, 249, '.'},    // pitch sine down
    {300, 300, 'x'},    // pitch off
    {320, 320, 'y'},    // yaw on
    {321, 349, ','},    // yaw sine up
    {430, 430, 'y'},    // yaw off
    {501, 599, '+'},    // speed up again
    {1001, 1249, '-'},  // slow down until flying backward
    {1320, 1320, 'y'},  // yaw on
    {1520, 1520, 'y'},  // yaw off
};

}  // namespace

char Choreography::CommandAt(std::int16_t tick) {
  for (const ScriptEntry& e : kScript) {
    if (tick >= e.first && tick <= e.last) return e.command;
  }
  return ' ';
}

std::int16_t Choreography::CosineFor(std::int16_t sin) {
  const double s = sin / 32766.0;
  return static_cast<std::int16_t>(std::round(32766.0 * (1.0 - s * s)));
}

void Choreography::ScriptStep(MotionState& m) {
  ++ScriptTick;
  ScriptCommand = CommandAt(ScriptTick);
  if (ScriptTick == kCycleLength) {
    ScriptTick = 0;
    m.RotateX = m.RotateY = m.RotateZ = false;
    m.SinX = m.SinY = m.SinZ = 0;
    m.ZoomStep = 100;
    ScriptCommand = ' ';
  }
  const std::int16_t turn = ScriptCommand == ',' ? 20 : ScriptCommand == '.' ? -20 : 0;
  switch (ScriptCommand) {
    case '+':
      m.ZoomStep = static_cast<std::int16_t>(m.ZoomStep + 5);
      break;
    case '-':
      m.ZoomStep = static_cast<std::int16_t>(m.ZoomStep - 5);
      break;
    case 'x':
      m.RotateX = !m.RotateX;
      break;
    case 'y':
      m.RotateY = !m.RotateY;
      break;
    case 'z':
      m.RotateZ = !m.RotateZ;
      break;
    case ',':
    case '.':
      if (m.RotateX) m.SinX = static_cast<std::int16_t>(m.SinX + turn);
      if (m.RotateY) m.SinY = static_cast<std::int16_t>(m.SinY + turn);
      if (m.RotateZ) m.SinZ = static_cast<std::int16_t>(m.SinZ + turn);
      m.CosX = CosineFor(m.SinX);
      m.CosY = CosineFor(m.SinY);
      m.CosZ = CosineFor(m.SinZ);
      break;
    default:
      break;
  }
}

}  // namespace moonform
