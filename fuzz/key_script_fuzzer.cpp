// SPDX-License-Identifier: GPL-2.0-or-later
// libFuzzer entry point for the key-script reader: any text either reads as a
// script or gets one message of one bounded line naming the line at fault.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "keyscript/key_script.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& error) {
  std::fprintf(stderr, "key script fuzzer: %s: %s\n", what, error.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto script = moonform::keyscript::ParseKeyScript(text, &error);
  if (script) {
    if (!error.empty()) Fail("a script was read, yet there is a message", error);
    if (script->lines.size() != script->steps.size()) Fail("a step without its line", "");
    for (std::size_t i = 1; i < script->lines.size(); ++i) {
      if (script->lines[i] < script->lines[i - 1]) Fail("the steps' lines go back", "");
    }
    return 0;
  }
  if (error.rfind("key script line ", 0) != 0) Fail("the message names no line", error);
  if (error.size() > 200) Fail("the message is longer than 200 bytes", error);
  for (char c : error) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      Fail("the message holds a control character", error);
  }
  return 0;
}
