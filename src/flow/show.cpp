// SPDX-License-Identifier: GPL-2.0-or-later
#include "flow/show.h"

#include "finale/closing_screen.h"
#include "form/layout.h"
#include "pc/dac.h"
#include "pc/keys.h"

namespace moonform {

std::uint32_t SeedOf(const std::optional<std::uint32_t>& seed, platform::Clock& clock) {
  return seed ? *seed : clock.TimeOfDay();
}

Show::Show(const Platform& p, ShowOptions options)
    : keyboard_(p.keyboard),
      console_(p.console),
      clock_(p.clock),
      form_(options.form),
      vga_(p.display),
      starfield_(vga_, random_),
      logo_(vga_, starfield_, form_.logo),
      font_(vga_, form_.glyphs),
      menu_(vga_, font_, form_),
      prompter_(vga_, font_, pen_),
      entry_(vga_, font_, starfield_, keyboard_, pen_, answers_),
      app_file_(p.files, answers_, form_),
      questionnaires_(prompter_, entry_, app_file_, form_),
      options_(options) {}

int Show::Run() {
  StartUp();
  MenuLoop();
  ExitSequence();
  ClosingScreen(vga_, console_, AppWritten, AppName, form_);
  return 0;
}

void Show::StartUp() {
  // The console services are the front-end's and already running; Ctrl-C and
  // Ctrl-Break reach the show as the character 3 in every front-end.
  random_.Seed(SeedOf(options_.seed, clock_));
  for (int n = 1; n <= Starfield::kStarCount; ++n) starfield_.SpawnStar(n);

  starfield_.motion.RotateX = false;
  starfield_.motion.RotateY = false;
  starfield_.motion.RotateZ = false;
  starfield_.motion.ZoomStep = 100;
  starfield_.motion.SinY = 0;
  starfield_.script.ScriptCommand = ' ';
  starfield_.script.ScriptTick = 1;

  vga_.SetMode13h();
  for (int i = pc::kGrayRampFirst; i <= 255; ++i) {
    const std::uint8_t level = pc::GrayRampLevel(i);
    vga_.SetRGB(static_cast<std::uint8_t>(i), level, level, level);
  }

  // The logo at rest; it stays there, in front of the stars, until the exit.
  logo_.LogoX = 95;
  logo_.LogoY = 10;
  logo_.DrawLogo();

  MenuChoice = 1;
  menu_.DrawMenu(MenuChoice);
}

void Show::MenuLoop() {
  MenuDone = false;
  vga_.display().channel().TellKeyUse(platform::KeyUse::kMenu);
  do {
    MenuPass();
  } while (!MenuDone);
}

void Show::MenuPass() {
  // The key of this pass. The arrows are extended keys, read as 0 and then
  // their scan code, so the scan codes move the selection; a typed H or P,
  // which share those codes, moves it too.
  std::uint8_t LastKey = kNoKey;
  if (keyboard_.KeyPressed()) LastKey = keyboard_.ReadKey();
  if (LastKey == pc::scan::kUp && MenuChoice >= 2) --MenuChoice;
  if (LastKey == pc::scan::kDown && MenuChoice < form_.MenuLines()) ++MenuChoice;
  // Every key but a blank redraws, the moves above already shown.
  if (LastKey != kNoKey) menu_.DrawMenu(MenuChoice);
  if (LastKey == pc::ch::kEnter) {
    CarryOut(MenuChoice);
    MenuDone = true;
  }
  starfield_.StarFrame();
  vga_.WaitRetrace();
}

void Show::CarryOut(std::uint8_t line) {
  // The lines before the last are the roles, numbered as the form's; the
  // last, leave, runs no questionnaire and writes nothing.
  if (line >= 1 && line < form_.MenuLines()) {
    questionnaires_.Ask(line);
    AppName = app_file_.AppName;
    AppWritten = true;
  } else {
    AppWritten = false;
  }
}

void Show::ExitSequence() {
  vga_.display().channel().TellKeyUse(platform::KeyUse::kNone);
  vga_.Bar(0, kBandTop, platform::kScreenWidth, kBandBottom, 0);
  vga_.display().channel().TellCleared();
  logo_.LogoExit();
  for (int step = 0; step < 64; ++step) {
    vga_.FadeStep(0, 255);
    vga_.WaitRetrace();
  }
}

}  // namespace moonform
