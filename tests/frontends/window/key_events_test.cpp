// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/key_events.h"

#include <gtest/gtest.h>

#include <vector>

namespace moonform::window {
namespace {

SDL_KeyboardEvent Key(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = 0, bool repeat = false) {
  SDL_KeyboardEvent event{};
  event.keysym.scancode = scancode;
  event.keysym.sym = sym;
  event.keysym.mod = mod;
  event.repeat = repeat ? 1 : 0;
  return event;
}

std::vector<int> Drain(keyboard::PcKeyboard& keyboard) {
  std::vector<int> read;
  while (keyboard.KeyPressed()) read.push_back(keyboard.ReadKey());
  return read;
}

// The events of a session straight into the translator, no window: a typed
// letter arrives with its text, the system's repeat is dropped, Up is an
// extended key, the window's own keys come back to the window, and nothing
// of them reaches the show.
TEST(KeyEventsTest, EventsBecomeThePcsKeysAndTheWindowsOwn) {
  keyboard::PcKeyboard keyboard;
  KeyEvents keys(keyboard);
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_A, SDLK_a), 0), WindowKey::Action::kNone);
  keys.Text("a", 0);
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_A, SDLK_a, 0, true), 1), WindowKey::Action::kNone);
  keys.Text("a", 1);  // the system's repeat's text
  keys.KeyUp(Key(SDL_SCANCODE_A, SDLK_a));
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_UP, SDLK_UP), 2), WindowKey::Action::kNone);
  keys.KeyUp(Key(SDL_SCANCODE_UP, SDLK_UP));
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_F12, SDLK_F12), 3), WindowKey::Action::kScreenshot);
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_F12, SDLK_F12, KMOD_LCTRL), 4),
            WindowKey::Action::kRecordVideo);
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT), 5),
            WindowKey::Action::kToggleFullscreen);
  EXPECT_EQ(Drain(keyboard), (std::vector<int>{'a', 0, 72}));
  EXPECT_FALSE(keys.key_pressed()) << "in graphics keys are the show's";
}

// At the text screen a key ends the wait and reaches nobody; the shift keys
// alone don't, and the window's own keys still come back.
TEST(KeyEventsTest, AtTheTextScreenAKeyEndsTheWait) {
  keyboard::PcKeyboard keyboard;
  KeyEvents keys(keyboard);
  keys.EnterTextMode();
  keys.KeyDown(Key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), 0);
  EXPECT_FALSE(keys.key_pressed());
  EXPECT_EQ(keys.KeyDown(Key(SDL_SCANCODE_F12, SDLK_F12), 1), WindowKey::Action::kScreenshot);
  EXPECT_FALSE(keys.key_pressed());
  keys.KeyDown(Key(SDL_SCANCODE_Y, SDLK_y), 2);
  keys.Text("y", 2);
  EXPECT_TRUE(keys.key_pressed());
  EXPECT_TRUE(Drain(keyboard).empty());
  keys.ClearKeyPressed();
  EXPECT_FALSE(keys.key_pressed());
}

}  // namespace
}  // namespace moonform::window
