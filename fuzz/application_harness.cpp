// SPDX-License-Identifier: GPL-2.0-or-later
#include "application_harness.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "appfile/app_file.h"
#include "board/application/application_file.h"
#include "form/builtin_form.h"
#include "form_harness.h"
#include "pc/cp437.h"

namespace moonform::fuzz {
namespace {

// The show's file, kept in memory.
class MemoryFiles : public platform::FileSystem {
 public:
  // Empties the buffer, as creating a file truncates it; the name is ignored because one file is
  // all this holds.
  int Create(std::string_view) override {
    bytes.clear();
    return 0;
  }
  int Write(std::span<const std::uint8_t> b) override {
    bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    return 0;
  }
  int Close() override { return 0; }
  std::string bytes;
};

// The answer as the show's answer table holds it: code page 437, padded with
// blanks to 40. False when a character has no code-page-437 byte.
bool ToAnswerSlot(std::string_view utf8, std::string& slot) {
  slot.clear();
  for (std::size_t pos = 0; pos < utf8.size();) {
    // The loop has no step of its own: it ends because DecodeUtf8 moves `pos` past the character
    // it read.
    const auto byte = pc::UnicodeToCp437(pc::DecodeUtf8(utf8, pos));
    if (!byte) return false;
    slot.push_back(static_cast<char>(*byte));
  }
  // Pads but doesn't cut: a 3-byte answer grows to 40, while a 45-byte one stays 45 for the
  // caller's length check to catch.
  slot.resize(std::max<std::size_t>(slot.size(), kAnswerLength), ' ');
  return true;
}

}  // namespace

std::string CheckApplicationInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Form& form = BuiltinForm();
  const board::ApplicationReading reading = board::ReadApplication(form, bytes);
  if (reading.content.has_value() == reading.fault.has_value())
    return "a reading with both or neither of an application and a fault";

  if (reading.fault) {
    const std::size_t lines =
        static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    const int line = reading.fault->line;
    if (line < 0 || static_cast<std::size_t>(line) > lines + 1)
      return "a fault at line " + std::to_string(line) + " of a file of " + std::to_string(lines) +
             " line ends";
    if (reading.fault->expected.empty()) return "a fault that says nothing";
    if (std::string unsafe = TerminalSafe(reading.fault->expected); !unsafe.empty())
      return "a fault's sentence " + unsafe;
    // With a fault there is no application to check, so from here on `reading.content` holds a
    // value.
    return "";
  }

  const board::ApplicationContent& content = *reading.content;
  // Roles count from 1, and the range is settled before RoleAt looks the role up.
  if (content.role < 1 || content.role > static_cast<int>(form.roles.size()))
    return "an application of role " + std::to_string(content.role);
  const FormRole& role = form.RoleAt(content.role);
  if (content.role_header != pc::Cp437ToUtf8(role.header)) return "the role's header differs";
  // The common questions come first, then the role's own; answer i of the file belongs to asked[i]
  // and goes into slot i + 1.
  std::vector<const FormQuestion*> asked;
  for (const FormQuestion& q : form.common) asked.push_back(&q);
  for (const FormQuestion& q : role.questions) asked.push_back(&q);
  if (content.answers.size() != asked.size()) return "answers for questions not asked";
  Answers slots;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (content.answers[i].label != pc::Cp437ToUtf8(asked[i]->label))
      return "answer " + std::to_string(i + 1) + " under another label";
    std::string& slot = slots[static_cast<int>(i) + 1];
    if (!ToAnswerSlot(content.answers[i].answer, slot))
      return "answer " + std::to_string(i + 1) + " holds a character of no code page 437 byte";
    // The length without trailing blanks, since padding isn't typed: "Ann" and 37 blanks gives 3,
    // an all-blank slot 0.
    const std::size_t typed =
        slot.find_last_not_of(' ') == std::string::npos ? 0 : slot.find_last_not_of(' ') + 1;
    // Two limits: for a question of 20, 20 letters and 20 blanks pass, 21 letters break the
    // second, and 41 blanks break only the first.
    if (slot.size() > static_cast<std::size_t>(kAnswerLength) ||
        typed > static_cast<std::size_t>(asked[i]->max_length))
      return "answer " + std::to_string(i + 1) + " is longer than its question takes";
  }
  if (content.handle != content.answers.front().answer) return "the handle is another answer";

  MemoryFiles files;
  AppFile file(files, slots, form);
  file.OpenAppFile();
  file.WriteRoleSection(content.role);
  file.CloseAppFile();
  // Compares what was read, not the bytes, because an input with unpadded answers is shorter than
  // the file written here.
  const board::ApplicationReading again = board::ReadApplication(form, files.bytes);
  if (!again.content || !(*again.content == content))
    return "the show's file of the same answers reads otherwise";
  // Equal sizes leave no room for a difference in padding alone, so here the bytes themselves must
  // match.
  if (files.bytes.size() == bytes.size() && files.bytes != bytes)
    return "the show writes the same answers otherwise";
  return "";
}

}  // namespace moonform::fuzz
