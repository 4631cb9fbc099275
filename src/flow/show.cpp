#include "flow/show.h"

#include "finale/closing_screen.h"

namespace moonform {

Show::Show(const Platform& p, ShowOptions options)
    : keyboard(p.keyboard),
      console(p.console),
      clock(p.clock),
      files(p.files),
      vga(p.display, p.console),
      starfield(vga, random),
      logo(vga, starfield),
      font(vga),
      menu(vga, font),
      prompter(vga, font, pen),
      entry(vga, font, starfield, keyboard, pen, LastKey, answers),
      app_file(files, answers),
      questionnaires(prompter, entry, app_file),
      options_(options) {}

int Show::Run() {
  StartUp();
  MenuLoop();
  ExitSequence();
  ClosingScreen(vga, console, AppWritten, AppName);
  return 0;
}

void Show::StartUp() {
  // The console services are the front-end's and already running; Ctrl-C and
  // Ctrl-Break reach the show as the character 3 in every front-end.
  random.Seed(options_.seed ? *options_.seed : clock.TimeOfDay());
  for (int n = 1; n <= Starfield::kStarCount; ++n) starfield.SpawnStar(n);

  starfield.motion.RotateX = false;
  starfield.motion.RotateY = false;
  starfield.motion.RotateZ = false;
  starfield.motion.ZoomStep = 100;
  starfield.motion.SinY = 0;
  starfield.script.ScriptCommand = ' ';
  starfield.script.ScriptTick = 1;

  vga.SetMode13h();
  for (int i = 32; i <= 255; ++i) {
    const auto level = static_cast<std::uint8_t>(i / 4);
    vga.SetRGB(static_cast<std::uint8_t>(i), level, level, level);
  }

  // The logo at rest; it stays there, in front of the stars, until the exit.
  logo.LogoX = 95;
  logo.LogoY = 10;
  logo.DrawLogo();

  MenuChoice = kCoder;
  menu.DrawMenu(MenuChoice);
}

void Show::MenuLoop() {
  MenuDone = false;
  LastKey = kNoKey;
  keyboard.Expect(platform::KeyUse::kMenu);
  do {
    MenuPass();
  } while (!MenuDone);
}

void Show::MenuPass() {
  if (keyboard.KeyPressed()) LastKey = keyboard.ReadKey();
  if (LastKey == 72 && MenuChoice >= 2) --MenuChoice;
  if (LastKey == 80 && MenuChoice <= 4) ++MenuChoice;
  // Every key but a blank redraws, the moves above already shown.
  if (LastKey != kNoKey) menu.DrawMenu(MenuChoice);
  if (LastKey == 13) {
    CarryOut(MenuChoice);
    MenuDone = true;
  }
  LastKey = kNoKey;
  starfield.StarFrame();
  vga.WaitRetrace();
}

static_assert(static_cast<int>(Role::kCoder) == kCoder &&
              static_cast<int>(Role::kCourier) == kCourier &&
              static_cast<int>(Role::kWriter) == kWriter &&
              static_cast<int>(Role::kDistro) == kDistro);

void Show::CarryOut(std::uint8_t line) {
  // Lines 1..4 are the roles, numbered as `Role`; Leave runs no
  // questionnaire and writes nothing.
  if (line >= kCoder && line <= kDistro) {
    questionnaires.Ask(static_cast<Role>(line));
    AppName = app_file.AppName;
    AppWritten = true;
  } else {
    AppWritten = false;
  }
}

void Show::ExitSequence() {
  keyboard.Expect(platform::KeyUse::kNone);
  vga.Bar(0, 80, 320, 150, 0);
  logo.LogoExit();
  for (int step = 0; step < 64; ++step) {
    vga.FadeStep(0, 255);
    vga.WaitRetrace();
  }
}

}  // namespace moonform
