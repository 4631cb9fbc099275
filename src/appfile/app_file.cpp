// SPDX-License-Identifier: GPL-2.0-or-later
#include "appfile/app_file.h"

#include <array>
#include <cstdio>

#include "pc/cp437.h"
#include "platform/halt.h"

namespace moonform {
namespace {

// The places of the I/O checks. The create and the seventeen lines that
// `OpenAppFile` writes are shared by every role; each role's section lines and
// its close have their own.
constexpr std::uint16_t kCodeSegment = 0x0B9E;
constexpr std::uint16_t kCreateOffset = 0x0031;
constexpr std::uint16_t kOpenLineOffset = 0x0058;  // line 1; each further line 13h on
constexpr std::uint16_t kLineStride = 0x0013;
constexpr std::uint16_t kRoleBlock = 0x0200;        // role r's checks lie at r * 200h + ...
constexpr std::uint16_t kRoleLineOffset = 0x0010;   // ... line 18, each further line 13h on
constexpr std::uint16_t kRoleCloseOffset = 0x01A0;  // ... the close

}  // namespace

std::string FormAppName(std::string_view handle) {
  std::string name(handle.substr(0, 8));
  for (char& c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b <= 31 || b == ' ' || b == '/' || b == '\\' || b == ':') c = '_';
    // Nor can these stand in a DOS name, and a browser saves the page's
    // download with them (and a tilde) as underscores: the same name then
    // on every front-end.
    if (b == '*' || b == '?' || b == '"' || b == '<' || b == '>' || b == '|' || b == '~') c = '_';
  }
  // A hidden file's name, or one that starts with a no-break space (0xFF),
  // which a browser would change too.
  if (!name.empty() && (name[0] == '.' || static_cast<std::uint8_t>(name[0]) == 0xFF))
    name[0] = '_';
  return name;
}

std::string AnswerInFile(std::string_view answer) {
  std::string line(answer);
  for (char& c : line)
    if (pc::IsControlByte(static_cast<std::uint8_t>(c))) c = '_';
  return line;
}

CheckLocation CreateCheck() {
  return {kCodeSegment, kCreateOffset};
}

CheckLocation LineCheck(int role, int line, int open_lines) {
  if (line <= open_lines)
    return {kCodeSegment, static_cast<std::uint16_t>(kOpenLineOffset + kLineStride * (line - 1))};
  const int block = kRoleBlock * role;
  return {kCodeSegment, static_cast<std::uint16_t>(block + kRoleLineOffset +
                                                   kLineStride * (line - open_lines - 1))};
}

CheckLocation CloseCheck(int role) {
  return {kCodeSegment, static_cast<std::uint16_t>(kRoleBlock * role + kRoleCloseOffset)};
}

std::string RuntimeErrorReport(int error, CheckLocation where) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.", error, where.segment,
                where.offset);
  return text;
}

void AppFile::Check(int error, CheckLocation where) {
  if (error != platform::dos_error::kNone)
    throw platform::ShowHalted(platform::ShowHalted::Kind::kRuntimeError, error,
                               RuntimeErrorReport(error, where));
}

void AppFile::WriteLine(std::string_view bytes) {
  std::string line(bytes);
  line += "\r\n";
  const int error = files_.Write({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()});
  ++line_;
  Check(error, LineCheck(role_, line_, form_.OpenLines()));
}

void AppFile::OpenAppFile() {
  AppName = FormAppName(answers_[1]);
  line_ = 0;
  Check(files_.Create(AppName + form_.extension), CreateCheck());
  // "{file}" in the banner names the file, as in the closing lines.
  for (const std::string& line : form_.banner)
    WriteLine(FillInFileName(line, AppName + form_.extension));
  WriteLine("");
  int slot = 1;
  for (const FormQuestion& question : form_.common) {
    WriteLine(question.label);
    WriteLine(AnswerInFile(answers_[slot++]));
  }
  WriteLine("");
}

void AppFile::WriteRoleSection(int role) {
  role_ = role;
  const FormRole& section = form_.RoleAt(role);
  WriteLine(section.header);
  WriteLine("");
  int slot = static_cast<int>(form_.common.size()) + 1;
  for (const FormQuestion& question : section.questions) {
    WriteLine(question.label);
    WriteLine(AnswerInFile(answers_[slot++]));
  }
}

void AppFile::CloseAppFile() {
  Check(files_.Close(), CloseCheck(role_));
}

}  // namespace moonform
