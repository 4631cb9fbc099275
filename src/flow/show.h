// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "appfile/app_file.h"
#include "effects/logo.h"
#include "effects/starfield.h"
#include "flow/menu.h"
#include "form/form.h"
#include "gfx/font.h"
#include "gfx/vga.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/text_console.h"
#include "questionnaire/answer_entry.h"
#include "questionnaire/pen.h"
#include "questionnaire/prompt.h"
#include "questionnaire/questionnaires.h"

namespace moonform {

// What a front-end hands to a show: its implementations of the platform
// interfaces. They must outlive the show.
struct Platform {
  platform::Display& display;
  platform::Keyboard& keyboard;
  platform::TextConsole& console;
  platform::Clock& clock;
  platform::FileSystem& files;
};

struct ShowOptions {
  // Fixes the random seed; without it the time of day seeds the stars.
  std::optional<std::uint32_t> seed;
  // The form the show plays, which must outlive it.
  const Form& form;
};

// The seed a show with `seed` runs with: that one, or the time of day. A
// front-end that must know it before the show (a recorded key script holds
// it) asks here.
std::uint32_t SeedOf(const std::optional<std::uint32_t>& seed, platform::Clock& clock);

// One run of the show: it owns every variable that lives for the run, so any
// number of shows can run one after another in one process.
class Show {
 public:
  Show(const Platform& platform, ShowOptions options);

  // The whole run: start-up, menu loop, questionnaire, exit sequence and
  // closing screen. Returns the exit code (0). A failed file operation or a
  // front-end that ends the run early throws `platform::ShowHalted`.
  int Run();

  // The stages of `Run`, in order; tests drive them one by one.
  void StartUp();
  void MenuLoop();
  // One pass of the menu loop.
  void MenuPass();
  void ExitSequence();

  // No key: the menu loop's blank.
  static constexpr std::uint8_t kNoKey = ' ';

  // What the run has come to, for its front-end and for tests.
  std::uint8_t menu_choice() const { return MenuChoice; }
  bool menu_done() const { return MenuDone; }
  bool app_written() const { return AppWritten; }
  // The application file's base name (code page 437) once it is written.
  const std::string& app_name() const { return AppName; }
  // The whole name it was written under (code page 437): the base name and
  // the form's extension; empty until it is written.
  std::string app_file_name() const { return AppWritten ? AppName + form_.extension : ""; }
  const Starfield& starfield() const { return starfield_; }
  const Logo& logo() const { return logo_; }
  const Answers& answers() const { return answers_; }
  const Form& form() const { return form_; }

 private:
  void CarryOut(std::uint8_t line);

  platform::Keyboard& keyboard_;
  platform::TextConsole& console_;
  platform::Clock& clock_;
  const Form& form_;

  platform::Random random_;
  Vga vga_;
  Starfield starfield_;
  Logo logo_;
  Font font_;
  RoleMenu menu_;

  std::uint8_t MenuChoice = 1;
  bool MenuDone = false;
  bool AppWritten = false;
  // The application file's base name, code page 437, set when the file is
  // written; the closing screen names it. Empty until then.
  std::string AppName;

  // The questionnaire and the application file.
  Pen pen_;
  Prompter prompter_;
  Answers answers_;
  AnswerField entry_;
  AppFile app_file_;
  Questionnaires questionnaires_;

  ShowOptions options_;
};

}  // namespace moonform
