// SPDX-License-Identifier: GPL-2.0-or-later
#include "appfile/app_file.h"

#include <array>
#include <cstdio>

#include "platform/halt.h"

namespace moonform {
namespace {

// The banner: a frame with the group's initials in block capitals (V, M and W
// in columns 24..32, 35..43 and 46..56 of lines 2..7), and the group's title
// in a box below it. Every line is 58 characters wide, trailing blanks
// included.
constexpr std::array<std::string_view, 11> kAppBanner = {
    "                     ╔══─────··                 ··─────══╗",  // 1  top of the frame
    "                     ║ ██     ██  █▄     ▄█  ██       ██ ║",  // 2  V M W
    "                     │ ██     ██  ███▄ ▄███  ██       ██ │",  // 3
    "                     · ▀█▄   ▄█▀  ██ ▀█▀ ██  ██   ▄   ██ ·",  // 4
    "                     ·  ▀█▄ ▄█▀   ██     ██  ██ ▄███▄ ██ ·",  // 5
    "                     │   ▀███▀    ██     ██  ███▀   ▀███ │",  // 6
    "                     ║     ▀      ▀▀     ▀▀  ▀▀       ▀▀ ║",  // 7
    "                     ╚══─────··                 ··─────══╝",  // 8  bottom of the frame
    "                         ╒═VΣLVΣΓΣD M00∩LiΓ WÆ∩DΣRΣRS═╕   ",  // 9  the group's title
    "                         │         ApPlycAtI0n        │   ",  // 10
    "                         ╘════════════════════════════╛   ",  // 11
};

constexpr bool BannerIsRectangular() {
  for (std::string_view line : kAppBanner)
    if (FileTextLength(line) != 58) return false;
  return true;
}
static_assert(BannerIsRectangular(), "every banner line is 58 file characters");

constexpr std::string_view kHandleLabel = "■ Handle ■";
constexpr std::string_view kGroupsLabel = "■ His Group afflications ■";
static_assert(FileTextLength(kHandleLabel) == 10);
static_assert(FileTextLength(kGroupsLabel) == 26);

constexpr LabelLine kCoderLines[] = {
    {"■ Known Languages ■", 3},
    {"■ How long he codeing ■", 4},
    {"■ What he code ■", 5},
    {"■ Can he make Crack-Keys ■", 6},
    {"■ Why he want work for us ■", 7},
    {"■ How much rels he can make per month ■", 8},
};
constexpr LabelLine kCourierLines[] = {
    {"■ 3 ql Boards ■", 3},
    {"■ Dudes how vote for him ■", 4},
    {"■ Can he make LD Calls ■", 5},
    {"■ Can he call ISDN Boards ■", 6},
    {"■ Why he want work for us ■", 7},
    {"■ How much Boards he can call per month ■", 8},
};
constexpr LabelLine kWriterLines[] = {
    {"■ Type of his TXT's ■", 3},
    {"■ Hacking ■", 4},
    {"■ Phreaking ■", 5},
    {"■ Anarchy ■", 6},
    {"■ Why he want work for us ■", 7},
    {"■ How much rels can he make per month ■", 8},  // not Coder's "he can make"
};
constexpr LabelLine kDistroLines[] = {
    {"■ Name of his board ■", 3},
    {"■ Connect speed ■", 4},
    {"■ How much nodes ■", 5},
    {"■ ISDN Nodes ■", 6},
    {"■ How long is his board online ■", 7},
    {"■ Calls per day ■", 8},
    {"■ Uploads in MB per day ■", 9},
};

constexpr RoleSection kRoleSections[] = {
    {"He want code for us!!!", kCoderLines},            // Coder
    {"He want play courier for us!!!", kCourierLines},  // Courier
    {"He want write for us!!!", kWriterLines},          // Writer
    {"He want to become Distro !!!", kDistroLines},     // Distro
};

constexpr bool SectionsAreFileText() {
  for (const RoleSection& section : kRoleSections) {
    if (FileTextLength(section.header) < 0) return false;
    for (const LabelLine& line : section.lines)
      if (FileTextLength(line.label) < 0) return false;
  }
  return true;
}
static_assert(SectionsAreFileText(), "the role sections use only the file's characters");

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
constexpr int kOpenLines = 17;

}  // namespace

std::string ToFileText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const int code = app_file_detail::NextFileChar(utf8, pos);
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(code < 0 ? '?' : code)));
  }
  return out;
}

std::string FormAppName(std::string_view handle) {
  std::string name(handle.substr(0, 8));
  for (char& c : name) {
    const auto b = static_cast<std::uint8_t>(c);
    if (b <= 31 || b == ' ' || b == '/' || b == '\\' || b == ':') c = '_';
  }
  return name;
}

const RoleSection& RoleSectionOf(Role role) {
  return kRoleSections[static_cast<std::size_t>(role) - 1];
}

std::string AppBannerLine(int n) {
  return ToFileText(kAppBanner[static_cast<std::size_t>(n - 1)]);
}

CheckLocation CreateCheck() {
  return {kCodeSegment, kCreateOffset};
}

CheckLocation LineCheck(Role role, int line) {
  if (line <= kOpenLines)
    return {kCodeSegment, static_cast<std::uint16_t>(kOpenLineOffset + kLineStride * (line - 1))};
  const int block = kRoleBlock * static_cast<int>(role);
  return {kCodeSegment,
          static_cast<std::uint16_t>(block + kRoleLineOffset + kLineStride * (line - 18))};
}

CheckLocation CloseCheck(Role role) {
  return {kCodeSegment,
          static_cast<std::uint16_t>(kRoleBlock * static_cast<int>(role) + kRoleCloseOffset)};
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
  Check(error, LineCheck(role_, line_));
}

void AppFile::OpenAppFile() {
  AppName = FormAppName(answers_[1]);
  line_ = 0;
  Check(files_.Create(AppName + ".APP"), CreateCheck());
  for (int n = 1; n <= 11; ++n) WriteLine(AppBannerLine(n));
  WriteLine("");
  WriteLine(ToFileText(kHandleLabel));
  WriteLine(answers_[1]);
  WriteLine(ToFileText(kGroupsLabel));
  WriteLine(answers_[2]);
  WriteLine("");
}

void AppFile::WriteRoleSection(Role role) {
  role_ = role;
  const RoleSection& section = RoleSectionOf(role);
  WriteLine(ToFileText(section.header));
  WriteLine("");
  for (const LabelLine& line : section.lines) {
    WriteLine(ToFileText(line.label));
    WriteLine(answers_[line.slot]);
  }
}

void AppFile::CloseAppFile() {
  Check(files_.Close(), CloseCheck(role_));
}

}  // namespace moonform
