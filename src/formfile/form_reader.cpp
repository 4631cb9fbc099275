// SPDX-License-Identifier: GPL-2.0-or-later
// A form read from its TOML: every key checked, every fault named at the
// node it is about.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <tuple>

#include "appfile/app_file.h"
#include "finale/closing_screen.h"
#include "form/layout.h"
#include "formfile/character_name.h"
#include "formfile/form_file.h"
#include "formfile/safe_toml.h"
#include "gfx/font.h"
#include "gfx/spacing.h"
#include "pc/cp437.h"
#include "platform/text_screen.h"
#include "quoting/shown.h"

namespace moonform::formfile {
namespace {

// A text of the form in a message (`quoting::Shown`): escaped, and bounded,
// so that no message can steer a terminal and no fault line is longer than a
// line.
std::string Printable(std::string_view s) {
  return quoting::Shown(s, quoting::kMaxQuotedChars);
}

// A text of the form in a message, quoted and printable.
std::string Quoted(std::string_view s) {
  return "'" + Printable(s) + "'";
}

// The characters the pixel font draws in a form's texts with `sets`, as a
// message names them: runs of three or more letters or digits as "a..i",
// then the signs ("a..i, k..p, r..y, 3 and ?"); capitals that draw the small
// letters are said so in a word.
std::string DrawableCharacters(GlyphSets sets) {
  // A null glyph means the set has no drawing for the character, so the loop below leaves that
  // character out of the list.
  const auto drawn = [sets](int c) { return SmallGlyph(static_cast<std::uint8_t>(c), sets); };
  std::vector<std::string> alphanumerics;
  std::string signs;
  bool capitals = false;
  for (int c = '!'; c <= '~'; ++c) {
    if (drawn(c) == nullptr) continue;
    // A capital whose small letter is drawn is not listed itself but sets the flag for the closing
    // remark. A capital without a drawn small letter falls through and is listed like other
    // characters.
    if (std::isupper(c) && drawn(std::tolower(c)) != nullptr) {
      capitals = true;
    } else if (std::isalnum(c)) {
      // The run of the same kind from here: a..i, 0..9.
      int last = c;
      const auto same_kind = [c](int d) { return std::isdigit(d) == std::isdigit(c); };
      while (last < '~' && std::isalnum(last + 1) && same_kind(last + 1) && drawn(last + 1)) ++last;
      // The difference is one less than the run's length, so 2 means three characters: a, b, c
      // becomes "a..c". With just a and b drawn the difference is 1, so a is listed alone and the
      // loop comes to b next.
      if (last - c >= 2) {
        alphanumerics.push_back(std::string(1, static_cast<char>(c)) + ".." +
                                std::string(1, static_cast<char>(last)));
        // Jumps to the run's end; the loop's own increment then goes on behind it, so the run's
        // characters aren't listed again.
        c = last;
      } else {
        alphanumerics.emplace_back(1, static_cast<char>(c));
      }
    } else {
      if (!signs.empty()) signs += ' ';
      signs += static_cast<char>(c);
    }
  }
  // In ASCII the digits come before the letters, so the list is built as "3, a..i". This turns it
  // into "a..i, 3", and being stable it keeps the order within the letters and within the digits.
  std::stable_partition(alphanumerics.begin(), alphanumerics.end(),
                        [](const std::string& item) { return std::isalpha(item[0]) != 0; });
  std::string out;
  for (const std::string& item : alphanumerics) out += (out.empty() ? "" : ", ") + item;
  // The signs are already joined by blanks. The " and " goes in front of them only when letters or
  // digits were listed before.
  if (!signs.empty()) out += (out.empty() ? "" : " and ") + signs;
  if (capitals) out += " (capitals drawn as the small letters)";
  return out;
}

std::string KeyList(std::initializer_list<std::string_view> keys) {
  std::string out;
  for (std::string_view k : keys) {
    if (!out.empty()) out += ", ";
    out += k;
  }
  return out;
}

// Collects the problems of one form file, each at the node it is about.
class Reader {
 public:
  // The source is kept as a reference, so it must outlive the reader. `ParseForm` meets this by
  // using the reader within its own call.
  explicit Reader(const PictureSource& pictures) : pictures_(pictures) {}

  // More than a report: `Read` gives no form unless this is empty, and `ReadCommon` and the
  // placing of the menu rows look at it too. A helper that returns none for a bad value must
  // therefore add a problem here, or the fault would pass as an absent key.
  std::vector<FormProblem> problems;
  // What reads and plays but likely not as meant.
  std::vector<FormProblem> warnings;

  void Problem(const toml::source_region& where, std::string what) {
    // Just the start of the region is kept, since a message points at one place.
    problems.push_back({static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                        std::move(what)});
  }
  void Problem(const toml::node& node, std::string what) {
    Problem(node.source(), std::move(what));
  }

  // Every key of `table` must be one of `keys`.
  void KnownKeys(const toml::table& table, std::string_view where,
                 std::initializer_list<std::string_view> keys) {
    // The search goes on after an unknown key, so one reading names them all, each at the key
    // itself rather than at its value. Nothing is returned: the recorded problem is what stops the
    // form.
    for (const auto& [key, value] : table) {
      if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
        Problem(key.source(), "unknown key " + Quoted(key.str()) + " in " + std::string(where) +
                                  "; its keys are " + KeyList(keys));
      }
    }
  }

  const toml::table* Table(const toml::table& parent, std::string_view key,
                           std::string_view where) {
    // None comes back both for an absent table and for a value of another type, but only the
    // second is reported here. A caller that can't do without the table must report its absence
    // itself.
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
      Problem(*node, std::string(where) + " must be a table ([" + std::string(key) + "])");
      return nullptr;
    }
    return node->as_table();
  }

  const toml::array* Array(const toml::table& parent, std::string_view key,
                           std::string_view where) {
    // As with `Table`, an absent list is no fault here, while a value of another type is one.
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_array()) {
      Problem(*node, std::string(where) + " must be a list");
      return nullptr;
    }
    return node->as_array();
  }

  // A string value; `required` ones report their absence at the table.
  std::optional<std::string> String(const toml::table& table, std::string_view key,
                                    std::string_view where, bool required) {
    const toml::node* node = table.get(key);
    // Absence is told at the table, as there is no node of the key to point at. An optional key
    // that is absent returns none without a problem, so callers can put a default in its place.
    if (node == nullptr) {
      if (required)
        Problem(table, std::string(where) + " needs " + std::string(key) + " = \"...\"");
      return std::nullopt;
    }
    if (!node->is_string()) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " must be a string");
      return std::nullopt;
    }
    return node->as_string()->get();
  }

  std::optional<std::int64_t> Integer(const toml::table& table, std::string_view key,
                                      std::string_view where, std::int64_t low, std::int64_t high,
                                      bool required) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
      if (required) Problem(table, std::string(where) + " needs " + std::string(key) + " = N");
      return std::nullopt;
    }
    // A TOML float is not an integer node, so 3.0 is refused just as "3" is.
    if (!node->is_integer()) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " must be a whole number");
      return std::nullopt;
    }
    const std::int64_t value = node->as_integer()->get();
    // Both bounds are allowed values. Callers narrow the result to smaller integer types and rely
    // on this check having run on the full 64 bits first.
    if (value < low || value > high) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " is " +
                         std::to_string(value) + "; it must be " + std::to_string(low) + " to " +
                         std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  std::optional<std::vector<std::int16_t>> Columns(const toml::table& table,
                                                   std::string_view where) {
    const toml::array* list = Array(table, "x", where);
    // None stands for an absent list as well as a faulty one. After a fault the caller lays the
    // text out by the rule and reads on, which may turn up further faults, while the recorded
    // problem still keeps the form from being returned.
    if (list == nullptr) return std::nullopt;
    std::vector<std::int16_t> columns;
    for (const toml::node& item : *list) {
      // The type is tested first, because `as_integer` gives null for other nodes. The range of
      // -320 to 640 also makes the cast to 16 bits below lossless.
      if (!item.is_integer() || item.as_integer()->get() < -320 || item.as_integer()->get() > 640) {
        Problem(item, "x in " + std::string(where) + " must list whole numbers of columns");
        // Stops at the first bad entry, so a long list of wrong values makes one problem and not
        // hundreds.
        return std::nullopt;
      }
      columns.push_back(static_cast<std::int16_t>(item.as_integer()->get()));
    }
    return columns;
  }

  // Text for the file or the closing screen: UTF-8 in the form, code page
  // 437 in the show.
  std::optional<std::string> Cp437Text(const toml::node& node, std::string_view utf8,
                                       std::string_view what) {
    std::string out;
    // The loop has no step of its own: `DecodeUtf8` moves `pos` past the character it reads.
    for (std::size_t pos = 0; pos < utf8.size();) {
      const char32_t c = pc::DecodeUtf8(utf8, pos);
      // U+FFFD is the standard replacement for malformed bytes, so it is refused here without
      // asking the code page.
      const std::optional<std::uint8_t> byte =
          c == U'\uFFFD' ? std::nullopt : pc::UnicodeToCp437(c);
      if (!byte) {
        Problem(node, std::string(what) + " holds " + CharacterNamed(c) +
                          ", which code page 437 lacks; use a character the PC's text mode has");
        return std::nullopt;
      }
      out.push_back(static_cast<char>(*byte));
    }
    // The result has one byte per character, which is why callers can take its size as a width in
    // characters. An "é" of two bytes in the form counts as one here.
    return out;
  }

  // Text drawn in the small set: ASCII with a glyph for every non-blank.
  bool Drawable(const toml::node& node, std::string_view text, std::string_view what) {
    // Refuses the empty text and one of blanks alone, so the layout code that follows has at least
    // one glyph whose ink it can measure.
    if (text.find_first_not_of(' ') == std::string_view::npos) {
      Problem(node, std::string(what) + " is empty; write the words to show");
      return false;
    }
    for (std::size_t pos = 0; pos < text.size();) {
      // Kept because decoding moves `pos` on, and the message needs the place where the character
      // began.
      const std::size_t at = pos;
      const char32_t u = pc::DecodeUtf8(text, pos);
      // A blank needs no glyph: it is spacing, and it has no entry in an `x` list either.
      if (u == U' ') continue;
      // The test for 0x80 must come before the cast to one byte. Without it U+0161 would be cut
      // down to 0x61 and pass as the letter a.
      if (u >= 0x80 || SmallGlyph(static_cast<std::uint8_t>(u), sets) == nullptr) {
        const std::string ch =
            u >= 32 && u < 127 ? Quoted(std::string(text.substr(at, 1))) : CharacterNamed(u);
        const std::string extended = "glyphs = \"" + std::string(kExtendedGlyphs) + "\" has " +
                                     DrawableCharacters(GlyphSets::kExtended);
        // With the original sets the message lists what they draw and then what the extended ones
        // would, since changing `glyphs` may be all the form needs. With the extended sets there
        // is just the one list.
        Problem(node, std::string(what) + " holds " + ch + ", which the pixel font can't draw" +
                          (sets == GlyphSets::kOriginal
                               ? " with glyphs = \"" + std::string(kOriginalGlyphs) +
                                     "\"; it has " + DrawableCharacters(sets) + "; " + extended
                               : "; " + extended));
        return false;
      }
    }
    // From here on the text is known to be ASCII with a glyph for each non-blank, so the layout
    // functions can walk it byte by byte.
    return true;
  }

  std::optional<FormQuestion> Question(const toml::table& table, std::string_view where) {
    KnownKeys(table, where, {"prompt", "label", "max", "start", "x"});
    // The keys are read before the first return, so one reading reports the faults of several keys
    // of the same question.
    const auto prompt = String(table, "prompt", where, true);
    const auto label = String(table, "label", where, true);
    const auto max = Integer(table, "max", where, 1, kAnswerLength, false);
    const auto start = Integer(table, "start", where, -320, 640, false);
    const auto x = Columns(table, where);
    if (!prompt || !label) return std::nullopt;
    // The key exists, since `prompt` holds a value, so the pointer can be followed. The same holds
    // for the label below.
    const toml::node& prompt_node = *table.get("prompt");
    FormQuestion question;
    question.max_length = max ? static_cast<int>(*max) : kAnswerLength;
    const auto file_label = Cp437Text(*table.get("label"), *label, "label");
    if (!file_label || !Drawable(prompt_node, *prompt, "prompt")) return std::nullopt;
    // Measured after the conversion, so the limit counts characters as the file will hold them and
    // not the form's UTF-8 bytes.
    if (file_label->size() > kMaxFileLine) {
      Problem(*table.get("label"),
              "label is longer than " + std::to_string(kMaxFileLine) + " characters; shorten it");
      return std::nullopt;
    }
    question.label = *file_label;
    question.prompt.text = *prompt;
    if (x) {
      // Must come before `WarnCrammed`, which takes one entry of the list per non-blank character
      // and has no bounds check of its own.
      if (!OneColumnAGlyph(table, where, *prompt, *x)) return std::nullopt;
      WarnCrammed(table, where, *prompt, *x);
      question.prompt.offsets = *x;
    } else {
      // Following the result without a test counts on `Drawable` having accepted the text with
      // these same sets above.
      question.prompt.offsets = *SpaceGlyphs(*prompt, sets);
    }
    const TextInk ink = InkOfText(*prompt, question.prompt.offsets, sets);
    // The offsets are relative to the start column, so a given `start` moves the whole prompt.
    // Without one the column is worked out from the ink, so that the visible part is what gets
    // centred.
    question.prompt.start_x = start ? static_cast<std::int16_t>(*start) : CentredPromptStart(ink);
    // The left end reaches `kPromptPasses - 1` columns further than the ink alone. With ink from 0
    // to 99 and a start at 40, the right end is 139 and the left end is 40 less those extra
    // columns.
    const int left = question.prompt.start_x - (kPromptPasses - 1) + ink.left;
    const int right = question.prompt.start_x + ink.right;
    // Tested for given and computed layouts alike: a text too long for the band fails here even
    // when it was spaced by the rule.
    if (left < kPromptLeft || right > kPromptRight) {
      Problem(prompt_node, "the prompt " + Quoted(*prompt) + " reaches columns " +
                               std::to_string(left) + " to " + std::to_string(right) +
                               ", beyond the prompt band's " + std::to_string(kPromptLeft) +
                               " to " + std::to_string(kPromptRight) + "; shorten it or move it");
      return std::nullopt;
    }
    return question;
  }

  // Warns where a text's explicit `x` list (relative to any origin) draws a
  // glyph over the one before it, or leaves a gap inside a word nearer a word
  // gap than a glyph gap: the list was made for other words (a renamed role of the
  // same length keeps the old word's columns).
  void WarnCrammed(const toml::table& table, std::string_view where, std::string_view text,
                   const std::vector<std::int16_t>& x) {
    const std::string advice = "; delete x, start and row to let moonform lay out your own words";
    // Counts glyphs, not characters, because blanks have no entry in `x`. In "to be" the b is the
    // fourth character but takes x[2].
    std::size_t k = 0;
    const Glyph* before = nullptr;
    char before_ch = 0;
    int before_right = 0;
    for (char ch : text) {
      if (ch == ' ') {
        // Forgets the glyph before, so the space between two words is not measured as a gap inside
        // one.
        before = nullptr;
        continue;
      }
      const Glyph* glyph = SmallGlyph(static_cast<std::uint8_t>(ch), sets);
      // The index moves on before the test for a missing glyph, which keeps it in step with the
      // list even when a character is passed over.
      const int origin = x[k++];
      if (glyph == nullptr) continue;
      const GlyphInk ink = InkOf(*glyph);
      if (before != nullptr) {
        // The number of blank columns between the two inks. If one ends at column 5 and the next
        // begins at 8, the gap is 8 - 5 - 1 = 2, columns 6 and 7. Neighbours that just touch give
        // 0, and a negative gap means they share columns.
        const int gap = origin + ink.left - before_right - 1;
        const std::string pair = Quoted(std::string(1, before_ch)) + " and " +
                                 Quoted(std::string(1, ch)) + " in " + Quoted(std::string(text));
        if (gap < 0) {
          warnings.push_back(
              {static_cast<int>(table.get("x")->source().begin.line),
               static_cast<int>(table.get("x")->source().begin.column),
               "x in " + std::string(where) + " draws " + pair + " over each other" + advice});
          // One warning per text is enough: a list made for other words is likely wrong in several
          // places, and the advice would be the same.
          return;
        }
        // A gap nearer a word gap than a glyph gap reads as a word gap.
        if (2 * gap > kGlyphGap + kWordGap) {
          warnings.push_back({static_cast<int>(table.get("x")->source().begin.line),
                              static_cast<int>(table.get("x")->source().begin.column),
                              "x in " + std::string(where) + " leaves " + std::to_string(gap) +
                                  " blank columns between " + pair + ", which reads as a word gap" +
                                  advice});
          return;
        }
      }
      before = glyph;
      before_ch = ch;
      before_right = origin + ink.right;
    }
  }

  // Whether a text's explicit `x` list gives one column to each of its glyphs
  // (every character but the blank); a fault is reported at the list.
  bool OneColumnAGlyph(const toml::table& table, std::string_view where, const std::string& text,
                       const std::vector<std::int16_t>& x) {
    // Counts bytes, which equals the number of glyphs because `Drawable` has already limited the
    // text to ASCII.
    const auto glyphs = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
    if (x.size() == glyphs) return true;
    Problem(*table.get("x"), "x in " + std::string(where) + " lists " + std::to_string(x.size()) +
                                 " columns for " + std::to_string(glyphs) +
                                 " glyphs; give one per glyph");
    return false;
  }

  // A menu line's word and layout; the row is settled once all lines are known.
  std::optional<MenuWord> Word(const toml::table& table, std::string_view where,
                               std::optional<std::int64_t>& row) {
    const auto name = String(table, "name", where, true);
    // Goes out through the parameter, so the caller has the row to record even when the word
    // itself turns out faulty and none is returned.
    row = Integer(table, "row", where, kMenuTop + 1, kMenuBottom - 8, false);
    const auto x = Columns(table, where);
    // The missing name is tested first; otherwise `table.get("name")` could be null when followed.
    if (!name || !Drawable(*table.get("name"), *name, "name")) return std::nullopt;
    MenuWord word;
    word.text = *name;
    if (x) {
      if (!OneColumnAGlyph(table, where, *name, *x)) return std::nullopt;
      WarnCrammed(table, where, *name, *x);
      word.x = *x;
    } else {
      // The rule's offsets start from the word's own origin, while a menu word stores screen
      // columns, so the centred start is added to each. Offsets 0, 6 and 12 with a start of 100
      // become 100, 106 and 112. A prompt instead keeps its offsets and start apart.
      std::vector<std::int16_t> offsets = *SpaceGlyphs(*name, sets);
      const std::int16_t first = CentredMenuStart(InkOfText(*name, offsets, sets));
      for (std::int16_t& o : offsets) o = static_cast<std::int16_t>(o + first);
      word.x = offsets;
    }
    // Columns are absolute here, so the ink is measured from column 0.
    std::vector<std::int16_t> relative = word.x;
    const TextInk ink = InkOfText(*name, relative, sets);
    if (ink.left < kMenuLeft || ink.right > kMenuRight) {
      Problem(*table.get("name"),
              "the menu word " + Quoted(*name) + " reaches columns " + std::to_string(ink.left) +
                  " to " + std::to_string(ink.right) +
                  ", beyond the room between "
                  "the arrows, " +
                  std::to_string(kMenuLeft) + " to " + std::to_string(kMenuRight) + "; shorten it");
      return std::nullopt;
    }
    return word;
  }

  std::vector<ClosingLine> Closing(const toml::table& table, std::string_view key,
                                   std::size_t name_length) {
    std::vector<ClosingLine> lines;
    const toml::array* list = Array(table, key, "[closing] " + std::string(key));
    if (list == nullptr) return lines;
    for (const toml::node& item : *list) {
      const std::string where = "a line of [closing] " + std::string(key);
      if (!item.is_table()) {
        Problem(item, where + " must be { text = \"...\", colour = N }");
        // A faulty line is passed over and the next ones are still checked, so the list returned
        // may be shorter than the form's. The recorded problem keeps such a list from reaching the
        // caller of `Read`.
        continue;
      }
      const toml::table& line = *item.as_table();
      KnownKeys(line, where, {"text", "colour"});
      const auto text = String(line, "text", where, true);
      // The bounds are those of a 16-bit signed integer, which the cast at the end relies on.
      const auto colour = Integer(line, "colour", where, -32768, 32767, true);
      if (!text || !colour) continue;
      const auto bytes = Cp437Text(*line.get("text"), *text, "the closing text");
      if (!bytes) continue;
      // A row of x's takes the place of the longest file name, so the width is tested for the
      // worst case. With a name of 12 characters, "Send {file} now" counts as 5 + 12 + 4 = 21.
      const std::string shown = FillInFileName(*bytes, std::string(name_length, 'x'));
      if (shown.size() > 79) {
        Problem(*line.get("text"), "the closing text is " + std::to_string(shown.size()) +
                                       " characters wide with the file's name; the text "
                                       "screen takes 79; shorten it");
        continue;
      }
      // Stores the text with "{file}" still in it; the filled-in copy served only to measure the
      // width.
      lines.push_back({*bytes, static_cast<std::int16_t>(*colour)});
    }
    return lines;
  }

  std::optional<Form> Read(const toml::table& root);

 private:
  // The parts of a form, in the order they are read (and their faults
  // found): each fills its part of `form`.
  bool ReadFormat(const toml::table& root);
  void ReadLook(const toml::table& root, Form& form);
  void ReadLogo(const toml::table& root, Form& form);
  void ReadCommon(const toml::table& root, Form& form);
  void ReadRoles(const toml::table& root, Form& form);
  void ReadLeave(const toml::table& root, Form& form);
  void PlaceMenuRows(const toml::table& root, Form& form);
  void ReadFile(const toml::table& root, Form& form);
  void ReadClosing(const toml::table& root, Form& form);
  void ReadSubmit(const toml::table& root, Form& form);

  // A menu line's name, told once per line: no two alike (blanks and case
  // aside).
  void NoteMenuName(const toml::table& table, const std::string& name);

  // The helpers that measure and check texts read this, so it must be settled by `ReadLook` before
  // the first text is read.
  GlyphSets sets = GlyphSets::kExtended;
  const PictureSource& pictures_;
  // The menu's lines as read, in menu order, until their rows are placed:
  // each row as given (if it is) and its node.
  std::vector<std::optional<std::int64_t>> rows_;
  // Runs parallel to `rows_`: both get one entry per line together. An entry is null where the
  // form gives no row, and the others point into the parsed table, which must stay alive until the
  // rows are placed.
  std::vector<const toml::node*> row_nodes_;
  // Holds the names in small letters without blanks, the form in which `NoteMenuName` compares
  // them.
  std::set<std::string> menu_names_;
};

bool LeavesFolder(std::string_view path) {
  // The empty test comes first because `front` needs a character. Backslashes are refused anywhere
  // in the path, since on Windows they separate folders too and the split below knows just the
  // slash.
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return true;
  std::size_t start = 0;
  // Looks at the path part by part. "a/../b.png" is refused at its second part, while "a..b/c.png"
  // passes, because a part must be exactly ".." to count. After the last part `start` becomes size
  // + 1, which ends the loop.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<Form> Reader::Read(const toml::table& root) {
  KnownKeys(root, "the form",
            {"format", "title", "glyphs", "logo", "common", "role", "leave", "file", "closing",
             "submit"});
  // Without the right format number the other keys can't be judged by these rules, so nothing more
  // is read.
  if (!ReadFormat(root)) return std::nullopt;
  Form form;
  // The order of these calls matters. The look settles the glyph sets for the texts, the common
  // questions are counted into each role's total, and the roles record their rows before the leave
  // line does.
  ReadLook(root, form);
  ReadLogo(root, form);
  ReadCommon(root, form);
  ReadRoles(root, form);
  ReadLeave(root, form);
  // A role that is no table, or a missing [leave], records no row. The row lists could then be
  // shorter than the menu, and the placing would read past their end.
  if (problems.empty()) PlaceMenuRows(root, form);
  // Comes before the closing screen, whose line widths depend on the extension read here.
  ReadFile(root, form);
  ReadClosing(root, form);
  ReadSubmit(root, form);
  if (!problems.empty()) return std::nullopt;
  return form;
}

bool Reader::ReadFormat(const toml::table& root) {
  const toml::node* format = root.get("format");
  if (format == nullptr) {
    Problem(toml::source_region{{1, 1}, {1, 1}, nullptr},
            "the form needs format = 1 as its first line");
    return false;
  }
  if (!format->is_integer() || format->as_integer()->get() != kFormat) {
    Problem(*format, "this moonform reads forms of format = 1");
    return false;
  }
  return true;
}

// The glyph sets (which every text after them is drawn with) and the title.
void Reader::ReadLook(const toml::table& root, Form& form) {
  if (const auto glyphs = String(root, "glyphs", "the form", false)) {
    if (*glyphs == kOriginalGlyphs) {
      sets = GlyphSets::kOriginal;
    } else if (*glyphs != kExtendedGlyphs) {
      // The sets stay at the extended ones after an unknown value, so the texts that follow can
      // still be checked.
      Problem(*root.get("glyphs"), "glyphs is \"" + std::string(kOriginalGlyphs) + "\" or \"" +
                                       std::string(kExtendedGlyphs) + "\"");
    }
  }
  form.glyphs = sets;
  form.title = String(root, "title", "the form", false).value_or(std::string(kDefaultTitle));
  // The size is in bytes, so letters beyond ASCII count more than once. The cast to unsigned keeps
  // their bytes from being negative where char is signed, which would make them look like control
  // characters. The default title must itself pass this test, as the message follows the `title`
  // node.
  if (form.title.size() > kMaxTitle ||
      std::any_of(form.title.begin(), form.title.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
    Problem(*root.get("title"),
            "the title is one line of at most " + std::to_string(kMaxTitle) + " bytes");
  }
}

void Reader::ReadLogo(const toml::table& root, Form& form) {
  const toml::table* logo = Table(root, "logo", "[logo]");
  if (logo == nullptr) return;
  KnownKeys(*logo, "[logo]", {"picture"});
  const auto path = String(*logo, "picture", "[logo]", true);
  if (!path) return;
  const toml::node& node = *logo->get("picture");
  // Must come before the picture source is called, which is promised a path already checked.
  if (LeavesFolder(*path)) {
    Problem(node, "the picture " + Quoted(*path) +
                      " must be a file in the form's folder or below it (a relative path "
                      "without ..)");
    return;
  }
  std::string reason;
  const std::optional<Picture> picture = pictures_(*path, &reason);
  if (!picture) {
    Problem(node, "the picture " + Quoted(*path) + " can't be read: " + reason);
    return;
  }
  // The picture is scaled while the form is read, so the form holds the finished pixels of the box
  // and not the picture.
  form.logo = FitLogo(*picture);
}

void Reader::ReadCommon(const toml::table& root, Form& form) {
  if (const toml::array* common = Array(root, "common", "[[common]]")) {
    for (const toml::node& item : *common) {
      if (!item.is_table()) {
        Problem(item, "[[common]] entries are tables");
        continue;
      }
      // A faulty question is left out of the list, its problem already recorded by `Question`.
      if (auto q = Question(*item.as_table(), "[[common]]")) form.common.push_back(std::move(*q));
    }
  }
  // Complains of an absent key, or of a list that is there but empty. If other problems are known,
  // an empty result may come from a faulty question already reported, so nothing is added.
  if (root.get("common") == nullptr || (form.common.empty() && problems.empty())) {
    Problem(root,
            "the form needs a [[common]] question, the first of which asks for the handle "
            "that names the file");
  }
}

void Reader::NoteMenuName(const toml::table& table, const std::string& name) {
  std::string key;
  // "New Member" and "newmember" give the same key, so the second of them is refused.
  for (char c : name)
    if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!menu_names_.insert(key).second) {
    Problem(*table.get("name"), "the menu has " + Quoted(name) +
                                    " twice; give each line its "
                                    "own name");
  }
}

void Reader::ReadRoles(const toml::table& root, Form& form) {
  const toml::array* roles = Array(root, "role", "[[role]]");
  if (roles == nullptr || roles->empty()) {
    Problem(root, "the form needs at least one [[role]]");
    return;
  }
  // Points at the first role too many and reads none of them, which spares the author a list of
  // faults in roles that have to go anyway.
  if (roles->size() > Form::kMaxRoles) {
    Problem((*roles)[Form::kMaxRoles], "the form has " + std::to_string(roles->size()) +
                                           " roles; at most " + std::to_string(Form::kMaxRoles) +
                                           " fit the menu");
    return;
  }
  for (const toml::node& item : *roles) {
    if (!item.is_table()) {
      Problem(item, "[[role]] entries are tables");
      continue;
    }
    const toml::table& table = *item.as_table();
    KnownKeys(table, "[[role]]", {"name", "header", "row", "x", "question"});
    std::optional<std::int64_t> row;
    // `row` is filled in by the call even when no word comes back.
    auto word = Word(table, "[[role]]", row);
    const auto header = String(table, "header", "[[role]]", true);
    FormRole role;
    if (header) {
      if (auto bytes = Cp437Text(*table.get("header"), *header, "the header")) {
        if (bytes->size() > kMaxFileLine) {
          Problem(*table.get("header"),
                  "the header is longer than " + std::to_string(kMaxFileLine) + " characters");
        }
        role.header = *bytes;
      }
    }
    // The list is optional: a role without questions of its own asks the common ones.
    if (const toml::array* questions = Array(table, "question", "[[role.question]]")) {
      for (const toml::node& q : *questions) {
        if (!q.is_table()) {
          Problem(q, "[[role.question]] entries are tables");
          continue;
        }
        if (auto question = Question(*q.as_table(), "[[role.question]]"))
          role.questions.push_back(std::move(*question));
      }
    }
    // Adds the common questions to the role's own, so 3 common ones and 5 of the role count as 8.
    // Questions left out for a fault aren't counted, so this may show up only once those are
    // mended.
    const std::size_t asked = form.common.size() + role.questions.size();
    if (asked > Form::kMaxQuestions) {
      Problem(table, "the role asks " + std::to_string(asked) +
                         " questions with the common ones; at most " +
                         std::to_string(Form::kMaxQuestions) + " are taken");
    }
    if (word) {
      NoteMenuName(table, word->text);
      role.word = std::move(*word);
    }
    // Recorded even when the word was faulty, so that the two row lists and the form's roles grow
    // together and an index means the same line in each.
    rows_.push_back(row);
    row_nodes_.push_back(table.get("row"));
    form.roles.push_back(std::move(role));
  }
}

void Reader::ReadLeave(const toml::table& root, Form& form) {
  const toml::table* leave = Table(root, "leave", "[leave]");
  if (leave == nullptr) {
    Problem(root,
            "the form needs [leave] with the name of the menu's last line, which ends "
            "the show without a file");
    return;
  }
  KnownKeys(*leave, "[leave]", {"name", "row", "x"});
  std::optional<std::int64_t> row;
  if (auto word = Word(*leave, "[leave]", row)) {
    NoteMenuName(*leave, word->text);
    form.leave = std::move(*word);
  }
  // Goes in after the roles' entries, because `PlaceMenuRows` takes the last entry for the leave
  // line.
  rows_.push_back(row);
  row_nodes_.push_back(leave->get("row"));
}

// The menu's rows: as given, or by the rule; in order, far enough apart that
// the arrows of neighbouring lines don't overlap. Only for a menu read
// without a fault, whose every line has its row read.
void Reader::PlaceMenuRows(const toml::table& root, Form& form) {
  const int lines = form.MenuLines();
  // Lies far above the screen, so the first line has no neighbour to stand too close to.
  int before = -1000;
  for (int line = 1; line <= lines; ++line) {
    const auto& given = rows_[static_cast<std::size_t>(line - 1)];
    // Given and computed rows can be mixed in one menu, and the distance test below then applies
    // between them as well.
    const auto y = given ? static_cast<std::int16_t>(*given) : MenuRow(line, lines);
    // A row above the line before gives a negative difference, so this one test covers the order
    // as well as the distance.
    if (y - before < kMenuPitch) {
      // Null for a line placed by the rule, for instance when a row given to the line before
      // crowds it. The problem is then told at the form as a whole.
      const toml::node* node = row_nodes_[static_cast<std::size_t>(line - 1)];
      Problem(node != nullptr ? node->source() : root.source(),
              "menu line " + std::to_string(line) + " stands at row " + std::to_string(y) +
                  ", less than " + std::to_string(kMenuPitch) +
                  " rows below the line before; move it down");
    }
    // Moves on even after a fault, so the next line is compared with its direct neighbour.
    before = y;
    (line < lines ? form.roles[static_cast<std::size_t>(line - 1)].word : form.leave).y = y;
  }
}

void Reader::ReadFile(const toml::table& root, Form& form) {
  const toml::table* file = Table(root, "file", "[file]");
  if (file == nullptr) return;
  KnownKeys(*file, "[file]", {"banner", "extension"});
  if (const auto extension = String(*file, "extension", "[file]", false)) {
    // The length includes the dot, so 2 to 9 means 1 to 8 characters after it; ".APP" has 4. The
    // length is tested first because `front` needs a character to be there.
    const bool good = extension->size() >= 2 && extension->size() <= 9 &&
                      extension->front() == '.' &&
                      std::all_of(extension->begin() + 1, extension->end(), [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
                      });
    if (!good) {
      Problem(*file->get("extension"),
              "the extension is a dot and 1 to 8 letters, digits, "
              "_ or - (\".APP\")");
    } else {
      // Set before the banner is read, as the length of the file's name there depends on it.
      form.extension = *extension;
    }
  }
  if (const auto banner = String(*file, "banner", "[file]", false)) {
    const toml::node& node = *file->get("banner");
    // One file line per line of the text; a final line end adds none.
    std::size_t start = 0;
    bool good = true;
    // Ends at the first bad line, so a banner gives one such problem at a time. "A\n\nB\n" yields
    // three lines: the blank one in the middle stays.
    while (good && start < banner->size()) {
      std::size_t end = banner->find('\n', start);
      if (end == std::string::npos) end = banner->size();
      std::string_view text = std::string_view(*banner).substr(start, end - start);
      // Takes off the carriage return of a line end written as CR and LF, so both styles of line
      // end give the same lines.
      if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
      start = end + 1;
      const auto line = Cp437Text(node, text, "the banner");
      good = line.has_value();
      // "{file}" stands for the file's whole name, as long as it can be.
      const std::size_t name_length = 8 + form.extension.size();
      if (good && FillInFileName(*line, std::string(name_length, 'x')).size() > kMaxFileLine) {
        Problem(node,
                "a banner line is longer than " + std::to_string(kMaxFileLine) + " characters" +
                    (line->find("{file}") != std::string::npos ? " with the file's name" : ""));
        good = false;
      }
      // The line keeps its "{file}", as the file's real name isn't known until there is an answer
      // to name it by.
      if (good) form.banner.push_back(*line);
    }
    if (form.banner.size() > kMaxBannerLines) {
      Problem(node, "the banner has " + std::to_string(form.banner.size()) + " lines; at most " +
                        std::to_string(kMaxBannerLines) + " are taken");
    }
  }
}

// Where the application goes: the board's address, and the player's line.
void Reader::ReadSubmit(const toml::table& root, Form& form) {
  const toml::table* submit = Table(root, "submit", "[submit]");
  if (submit == nullptr) return;
  KnownKeys(*submit, "[submit]", {"url", "note"});
  FormSubmit out;
  if (const auto url = String(*submit, "url", "[submit]", true)) {
    // An empty string means that the address is accepted; otherwise the string says what is wrong
    // with it.
    if (const std::string problem = SubmitUrlProblem(*url); !problem.empty()) {
      Problem(*submit->get("url"), "url in [submit]: " + problem);
    } else {
      out.url = *url;
    }
  }
  if (const auto note = String(*submit, "note", "[submit]", false)) {
    // An empty note is refused rather than taken as absent; to have none, the key is left out. The
    // length is in bytes of UTF-8.
    bool good = !note->empty() && note->size() <= kMaxSubmitNote;
    for (std::size_t pos = 0; good && pos < note->size();) {
      const char32_t c = pc::DecodeUtf8(*note, pos);
      // Refuses the replacement for malformed bytes and the control characters: below 32, 127, and
      // 0x80 to 0x9F. As a line end is 10, this also keeps the note to one line.
      good = c != U'\uFFFD' && c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0);
    }
    if (!good) {
      Problem(*submit->get("note"), "note in [submit] is one line of 1 to " +
                                        std::to_string(kMaxSubmitNote) +
                                        " bytes of UTF-8 without control characters");
    } else {
      out.note = *note;
    }
  }
  form.submit = std::move(out);
}

void Reader::ReadClosing(const toml::table& root, Form& form) {
  const toml::table* closing = Table(root, "closing", "[closing]");
  if (closing == nullptr) return;
  KnownKeys(*closing, "[closing]", {"after_application", "always"});
  // The same longest name as for the banner, from the extension already read or its default.
  const std::size_t name_length = 8 + form.extension.size();
  form.after_application = Closing(*closing, "after_application", name_length);
  form.always = Closing(*closing, "always", name_length);
  // The limit is on the two lists together, not on each one.
  if (form.after_application.size() + form.always.size() > kMaxClosingLines) {
    Problem(*closing, "the closing screen has more than " + std::to_string(kMaxClosingLines) +
                          " lines; the text screen has " + std::to_string(platform::kTextRows) +
                          " rows");
  }
}

}  // namespace

std::string ProblemLine(std::string_view file, const FormProblem& problem) {
  std::string out = quoting::Shown(file);
  if (problem.line > 0) {
    out += ":" + std::to_string(problem.line);
    // The column is written only after a known line, since a lone number would read as the line.
    if (problem.column > 0) out += ":" + std::to_string(problem.column);
  }
  return out + ": " + problem.what;
}

std::string ProblemLines(std::string_view file, const std::vector<FormProblem>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size() && i < kMaxProblemLines; ++i) {
    out += ProblemLine(file, problems[i]) + "\n";
  }
  // With 25 problems the loop writes 20 lines and this adds "and 5 more faults". With exactly 20
  // nothing is added.
  if (problems.size() > kMaxProblemLines) {
    out += quoting::Shown(file) + ": and " + std::to_string(problems.size() - kMaxProblemLines) +
           " more faults\n";
  }
  return out;
}

FormResult ParseForm(std::string_view toml_text, const PictureSource& pictures) {
  FormResult result;
  // Tested before the parser sees the text, so an oversized form costs no parsing. Line and column
  // are 0 because the fault has no one place.
  if (toml_text.size() > kMaxFormBytes) {
    result.problems.push_back({0, 0,
                               "the form file is larger than " +
                                   std::to_string(kMaxFormBytes >> 20) +
                                   " MiB; a form is a short text"});
    return result;
  }
  FormProblem problem;
  const std::optional<toml::table> root = ParseTomlSafely(toml_text, &problem);
  // Text that is no valid TOML gives a single problem, as there is no table in which to look for
  // more.
  if (!root) {
    result.problems.push_back(std::move(problem));
    return result;
  }
  Reader reader(pictures);
  // The reader keeps pointers into `root` while it works, so the table has to stay alive through
  // this call.
  result.form = reader.Read(*root);
  result.problems = std::move(reader.problems);
  result.warnings = std::move(reader.warnings);
  // Faults are found in the order the parts are read, which need not be the order of the file.
  // Sorting lets the author go through them from top to bottom, and being stable it leaves faults
  // at the same place in the order found.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const FormProblem& a, const FormProblem& b) {
                     return std::tie(a.line, a.column) < std::tie(b.line, b.column);
                   });
  // Holds the rule of `FormResult` at the one way out: where there are problems there is no form.
  // The warnings are left in place either way.
  if (!result.problems.empty()) result.form.reset();
  return result;
}

}  // namespace moonform::formfile
