// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// Small stand-ins for the platform interfaces, for engine tests.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/text_console.h"

namespace moonform::testing {

// A display whose frame boundary only counts frames and calls an optional
// observer with the frame buffer as it stands at that boundary.
class TestDisplay : public platform::Display {
 public:
  int frames = 0;
  std::function<void(TestDisplay&)> on_frame;

 protected:
  void FrameStep() override {
    ++frames;
    if (on_frame) on_frame(*this);
  }
};

// A console that records nothing but the calls' effects on a cursor.
class NullConsole : public platform::TextConsole {
 public:
  void RestoreTextMode() override { restored = true; }
  void SetColour(std::uint8_t) override {}
  int CursorX() const override { return 0; }
  int CursorY() const override { return 0; }
  void GotoXY(int, int) override {}
  void WriteChar(std::uint8_t) override {}
  void EndLine() override {}
  void SetCursorShape(std::uint8_t, std::uint8_t) override {}
  void Delay(int) override {}
  bool restored = false;
};

// A file system that keeps its files in memory, with the real one's promise:
// a file stands under its name (in `files`) only once closed, and a failed
// call abandons the unfinished file. Any one operation can be made to fail:
// operation 1 is the create, then every write, then the close.
class MemoryFileSystem : public platform::FileSystem {
 public:
  int Create(std::string_view n) override {
    if (on_create) on_create();
    name = std::string(n);
    bytes.clear();
    created = true;
    return Outcome();
  }
  int Write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return Outcome();
  }
  int Close() override {
    closed = true;
    const int error = Outcome();
    if (error == 0) files[name] = bytes;
    return error;
  }

  // Makes operation `operation` (1-based) return `error`.
  void FailAt(int operation, int error) {
    fail_at = operation;
    fail_error = error;
  }

  std::string name;                 // the name of the last create
  std::vector<std::uint8_t> bytes;  // what has been written since it
  bool created = false;
  bool closed = false;
  std::map<std::string, std::vector<std::uint8_t>> files;  // closed files by name
  std::function<void()> on_create;                         // called as the create begins
  int operations = 0;                                      // calls so far
  int calls_after_failure = 0;
  bool abandoned = false;

 private:
  int Outcome() {
    ++operations;
    if (abandoned) ++calls_after_failure;
    if (operations != fail_at) return 0;
    abandoned = true;
    bytes.clear();
    return fail_error;
  }
  int fail_at = 0;
  int fail_error = 0;
};

// A keyboard fed from a list of characters, one per read; `KeyPressed` is
// false once they are used up.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(std::vector<std::uint8_t> list = {}) : keys(std::move(list)) {}
  bool KeyPressed() override { return next < keys.size(); }
  std::uint8_t ReadKey() override { return keys[next++]; }
  std::vector<std::uint8_t> keys;
  std::size_t next = 0;
};

}  // namespace moonform::testing
