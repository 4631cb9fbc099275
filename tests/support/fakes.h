#pragma once

// Small stand-ins for the platform interfaces, for engine tests.

#include <cstdint>
#include <functional>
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
  void WaitFrame() override {
    ++frames;
    if (on_frame) on_frame(*this);
  }
  int frames = 0;
  std::function<void(TestDisplay&)> on_frame;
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

// A file system that keeps the one file in memory.
class MemoryFileSystem : public platform::FileSystem {
 public:
  int Create(std::string_view n) override {
    name = std::string(n);
    bytes.clear();
    created = true;
    return 0;
  }
  int Write(std::span<const std::uint8_t> b) override {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return 0;
  }
  int Close() override {
    closed = true;
    return 0;
  }
  std::string name;
  std::vector<std::uint8_t> bytes;
  bool created = false;
  bool closed = false;
};

// A keyboard fed from a list of characters, one per read; `KeyPressed` is
// false once they are used up.
class ScriptedKeyboard : public platform::Keyboard {
 public:
  explicit ScriptedKeyboard(std::vector<std::uint8_t> keys = {}) : keys(std::move(keys)) {}
  bool KeyPressed() override { return next < keys.size(); }
  std::uint8_t ReadKey() override { return keys[next++]; }
  std::vector<std::uint8_t> keys;
  std::size_t next = 0;
};

}  // namespace moonform::testing
