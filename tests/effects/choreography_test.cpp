// SPDX-License-Identifier: GPL-2.0-or-later
#include "effects/choreography.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace moonform {
namespace {

// Runs the script from the start of a run and records the motion state after
// the step that handled each tick.
struct Recorder {
  // Each test builds its own Recorder, so it begins with the stored start values. These differ
  // from what the reset leaves: SinX starts at 640 but is 0 after a reset, so the first cycle is a
  // special case.
  MotionState motion;
  Choreography script;

  // Steps until the step that handles `tick` (of the current cycle) has run.
  void RunThroughTick(int tick) {
    // The step runs before the check, so asking for the tick just handled plays a whole further
    // cycle. Tick 1700 is matched as 0, the value the reset leaves in ScriptTick.
    do {
      script.ScriptStep(motion);
    } while (script.ScriptTick != tick % Choreography::kCycleLength);
  }
};

TEST(ChoreographyTest, CosineTermsFromTheFormula) {
  // Besides values near zero, these are sines the script reaches: 580 for yaw, 640, -740 and -1380
  // for pitch. A sine of 20 in either direction is too small to change the result for 0.
  const std::map<int, int> cases = {{0, 32766},   {20, 32766},   {-20, 32766},  {580, 32756},
                                    {640, 32753}, {-740, 32749}, {-1380, 32708}};
  for (const auto& [sin, cos] : cases) {
    EXPECT_EQ(Choreography::CosineFor(static_cast<std::int16_t>(sin)), cos) << sin;
  }
}

TEST(ChoreographyTest, TheScriptTable) {
  const struct {
    std::int16_t tick;
    char command;
  } cases[] = {{1, ' '},    {40, ' '},   {41, '+'},   {99, '+'},   {100, ' '}, {140, 'x'},
               {180, ' '},  {181, '.'},  {249, '.'},  {250, ' '},  {300, 'x'}, {320, 'y'},
               {321, ','},  {349, ','},  {430, 'y'},  {501, '+'},  {599, '+'}, {1000, ' '},
               {1001, '-'}, {1249, '-'}, {1320, 'y'}, {1520, 'y'}, {1700, ' '}};
  for (const auto& c : cases) EXPECT_EQ(Choreography::CommandAt(c.tick), c.command) << c.tick;
  // The table above only samples ticks, so the total guards against stray turn commands: 181 to
  // 249 gives 69 and 321 to 349 gives 29, together 98.
  int turns = 0;
  for (std::int16_t t = 1; t <= 1700; ++t)
    turns += Choreography::CommandAt(t) == ',' || Choreography::CommandAt(t) == '.';
  EXPECT_EQ(turns, 98);
}

TEST(ChoreographyTest, ZoomStepThroughOneCycle) {
  Recorder r;
  // Each zoom tick moves the step by 5. Ticks 41 to 99 give 100 + 59 * 5 = 395, 501 to 599 add
  // 495, and 1001 to 1249 take off 1245, passing through zero without stopping.
  const struct {
    int tick;
    int zoom;
  } cases[] = {{40, 100}, {41, 105}, {99, 395},  {500, 395},   {599, 890},  {1000, 890},
               {1177, 5}, {1178, 0}, {1179, -5}, {1249, -355}, {1699, -355}};
  // The ticks must ascend, because the recorder only runs forward and an earlier tick would be
  // reached in the next cycle, after a reset.
  for (const auto& c : cases) {
    r.RunThroughTick(c.tick);
    EXPECT_EQ(r.motion.ZoomStep, c.zoom) << "tick " << c.tick;
  }
  r.script.ScriptStep(r.motion);  // tick 1700: the reset
  EXPECT_EQ(r.script.ScriptTick, 0);
  EXPECT_EQ(r.motion.ZoomStep, 100);
}

TEST(ChoreographyTest, ZoomStepStaysInItsRangeOverManyCycles) {
  Recorder r;
  int low = 100, high = 100;
  // One cycle ends 455 below its start, so without the reset to 100 the range would drift further
  // down each time.
  for (int frame = 0; frame < 5 * 1700; ++frame) {
    r.script.ScriptStep(r.motion);
    low = std::min<int>(low, r.motion.ZoomStep);
    high = std::max<int>(high, r.motion.ZoomStep);
  }
  EXPECT_EQ(low, -355);
  EXPECT_EQ(high, 890);
}

TEST(ChoreographyTest, FirstCycleTurnsFromTheStartValues) {
  Recorder r;
  r.RunThroughTick(140);
  EXPECT_TRUE(r.motion.RotateX);
  EXPECT_EQ(r.motion.SinX, 640);
  EXPECT_EQ(r.motion.CosX, 32754);  // the stored start value, until the first turn step
  r.RunThroughTick(181);
  EXPECT_EQ(r.motion.SinX, 620);
  EXPECT_EQ(r.motion.CosY, 32766) << "all three cosines are recomputed, also with yaw off";
  EXPECT_EQ(r.motion.CosZ, 32753) << "SinZ keeps 640 in the first cycle";
  r.RunThroughTick(249);
  // 69 turn steps of -20 from 640.
  EXPECT_EQ(r.motion.SinX, -740);
  EXPECT_EQ(r.motion.CosX, 32749);
  r.RunThroughTick(300);
  EXPECT_FALSE(r.motion.RotateX);
  r.RunThroughTick(349);
  EXPECT_TRUE(r.motion.RotateY);
  EXPECT_EQ(r.motion.SinY, 580);
  EXPECT_EQ(r.motion.CosY, 32756);
  EXPECT_EQ(r.motion.SinX, -740) << "a turn step only moves the sines of turning axes";
  r.RunThroughTick(430);
  EXPECT_FALSE(r.motion.RotateY);
  r.RunThroughTick(1320);
  EXPECT_TRUE(r.motion.RotateY);
  // Switching yaw on moves nothing by itself; the sine is still the one reached at tick 349.
  EXPECT_EQ(r.motion.SinY, 580);
  r.RunThroughTick(1520);
  EXPECT_FALSE(r.motion.RotateY);
  EXPECT_FALSE(r.motion.RotateZ) << "the script never rolls";
}

TEST(ChoreographyTest, TheResetLeavesTheCosinesAlone) {
  Recorder r;
  r.RunThroughTick(1699);
  const MotionState before = r.motion;
  r.script.ScriptStep(r.motion);  // handles 1700
  EXPECT_EQ(r.script.ScriptTick, 0);
  EXPECT_EQ(r.script.ScriptCommand, ' ');
  EXPECT_FALSE(r.motion.RotateX || r.motion.RotateY || r.motion.RotateZ);
  EXPECT_EQ(r.motion.SinX, 0);
  EXPECT_EQ(r.motion.SinY, 0);
  EXPECT_EQ(r.motion.SinZ, 0);
  EXPECT_EQ(r.motion.ZoomStep, 100);
  // The sines are now 0 but CosX still belongs to -740; the pair matches again only at the next
  // turn step.
  EXPECT_EQ(r.motion.CosX, before.CosX);
  EXPECT_EQ(r.motion.CosY, before.CosY);
  EXPECT_EQ(r.motion.CosZ, before.CosZ);
  EXPECT_EQ(r.motion.CosX, 32749);
  r.script.ScriptStep(r.motion);
  EXPECT_EQ(r.script.ScriptTick, 1) << "the next step handles tick 1";
}

TEST(ChoreographyTest, LaterCyclesPitchFromZero) {
  Recorder r;
  r.RunThroughTick(1700);  // first reset
  r.RunThroughTick(140);
  EXPECT_TRUE(r.motion.RotateX);
  EXPECT_EQ(r.motion.SinX, 0);
  EXPECT_EQ(r.motion.CosX, 32749) << "kept from the first cycle's last turn step";
  r.RunThroughTick(181);
  EXPECT_EQ(r.motion.SinX, -20);
  EXPECT_EQ(r.motion.CosY, 32766) << "from 32756";
  EXPECT_EQ(r.motion.CosZ, 32766) << "SinZ is 0 after the first reset";
  r.RunThroughTick(249);
  // The same 69 steps as in the first cycle, but from 0 instead of 640.
  EXPECT_EQ(r.motion.SinX, -1380);
  EXPECT_EQ(r.motion.CosX, 32708);
  r.RunThroughTick(1700);
  r.RunThroughTick(140);
  EXPECT_EQ(r.motion.CosX, 32708) << "every later cycle keeps 32708";
}

}  // namespace
}  // namespace moonform
