// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/builtin_form.h"

#include <span>
#include <string>

#include "pc/cp437.h"

namespace moonform {

// Start columns centre each phrase on the screen to within a few pixels; the
// offsets are the hand-set glyph spacing, 7 to 10 columns within a word (4
// after an i) and mostly 11 to 14 across a word gap.
// clang-format off
constinit const std::array<Phrase, 25> Phrases{{
    {135, "handle?", {0, 9, 16, 24, 32, 40, 50}},  // 1
    {135, "groups?", {0, 8, 16, 25, 32, 40, 50}},  // 2
    {95, "coding language?", {0, 8, 16, 24, 28, 36, 54, 63, 70, 78, 87, 95, 102, 110, 120}},  // 3
    {80, "how long are you coding ?", {0, 8, 16, 28, 36, 44, 52, 63, 70, 78, 89, 96, 105, 115, 123, 131, 139, 143, 151, 162}},  // 4
    {100, "what do you code?", {0, 9, 18, 25, 36, 44, 56, 63, 72, 83, 91, 99, 107, 117}},  // 5
    {70, "can you make crackkeys?", {0, 9, 16, 29, 36, 45, 56, 66, 73, 81, 95, 103, 112, 119, 127, 135, 143, 152, 159, 169}},  // 6
    {70, "why you want work for us?", {0, 9, 18, 29, 36, 45, 56, 66, 73, 82, 94, 103, 111, 119, 132, 140, 148, 161, 168, 178}},  // 7
    {20, "how much rels can you make per month?", {0, 8, 16, 29, 39, 46, 54, 66, 74, 82, 90, 103, 112, 119, 132, 139, 148, 160, 170, 177, 185, 198, 206, 214, 226, 235, 243, 252, 260, 270}},  // 8
    {70, "3 famous boards you call?", {0, 9, 18, 25, 34, 43, 50, 66, 73, 82, 89, 97, 105, 120, 127, 136, 148, 157, 164, 172, 180}},  // 9
    {60, "dudes who are voting for you?", {0, 9, 16, 24, 32, 44, 53, 61, 75, 82, 90, 102, 109, 118, 126, 130, 138, 150, 158, 166, 180, 187, 196, 205}},  // 10
    {100, "can you call ld ?", {0, 9, 16, 30, 37, 46, 59, 68, 75, 83, 97, 105, 118}},  // 11
    {70, "can you call isdn boards ?", {0, 9, 16, 30, 37, 46, 59, 68, 75, 83, 97, 101, 109, 117, 131, 138, 147, 154, 162, 170, 182}},  // 12
    {15, "how much boards can you call per month?", {0, 8, 16, 29, 39, 46, 54, 66, 73, 82, 89, 97, 105, 118, 127, 134, 147, 154, 163, 175, 185, 192, 200, 213, 221, 229, 241, 250, 258, 267, 275, 285}},  // 13
    {75, "type of text you write ?", {0, 9, 16, 24, 37, 45, 60, 68, 77, 85, 98, 105, 114, 126, 135, 143, 147, 155, 167}},  // 14
    {130, "hacking ?", {0, 9, 16, 24, 32, 36, 44, 57}},  // 15
    {120, "phreaking?", {0, 8, 16, 24, 33, 40, 48, 52, 60, 70}},  // 16
    {130, "anarchy ?", {0, 7, 16, 23, 31, 39, 48, 60}},  // 17
    {70, "why you want work for us?", {0, 9, 18, 29, 36, 45, 56, 66, 73, 82, 94, 103, 111, 119, 132, 140, 148, 161, 168, 178}},  // 18
    {125, "board name ?", {0, 7, 16, 23, 31, 44, 53, 60, 69, 81}},  // 19
    {110, "connect speed ?", {0, 8, 16, 24, 32, 40, 49, 61, 69, 77, 85, 93, 105}},  // 20
    {100, "how much nodes ?", {0, 8, 16, 32, 42, 49, 57, 71, 79, 87, 95, 103, 115}},  // 21
    {30, "have you isdn nodes and how much ?", {0, 9, 17, 24, 36, 43, 52, 65, 69, 77, 85, 100, 108, 116, 124, 132, 146, 153, 161, 175, 183, 191, 205, 215, 222, 230, 242}},  // 22
    {50, "how long is your board online ?", {0, 8, 16, 28, 36, 44, 52, 65, 69, 82, 89, 98, 105, 119, 126, 135, 142, 150, 164, 172, 180, 188, 192, 200, 212}},  // 23
    {35, "how much calls have you per day ?", {0, 8, 16, 29, 39, 46, 54, 65, 74, 81, 89, 97, 110, 119, 127, 134, 148, 155, 164, 176, 184, 192, 206, 215, 223, 233}},  // 24
    {25, "how much mb upload have you per day ?", {0, 8, 16, 29, 39, 46, 54, 65, 75, 87, 94, 102, 110, 119, 126, 140, 149, 157, 164, 178, 185, 194, 206, 214, 222, 236, 245, 253, 263}},  // 25
}};
// clang-format on

namespace {

// The five menu lines. The glyphs' columns are set by hand, not by a fixed
// advance: these are the positions that centre each word between the arrows.
struct MenuEntry {
  std::string_view text;
  std::int16_t y;
  std::initializer_list<std::int16_t> x;
};
// clang-format off
const MenuEntry kMenu[] = {
    {"coder",   100, {140, 148, 156, 164, 172}},            // line 1, Coder
    {"courier", 110, {134, 142, 151, 158, 166, 170, 178}},  // line 2, Courier
    {"writer",  120, {138, 147, 155, 159, 167, 175}},       // line 3, Writer
    {"distro",  130, {138, 146, 150, 159, 167, 175}},       // line 4, Distro
    {"leave",   140, {141, 149, 158, 166, 173}},            // line 5, Leave
};
// clang-format on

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
    if (pc::Cp437Length(line) != 58) return false;
  return true;
}
static_assert(BannerIsRectangular(), "every banner line is 58 file characters");

// A question: its phrase number and its label line.
struct Ask {
  int phrase;
  std::string_view label;
};

// Every role starts with the handle (phrase 1) and the groups (phrase 2).
constexpr Ask kCommon[] = {
    {1, "■ Handle ■"},                  // handle?
    {2, "■ His Group afflications ■"},  // groups?
};

struct RoleEntry {
  std::string_view header;
  std::initializer_list<Ask> asks;
};

const RoleEntry kRoles[] = {
    {"He want code for us!!!",  // Coder
     {
         {3, "■ Known Languages ■"},                      // coding language?
         {4, "■ How long he codeing ■"},                  // how long are you coding ?
         {5, "■ What he code ■"},                         // what do you code?
         {6, "■ Can he make Crack-Keys ■"},               // can you make crackkeys?
         {7, "■ Why he want work for us ■"},              // why you want work for us?
         {8, "■ How much rels he can make per month ■"},  // how much rels can you make per month?
     }},
    {"He want play courier for us!!!",  // Courier
     {
         {9, "■ 3 ql Boards ■"},               // 3 famous boards you call?
         {10, "■ Dudes how vote for him ■"},   // dudes who are voting for you?
         {11, "■ Can he make LD Calls ■"},     // can you call ld ?
         {12, "■ Can he call ISDN Boards ■"},  // can you call isdn boards ?
         {7, "■ Why he want work for us ■"},   // why you want work for us?
         {13,
          "■ How much Boards he can call per month ■"},  // how much boards can you call per month?
     }},
    {"He want write for us!!!",  // Writer
     {
         {14, "■ Type of his TXT's ■"},        // type of text you write ?
         {15, "■ Hacking ■"},                  // hacking ?
         {16, "■ Phreaking ■"},                // phreaking?
         {17, "■ Anarchy ■"},                  // anarchy ?
         {18, "■ Why he want work for us ■"},  // why you want work for us? (the writer's own copy)
         {8, "■ How much rels can he make per month ■"},  // not Coder's "he can make"
     }},
    {"He want to become Distro !!!",  // Distro
     {
         {19, "■ Name of his board ■"},             // board name ?
         {20, "■ Connect speed ■"},                 // connect speed ?
         {21, "■ How much nodes ■"},                // how much nodes ?
         {22, "■ ISDN Nodes ■"},                    // have you isdn nodes and how much ?
         {23, "■ How long is his board online ■"},  // how long is your board online ?
         {24, "■ Calls per day ■"},                 // how much calls have you per day ?
         {25, "■ Uploads in MB per day ■"},         // how much mb upload have you per day ?
     }},
};

// The closing messages, code page 437 ("\xAB" is the one-half sign).
constexpr std::string_view kSavedAs = "So...your applycation is save as {file} ! Upload it in our";
constexpr std::string_view kCallBack = "WHQ and call back in ca. 48 houerz!";
constexpr std::string_view kCredit =
    "This Application Generator is code in only 7\xAB"
    " houerz by K-Lumen while";
constexpr std::string_view kSick = "I was sick!";

MenuWord MakeWord(const MenuEntry& entry) {
  return MenuWord{std::string(entry.text), entry.y, std::vector<std::int16_t>(entry.x)};
}

FormQuestion MakeQuestion(const Ask& ask) {
  return FormQuestion{PhraseLayout(ask.phrase), pc::Utf8ToCp437(ask.label), kAnswerLength};
}

Form MakeBuiltinForm() {
  Form form;
  form.glyphs = GlyphSets::kOriginal;
  form.logo = kLogoPixels;
  for (const Ask& ask : kCommon) form.common.push_back(MakeQuestion(ask));
  for (std::size_t r = 0; r < std::size(kRoles); ++r) {
    FormRole role{MakeWord(kMenu[r]), pc::Utf8ToCp437(kRoles[r].header), {}};
    for (const Ask& ask : kRoles[r].asks) role.questions.push_back(MakeQuestion(ask));
    form.roles.push_back(std::move(role));
  }
  form.leave = MakeWord(kMenu[std::size(kRoles)]);
  for (std::string_view line : kAppBanner) form.banner.push_back(pc::Utf8ToCp437(line));
  form.extension = ".APP";
  form.after_application = {{std::string(kSavedAs), 0}, {std::string(kCallBack), 0}};
  form.always = {{std::string(kCredit), 4}, {std::string(kSick), 4}};
  return form;
}

}  // namespace

PromptLayout PhraseLayout(int n) {
  const Phrase& p = Phrases[static_cast<std::size_t>(n - 1)];
  return PromptLayout{p.StartX, std::string(p.Text),
                      std::vector<std::int16_t>(p.Offsets.begin(), p.Offsets.begin() + p.count)};
}

const Form& BuiltinForm() {
  // Made once, on first use, and never changed.
  static const Form form = MakeBuiltinForm();
  return form;
}

}  // namespace moonform
