// SPDX-License-Identifier: GPL-2.0-or-later
#include "formfile/form_file.h"

// toml++ 3.3 checks its parser's expectations with assertions, which a
// release build turns into assumptions of the optimiser, and some of which a
// hostile form breaks (a sign beginning a table's name, a "}" closing an
// array). Here they are checked in every build: a broken one throws
// `BrokenParserAssertion`, which reads as a fault of the form. (The few in
// functions that throw nothing are about the library's own use, not about
// the text it reads.)
namespace moonform::formfile {
struct BrokenParserAssertion {};
}  // namespace moonform::formfile
#pragma push_macro("NDEBUG")
#undef NDEBUG
#define TOML_ASSERT(expr) \
  ((expr) ? static_cast<void>(0) : throw ::moonform::formfile::BrokenParserAssertion{})
#pragma GCC diagnostic push
#ifdef __clang__
#pragma GCC diagnostic ignored "-Wexceptions"
#else
#pragma GCC diagnostic ignored "-Wterminate"
#endif
#include <toml++/toml.h>
#pragma GCC diagnostic pop
#pragma pop_macro("NDEBUG")

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <set>

#include "appfile/app_file.h"
#include "finale/closing_screen.h"
#include "form/layout.h"
#include "gfx/font.h"
#include "gfx/spacing.h"
#include "pc/cp437.h"
#include "pc/dac.h"
#include "platform/text_screen.h"
#include "quoting/shown.h"

namespace moonform::formfile {
namespace {

// The two words the key `glyphs` takes. `Read` compares against them and `FormToToml` writes them,
// so a change here changes both directions at once.
constexpr std::string_view kOriginalGlyphs = "original";
constexpr std::string_view kExtendedGlyphs = "extended";
// Nine characters, one more than the 8 of a handle that go into a file name, so the summary shows
// the cut as well as the extension.
constexpr std::string_view kSampleHandle = "Night Owl";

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

// Joins the names with a comma and a blank for `KnownKeys`, which puts the allowed keys into its
// message.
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
  // Only a reference is kept, so the picture source must outlive the reader. In `ParseForm` it
  // does: it is the caller's argument.
  explicit Reader(const PictureSource& pictures) : pictures_(pictures) {}

  // In the order found, not the order of the text. `ParseForm` moves the list out after `Read` and
  // sorts it. `Read` also asks whether it is empty before steps that need faultless input.
  std::vector<FormProblem> problems;

  // The form that takes a bare region serves problems with no node to point at, such as a missing
  // `format` or the place of a key. The overload below passes a node's own region on to it.
  void Problem(const toml::source_region& where, std::string what) {
    problems.push_back({static_cast<int>(where.begin.line), static_cast<int>(where.begin.column),
                        std::move(what)});
  }
  void Problem(const toml::node& node, std::string what) {
    Problem(node.source(), std::move(what));
  }

  // Every key of `table` must be one of `keys`.
  void KnownKeys(const toml::table& table, std::string_view where,
                 std::initializer_list<std::string_view> keys) {
    // The comparison is exact, so a key in other letter case counts as unknown. The problem stands
    // at the key and not at its value, and the loop goes on, so several misspelt keys are reported
    // in one run.
    for (const auto& [key, value] : table) {
      if (std::find(keys.begin(), keys.end(), key.str()) == keys.end()) {
        Problem(key.source(), "unknown key " + Quoted(key.str()) + " in " + std::string(where) +
                                  "; its keys are " + KeyList(keys));
      }
    }
  }

  // Null means absent or of the wrong type, and only the wrong type is reported here. A caller
  // that can't do without the table has to report its absence itself, as `Read` does for [leave].
  const toml::table* Table(const toml::table& parent, std::string_view key,
                           std::string_view where) {
    const toml::node* node = parent.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
      Problem(*node, std::string(where) + " must be a table ([" + std::string(key) + "])");
      return nullptr;
    }
    return node->as_table();
  }

  // Follows the same rule as `Table`: an absent list gives null in silence, a value of another
  // type gives null and a problem.
  const toml::array* Array(const toml::table& parent, std::string_view key,
                           std::string_view where) {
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
    // An empty result therefore has two meanings: the key is absent, or its value was refused and
    // a problem noted. Callers may go on with a default in both cases, because one noted problem
    // is enough for `Read` to return no form.
    const toml::node* node = table.get(key);
    if (node == nullptr) {
      // There is no node to point at when the key is missing, so the message stands at the table
      // that lacks it.
      if (required)
        Problem(table, std::string(where) + " needs " + std::string(key) + " = \"...\"");
      return std::nullopt;
    }
    if (!node->is_string()) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " must be a string");
      return std::nullopt;
    }
    // A result also promises that `table.get(key)` is not null. Callers use this to fetch the node
    // again for later messages without another test.
    return node->as_string()->get();
  }

  // Both bounds are included. A value outside them is reported and dropped, so what comes back
  // fits the narrower types the callers cast it to, provided they ask for bounds that do.
  std::optional<std::int64_t> Integer(const toml::table& table, std::string_view key,
                                      std::string_view where, std::int64_t low, std::int64_t high,
                                      bool required) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
      if (required) Problem(table, std::string(where) + " needs " + std::string(key) + " = N");
      return std::nullopt;
    }
    if (!node->is_integer()) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " must be a whole number");
      return std::nullopt;
    }
    const std::int64_t value = node->as_integer()->get();
    if (value < low || value > high) {
      Problem(*node, std::string(key) + " in " + std::string(where) + " is " +
                         std::to_string(value) + "; it must be " + std::to_string(low) + " to " +
                         std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  // Reads the optional list `x`. For a prompt the numbers are offsets from its start column, for a
  // menu word they are columns of the screen; this method doesn't tell them apart, its callers do.
  std::optional<std::vector<std::int16_t>> Columns(const toml::table& table,
                                                   std::string_view where) {
    const toml::array* list = Array(table, "x", where);
    if (list == nullptr) return std::nullopt;
    std::vector<std::int16_t> columns;
    for (const toml::node& item : *list) {
      // The type is tested first, because `as_integer()` gives null for anything else. The bounds
      // are a coarse limit of one screen width to either side, which keeps the cast to 16 bits
      // exact; the real limits are checked on the ink later.
      if (!item.is_integer() || item.as_integer()->get() < -320 || item.as_integer()->get() > 640) {
        Problem(item, "x in " + std::string(where) + " must list whole numbers of columns");
        // One bad entry drops the whole list, since a shorter list would pair the remaining
        // columns with the wrong glyphs.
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
    // The loop has no step of its own: `DecodeUtf8` moves `pos` past the character it read.
    for (std::size_t pos = 0; pos < utf8.size();) {
      const char32_t c = pc::DecodeUtf8(utf8, pos);
      // U+FFFD counts as having no byte without asking the table, so it ends in the same message
      // as a character the code page lacks.
      const std::optional<std::uint8_t> byte =
          c == U'\uFFFD' ? std::nullopt : pc::UnicodeToCp437(c);
      if (!byte) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        Problem(node, std::string(what) + " holds " + code +
                          ", which code page 437 lacks; use a character the PC's text mode has");
        return std::nullopt;
      }
      // One byte goes out per character, so the size of the result is its width in characters.
      // Length limits are therefore checked on the result and not on the UTF-8 text, where an
      // accented letter takes two bytes.
      out.push_back(static_cast<char>(*byte));
    }
    return out;
  }

  // Text drawn in the small set: ASCII with a glyph for every non-blank.
  bool Drawable(const toml::node& node, std::string_view text, std::string_view what) {
    // Refusing empty and all-blank text here means that a text which passes has at least one
    // glyph, so `InkOfText` measures real ink and not its empty 0 to -1.
    if (text.find_first_not_of(' ') == std::string_view::npos) {
      Problem(node, std::string(what) + " is empty; write the words to show");
      return false;
    }
    for (char c : text) {
      if (c == ' ') continue;
      // This is the same lookup, with the same `sets`, that `SpaceGlyphs` makes. A text that
      // passes here can't make `SpaceGlyphs` return nothing, and callers rely on this when they
      // dereference its result.
      if (SmallGlyph(static_cast<std::uint8_t>(c), sets) == nullptr) {
        const auto b = static_cast<unsigned char>(c);
        // A byte beyond printable ASCII is only described: it may be one part of a longer UTF-8
        // character and would be broken text by itself.
        std::string ch =
            b >= 32 && b < 127 ? Quoted(std::string(1, c)) : "a character beyond ASCII";
        Problem(node, std::string(what) + " holds " + ch + ", which the pixel font can't draw" +
                          (sets == GlyphSets::kOriginal
                               ? " with glyphs = \"original\" (a..y without j and q, 3 "
                                 "and ?); glyphs = \"extended\" has a..z, 0..9 and . , ! ? ' - "
                                 ": / ( ) & +"
                               : "; it has a..z (capitals drawn as them), 0..9 and . , ! ? ' "
                                 "- : / ( ) & +"));
        // The first bad character ends the check, so a text in a foreign script gives one problem
        // and not one for each letter.
        return false;
      }
    }
    return true;
  }

  std::optional<FormQuestion> Question(const toml::table& table, std::string_view where) {
    KnownKeys(table, where, {"prompt", "label", "max", "start", "x"});
    const auto prompt = String(table, "prompt", where, true);
    const auto label = String(table, "label", where, true);
    const auto max = Integer(table, "max", where, 1, kAnswerLength, false);
    const auto start = Integer(table, "start", where, -320, 640, false);
    const auto x = Columns(table, where);
    if (!prompt || !label) return std::nullopt;
    const toml::node& prompt_node = *table.get("prompt");
    FormQuestion question;
    question.max_length = max ? static_cast<int>(*max) : kAnswerLength;
    const auto file_label = Cp437Text(*table.get("label"), *label, "label");
    if (!file_label || !Drawable(prompt_node, *prompt, "prompt")) return std::nullopt;
    if (file_label->size() > kMaxFileLine) {
      Problem(*table.get("label"),
              "label is longer than " + std::to_string(kMaxFileLine) + " characters; shorten it");
      return std::nullopt;
    }
    question.label = *file_label;
    question.prompt.text = *prompt;
    if (x) {
      if (!OneColumnAGlyph(table, where, *prompt, *x)) return std::nullopt;
      question.prompt.offsets = *x;
    } else {
      question.prompt.offsets = *SpaceGlyphs(*prompt, sets);
    }
    const TextInk ink = InkOfText(*prompt, question.prompt.offsets, sets);
    question.prompt.start_x = start ? static_cast<std::int16_t>(*start) : CentredPromptStart(ink);
    const int left = question.prompt.start_x - (kPromptPasses - 1) + ink.left;
    const int right = question.prompt.start_x + ink.right;
    if (left < kPromptLeft || right > kPromptRight) {
      Problem(prompt_node, "the prompt " + Quoted(*prompt) + " reaches columns " +
                               std::to_string(left) + " to " + std::to_string(right) +
                               ", beyond the prompt band's " + std::to_string(kPromptLeft) +
                               " to " + std::to_string(kPromptRight) + "; shorten it or move it");
      return std::nullopt;
    }
    return question;
  }

  // Whether a text's explicit `x` list gives one column to each of its glyphs
  // (every character but the blank); a fault is reported at the list.
  bool OneColumnAGlyph(const toml::table& table, std::string_view where, const std::string& text,
                       const std::vector<std::int16_t>& x) {
    // Counts what the drawing counts: "name or handle" has 14 characters but 12 glyphs, so its
    // list needs 12 columns.
    const auto glyphs = static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return c != ' '; }));
    if (x.size() == glyphs) return true;
    // The node exists, since `x` was read from this same table before the call.
    Problem(*table.get("x"), "x in " + std::string(where) + " lists " + std::to_string(x.size()) +
                                 " columns for " + std::to_string(glyphs) +
                                 " glyphs; give one per glyph");
    return false;
  }

  // A menu line's word and layout; the row is settled once all lines are known.
  std::optional<MenuWord> Word(const toml::table& table, std::string_view where,
                               std::optional<std::int64_t>& row) {
    const auto name = String(table, "name", where, true);
    // The bounds come from the arrows, which take rows y - 1 to y + 8: row 81 puts them on 80 to
    // 89 and row 141 on 140 to 149, the two ends of the band. `row` is set before the name is
    // judged, so the caller gets it even when no word comes back.
    row = Integer(table, "row", where, kMenuTop + 1, kMenuBottom - 8, false);
    const auto x = Columns(table, where);
    if (!name || !Drawable(*table.get("name"), *name, "name")) return std::nullopt;
    MenuWord word;
    word.text = *name;
    if (x) {
      if (!OneColumnAGlyph(table, where, *name, *x)) return std::nullopt;
      word.x = *x;
    } else {
      std::vector<std::int16_t> offsets = *SpaceGlyphs(*name, sets);
      // Ink of 0 to 39 gives (319 - 39) / 2 = 140, so the word covers 140 to 179, in the middle of
      // the 122 to 197 between the arrows.
      const std::int16_t first = CentredMenuStart(InkOfText(*name, offsets, sets));
      // From here on the numbers are columns of the screen, as a given `x` has them: offsets 0 and
      // 7 with a first column of 140 become 140 and 147.
      for (std::int16_t& o : offsets) o = static_cast<std::int16_t>(o + first);
      word.x = offsets;
    }
    // Columns are absolute here, so the ink is measured from column 0.
    std::vector<std::int16_t> relative = word.x;
    // `InkOfText` adds each glyph's ink to the number it is given, so absolute columns go in and
    // absolute edges come out, ready to compare with the arrows' limits.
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

  // Reads one of the two lists of closing lines; an absent list is simply empty. A faulty line is
  // reported and skipped and the rest are still read, so `name_length` has to be the longest file
  // name the form can give.
  std::vector<ClosingLine> Closing(const toml::table& table, std::string_view key,
                                   std::size_t name_length) {
    std::vector<ClosingLine> lines;
    const toml::array* list = Array(table, key, "[closing] " + std::string(key));
    if (list == nullptr) return lines;
    for (const toml::node& item : *list) {
      const std::string where = "a line of [closing] " + std::string(key);
      if (!item.is_table()) {
        Problem(item, where + " must be { text = \"...\", colour = N }");
        continue;
      }
      const toml::table& line = *item.as_table();
      KnownKeys(line, where, {"text", "colour"});
      const auto text = String(line, "text", where, true);
      // The bounds are those of the 16-bit field and no more, because values outside 1 to 7 have a
      // meaning too: they pick the white to gray rule.
      const auto colour = Integer(line, "colour", where, -32768, 32767, true);
      if (!text || !colour) continue;
      const auto bytes = Cp437Text(*line.get("text"), *text, "the closing text");
      if (!bytes) continue;
      // The width is measured with a name of x's in place of "{file}". With ".APP" the longest
      // name has 8 + 4 = 12 characters, so a text of 70 characters that holds "{file}" once comes
      // out 76 wide.
      const std::string shown = FillIn(*bytes, std::string(name_length, 'x'));
      if (shown.size() > 79) {
        Problem(*line.get("text"), "the closing text is " + std::to_string(shown.size()) +
                                       " characters wide with the file's name; the text "
                                       "screen takes 79; shorten it");
        continue;
      }
      // The text is kept with "{file}" still in it, since the real name depends on the handle the
      // applicant types. The filled-in copy served only for measuring.
      lines.push_back({*bytes, static_cast<std::int16_t>(*colour)});
    }
    return lines;
  }

  // Defined below, after the helpers it needs. It is meant to run once per reader: `sets` and
  // `problems` keep what a run left in them.
  std::optional<Form> Read(const toml::table& root);

  // The glyphs that texts are checked and spaced with. `Read` settles this before it reads any
  // prompt or menu word. A form that doesn't say gets the extended sets, unlike a `Form` made in
  // code, which starts with the original ones.
  GlyphSets sets = GlyphSets::kExtended;

 private:
  const PictureSource& pictures_;
};

// Tells from the text alone whether a picture's path may lead out of the form's folder: an empty
// or absolute path, one with a backslash, or one with a part that is exactly "..". So
// "art/../logo.png" is refused, while "art/my..logo.png" passes.
bool LeavesFolder(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) return true;
  std::size_t start = 0;
  while (start <= path.size()) {
    // Without a further slash `find` gives npos, and the minimum turns that into the end of the
    // path. `start` then becomes size + 1, which ends the loop after the last part.
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::optional<Form> Reader::Read(const toml::table& root) {
  KnownKeys(root, "the form",
            {"format", "title", "glyphs", "logo", "common", "role", "leave", "file", "closing"});
  const toml::node* format = root.get("format");
  if (format == nullptr) {
    Problem(toml::source_region{{1, 1}, {1, 1}, nullptr},
            "the form needs format = 1 as its first line");
    return std::nullopt;
  }
  if (!format->is_integer() || format->as_integer()->get() != kFormat) {
    Problem(*format, "this moonform reads forms of format = 1");
    return std::nullopt;
  }

  Form form;
  const auto glyphs = String(root, "glyphs", "the form", false);
  if (glyphs) {
    if (*glyphs == kOriginalGlyphs) {
      sets = GlyphSets::kOriginal;
    } else if (*glyphs != kExtendedGlyphs) {
      Problem(*root.get("glyphs"), "glyphs is \"original\" or \"extended\"");
    }
  }
  form.glyphs = sets;
  form.title = String(root, "title", "the form", false).value_or(std::string(kDefaultTitle));
  if (form.title.size() > kMaxTitle ||
      std::any_of(form.title.begin(), form.title.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; })) {
    Problem(*root.get("title"),
            "the title is one line of at most " + std::to_string(kMaxTitle) + " bytes");
  }

  if (const toml::table* logo = Table(root, "logo", "[logo]")) {
    KnownKeys(*logo, "[logo]", {"picture"});
    if (const auto path = String(*logo, "picture", "[logo]", true)) {
      const toml::node& node = *logo->get("picture");
      if (LeavesFolder(*path)) {
        Problem(node, "the picture " + Quoted(*path) +
                          " must be a file in the form's folder or below it (a relative path "
                          "without ..)");
      } else {
        std::string reason;
        const std::optional<Picture> picture = pictures_(*path, &reason);
        if (!picture) {
          Problem(node, "the picture " + Quoted(*path) + " can't be read: " + reason);
        } else {
          form.logo = FitLogo(*picture);
        }
      }
    }
  }

  if (const toml::array* common = Array(root, "common", "[[common]]")) {
    for (const toml::node& item : *common) {
      if (!item.is_table()) {
        Problem(item, "[[common]] entries are tables");
        continue;
      }
      if (auto q = Question(*item.as_table(), "[[common]]")) form.common.push_back(std::move(*q));
    }
  }
  if (root.get("common") == nullptr || (form.common.empty() && problems.empty())) {
    Problem(root,
            "the form needs a [[common]] question, the first of which asks for the handle "
            "that names the file");
  }

  std::vector<std::optional<std::int64_t>> rows;
  std::vector<const toml::node*> row_nodes;
  std::set<std::string> names;
  const auto note_name = [&](const toml::table& table, const std::string& name) {
    std::string key;
    for (char c : name)
      if (c != ' ') key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!names.insert(key).second) {
      Problem(*table.get("name"), "the menu has " + Quoted(name) +
                                      " twice; give each line its "
                                      "own name");
    }
  };
  const toml::array* roles = Array(root, "role", "[[role]]");
  if (roles == nullptr || roles->empty()) {
    Problem(root, "the form needs at least one [[role]]");
  } else if (roles->size() > Form::kMaxRoles) {
    Problem((*roles)[Form::kMaxRoles], "the form has " + std::to_string(roles->size()) +
                                           " roles; at most " + std::to_string(Form::kMaxRoles) +
                                           " fit the menu");
  } else {
    for (const toml::node& item : *roles) {
      if (!item.is_table()) {
        Problem(item, "[[role]] entries are tables");
        continue;
      }
      const toml::table& table = *item.as_table();
      KnownKeys(table, "[[role]]", {"name", "header", "row", "x", "question"});
      std::optional<std::int64_t> row;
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
      const std::size_t asked = form.common.size() + role.questions.size();
      if (asked > Form::kMaxQuestions) {
        Problem(table, "the role asks " + std::to_string(asked) +
                           " questions with the common ones; at most " +
                           std::to_string(Form::kMaxQuestions) + " are taken");
      }
      if (word) {
        note_name(table, word->text);
        role.word = std::move(*word);
      }
      rows.push_back(row);
      row_nodes.push_back(table.get("row"));
      form.roles.push_back(std::move(role));
    }
  }

  if (const toml::table* leave = Table(root, "leave", "[leave]")) {
    KnownKeys(*leave, "[leave]", {"name", "row", "x"});
    std::optional<std::int64_t> row;
    if (auto word = Word(*leave, "[leave]", row)) {
      note_name(*leave, word->text);
      form.leave = std::move(*word);
    }
    rows.push_back(row);
    row_nodes.push_back(leave->get("row"));
  } else {
    Problem(root,
            "the form needs [leave] with the name of the menu's last line, which ends "
            "the show without a file");
  }

  // The menu's rows: as given, or by the rule; in order, far enough apart
  // that the arrows of neighbouring lines don't overlap.
  if (problems.empty()) {
    const int lines = form.MenuLines();
    int before = -1000;
    for (int line = 1; line <= lines; ++line) {
      const auto& given = rows[static_cast<std::size_t>(line - 1)];
      const auto y = given ? static_cast<std::int16_t>(*given) : MenuRow(line, lines);
      if (y - before < kMenuPitch) {
        const toml::node* node = row_nodes[static_cast<std::size_t>(line - 1)];
        Problem(node != nullptr ? node->source() : root.source(),
                "menu line " + std::to_string(line) + " stands at row " + std::to_string(y) +
                    ", less than " + std::to_string(kMenuPitch) +
                    " rows below the line before; move it down");
      }
      before = y;
      (line < lines ? form.roles[static_cast<std::size_t>(line - 1)].word : form.leave).y = y;
    }
  }

  if (const toml::table* file = Table(root, "file", "[file]")) {
    KnownKeys(*file, "[file]", {"banner", "extension"});
    if (const auto banner = String(*file, "banner", "[file]", false)) {
      const toml::node& node = *file->get("banner");
      // One file line per line of the text; a final line end adds none.
      std::size_t start = 0;
      bool good = true;
      while (good && start < banner->size()) {
        std::size_t end = banner->find('\n', start);
        if (end == std::string::npos) end = banner->size();
        std::string_view text = std::string_view(*banner).substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        start = end + 1;
        const auto line = Cp437Text(node, text, "the banner");
        good = line.has_value();
        if (good && line->size() > kMaxFileLine) {
          Problem(node,
                  "a banner line is longer than " + std::to_string(kMaxFileLine) + " characters");
          good = false;
        }
        if (good) form.banner.push_back(*line);
      }
      if (form.banner.size() > kMaxBannerLines) {
        Problem(node, "the banner has " + std::to_string(form.banner.size()) + " lines; at most " +
                          std::to_string(kMaxBannerLines) + " are taken");
      }
    }
    if (const auto extension = String(*file, "extension", "[file]", false)) {
      const bool good =
          extension->size() >= 2 && extension->size() <= 9 && extension->front() == '.' &&
          std::all_of(extension->begin() + 1, extension->end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
          });
      if (!good) {
        Problem(*file->get("extension"),
                "the extension is a dot and 1 to 8 letters, digits, "
                "_ or - (\".APP\")");
      } else {
        form.extension = *extension;
      }
    }
  }

  if (const toml::table* closing = Table(root, "closing", "[closing]")) {
    KnownKeys(*closing, "[closing]", {"after_application", "always"});
    const std::size_t name_length = 8 + form.extension.size();
    form.after_application = Closing(*closing, "after_application", name_length);
    form.always = Closing(*closing, "always", name_length);
    if (form.after_application.size() + form.always.size() > kMaxClosingLines) {
      Problem(*closing, "the closing screen has more than " + std::to_string(kMaxClosingLines) +
                            " lines; the text screen has " + std::to_string(platform::kTextRows) +
                            " rows");
    }
  }

  if (!problems.empty()) return std::nullopt;
  return form;
}

// TOML text: a basic string with every character the format asks to escape.
std::string TomlString(std::string_view utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 32 || b == 127) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04X", b);
      out += code;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// The way back from `Cp437Text`, used by the writers for labels, headers, the banner and the
// closing lines.
std::string Utf8(std::string_view cp437) {
  return pc::Cp437ToUtf8(cp437);
}

// Writes the list as `Reader::Columns` reads it, for example [0, 8, 15]; an empty one gives [].
std::string Columns(const std::vector<std::int16_t>& x) {
  std::string out = "[";
  for (std::size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + std::to_string(x[i]);
  return out + "]";
}

void WriteQuestion(std::string& out, const FormQuestion& q) {
  out += "prompt = " + TomlString(q.prompt.text) + "\n";
  out += "start = " + std::to_string(q.prompt.start_x) + "\n";
  out += "x = " + Columns(q.prompt.offsets) + "\n";
  out += "label = " + TomlString(Utf8(q.label)) + "\n";
  if (q.max_length != kAnswerLength) out += "max = " + std::to_string(q.max_length) + "\n";
}

// The columns are absolute, as `Word` expects them in `x`, and the row is the settled one, so
// reading the text back doesn't call the centring or row rules.
void WriteWord(std::string& out, const MenuWord& w) {
  out += "name = " + TomlString(w.text) + "\n";
  out += "row = " + std::to_string(w.y) + "\n";
  out += "x = " + Columns(w.x) + "\n";
}

// Writes one inline table a line. The comma after the last one is allowed in a TOML array, so the
// last line needs no case of its own; no lines give an empty list.
void WriteClosing(std::string& out, std::string_view key, const std::vector<ClosingLine>& lines) {
  out += std::string(key) + " = [\n";
  for (const ClosingLine& line : lines) {
    out += "  { text = " + TomlString(Utf8(line.text)) +
           ", colour = " + std::to_string(line.colour) + " },\n";
  }
  out += "]\n";
}

// What the TOML parser must not be given: a control character (TOML takes
// none but the tab and the line ends, in a string or a comment either), or a
// table header whose name begins with a character no name begins with, which
// toml++ 3.3 asserts (in a release build: assumes) never comes. A small
// lexer follows the strings and comments, so that neither counts inside them.
// A quote opens a string only where TOML lets one begin (a key at the start
// of a line or after [ { , or ., a value after = [ { or ,); a quote inside a
// bare word is part of that (bad) word, which toml++ reads on to its end.
//
// Nor a key of too many dotted parts (a.b.c = 1, [a.b.c], {a.b.c = 1}): toml++
// makes a table for each part, and reads and destroys them by recursion, so
// a long enough key overflows the stack (200,000 parts in 400 KB; 30,000
// under the sanitizers). A form's keys have at most 4 parts; the dots are
// counted outside strings between two of = { , [ ] and the line end, where a
// value holds at most one (1.5, a time's fraction).
constexpr int kMaxKeyParts = 8;

std::optional<FormProblem> LexicalProblem(std::string_view text) {
  enum class In { kCode, kComment, kBasic, kLiteral, kMultiBasic, kMultiLiteral };
  In in = In::kCode;
  int line = 1;
  int column = 1;
  bool line_start = true;
  char last = '\n';  // the last character other than a blank
  int dots = 0;      // in code since the last = { , [ ] or line end
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && c != '\t' && c != '\n' && c != '\r') || b == 127) {
      char what[160];
      std::snprintf(what, sizeof what,
                    "not TOML: the control character %u stands here; TOML takes none but the "
                    "tab and the line ends (in a string write it as \\u%04X)",
                    static_cast<unsigned>(b), static_cast<unsigned>(b));
      return FormProblem{line, column, what};
    }
    // toml++ 3.3's test for blanks beyond ASCII reaches a point it holds
    // unreachable for most characters (U+00A1 to U+0499 among them). It runs
    // where blanks may stand between the parts of TOML, which never hold such
    // a character, and after a line-ending backslash in a multi-line string:
    // both are refused here, with the message a TOML reader would give.
    if (b >= 0x80 && in == In::kCode) {
      return FormProblem{line, column,
                         "not TOML: a character beyond ASCII outside a string or a comment; "
                         "put the text in quotes"};
    }
    const std::string_view rest = text.substr(i);
    switch (in) {
      case In::kCode:
        if (line_start && c == '[') {
          std::size_t k = i + 1;
          if (k < text.size() && text[k] == '[') ++k;
          while (k < text.size() && (text[k] == ' ' || text[k] == '\t')) ++k;
          const char first = k < text.size() ? text[k] : '\n';
          const bool name = std::isalnum(static_cast<unsigned char>(first)) || first == '_' ||
                            first == '-' || first == '"' || first == '\'' || first == ']';
          if (!name) {
            return FormProblem{line, column,
                               "not TOML: a table's name begins with a letter, a digit, _, - "
                               "or a quote"};
          }
        }
        if (c == '.' && ++dots >= kMaxKeyParts) {
          return FormProblem{line, column,
                             "a key of more than " + std::to_string(kMaxKeyParts) +
                                 " dotted parts; a form's keys have at most 4"};
        }
        if (std::string_view("={,[]").find(c) != std::string_view::npos) dots = 0;
        if (c == '#') in = In::kComment;
        if ((c == '"' || c == '\'') && !line_start &&
            std::string_view("=[{,.").find(last) == std::string_view::npos) {
          break;  // a quote inside a bare word opens nothing
        }
        if (rest.substr(0, 3) == "\"\"\"") {
          in = In::kMultiBasic;
          i += 2;
          column += 2;
        } else if (rest.substr(0, 3) == "'''") {
          in = In::kMultiLiteral;
          i += 2;
          column += 2;
        } else if (c == '"') {
          in = In::kBasic;
        } else if (c == '\'') {
          in = In::kLiteral;
        }
        break;
      case In::kComment:
        if (c == '\n') in = In::kCode;
        break;
      case In::kBasic:
      case In::kMultiBasic:
        if (c == '\\') {
          if (in == In::kMultiBasic) {
            // A line-ending backslash: the blanks and line ends after it go,
            // and what follows them must be ASCII (above).
            std::size_t k = i + 1;
            while (k < text.size() && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r')) ++k;
            if (k < text.size() && text[k] == '\n') {
              while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k]))) ++k;
              if (k < text.size() && static_cast<unsigned char>(text[k]) >= 0x80) {
                return FormProblem{line, column,
                                   "a line-ending backslash before a character beyond ASCII, "
                                   "which moonform's TOML reader can't take; end the line "
                                   "without the backslash"};
              }
            }
          }
          ++i;  // the escaped character, whatever it is (a line end too)
          ++column;
          if (i >= text.size()) return std::nullopt;
        } else if (in == In::kBasic && (c == '"' || c == '\n')) {
          in = In::kCode;
        } else if (in == In::kMultiBasic && rest.substr(0, 3) == "\"\"\"") {
          in = In::kCode;
          i += 2;
          column += 2;
        }
        break;
      case In::kLiteral:
        if (c == '\'' || c == '\n') in = In::kCode;
        break;
      case In::kMultiLiteral:
        if (rest.substr(0, 3) == "'''") {
          in = In::kCode;
          i += 2;
          column += 2;
        }
        break;
    }
    if (text[i] == '\n') {
      ++line;
      column = 1;
      line_start = true;
      dots = 0;
    } else {
      if ((b & 0xC0) != 0x80) ++column;
      if (c != ' ' && c != '\t' && c != '\r') {
        line_start = false;
        last = text[i];
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ProblemLine(std::string_view file, const FormProblem& problem) {
  std::string out = quoting::Shown(file);
  if (problem.line > 0) {
    out += ":" + std::to_string(problem.line);
    if (problem.column > 0) out += ":" + std::to_string(problem.column);
  }
  return out + ": " + problem.what;
}

std::string ProblemLines(std::string_view file, const std::vector<FormProblem>& problems) {
  std::string out;
  for (std::size_t i = 0; i < problems.size() && i < kMaxProblemLines; ++i) {
    out += ProblemLine(file, problems[i]) + "\n";
  }
  if (problems.size() > kMaxProblemLines) {
    out += quoting::Shown(file) + ": and " + std::to_string(problems.size() - kMaxProblemLines) +
           " more faults\n";
  }
  return out;
}

// Goes from cheap checks to dear ones and stops at the first stage that fails: size, lexer,
// parser, then `Reader`. Only the last stage can report several problems. The result holds either
// a form or at least one problem.
FormResult ParseForm(std::string_view toml_text, const PictureSource& pictures) {
  FormResult result;
  // Comes first, so that an oversized text is neither scanned nor copied.
  if (toml_text.size() > kMaxFormBytes) {
    result.problems.push_back({0, 0,
                               "the form file is larger than " +
                                   std::to_string(kMaxFormBytes >> 20) +
                                   " MiB; a form is a short text"});
    return result;
  }
  if (std::optional<FormProblem> problem = LexicalProblem(toml_text)) {
    result.problems.push_back(std::move(*problem));
    return result;
  }
  // toml++ 3.3 reaches a point it holds unreachable when it tests certain
  // characters beyond ASCII for blanks, which it does wherever it reads bare
  // TOML, also past the first fault of a bad line. So the form's structure
  // is parsed first from a copy with every such character made an ASCII
  // letter (line and column unchanged): only a form that parses so is given
  // to toml++ as it is, and in a form that parses, the lexer above knows
  // where its strings and comments are.
  std::string ascii;
  // The copy has one byte per character, so it is at most as long as the text and this one
  // reservation is enough.
  ascii.reserve(toml_text.size());
  for (char c : toml_text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      ascii += c;
    } else if ((b & 0xC0) != 0x80) {
      ascii += 'x';  // a character's first byte; the bytes that follow it go
    }
  }
  toml::table root;
  try {
    // Only whether it throws matters, so the table is dropped. Its strings hold x's in place of
    // the real letters and must not be used as the form.
    static_cast<void>(toml::parse(ascii));
    root = toml::parse(toml_text);
  } catch (const toml::parse_error& error) {
    // Both parses end up here, and their positions agree because the copy has as many characters
    // on each line. The description may repeat parts of the text, hence `Printable`.
    result.problems.push_back({static_cast<int>(error.source().begin.line),
                               static_cast<int>(error.source().begin.column),
                               "not TOML: " + Printable(error.description())});
    return result;
  } catch (const BrokenParserAssertion&) {
    result.problems.push_back(
        {0, 0,
         "not TOML: the parser met something it can't read; check the brackets, commas "
         "and quotes"});
    return result;
  }
  Reader reader(pictures);
  result.form = reader.Read(root);
  result.problems = std::move(reader.problems);
  // Brings the problems into the order of the text, since `Read` follows its own order of keys.
  // The sort is stable, so problems at the same place stay in the order they were found.
  std::stable_sort(result.problems.begin(), result.problems.end(),
                   [](const FormProblem& a, const FormProblem& b) {
                     return std::tie(a.line, a.column) < std::tie(b.line, b.column);
                   });
  if (!result.problems.empty()) result.form.reset();
  return result;
}

// Scales the picture to fit the logo's box without changing its aspect, centres it, and averages
// the source pixels under each logo pixel into one gray. A picture without area, or with fewer
// bytes than its size needs, gives an empty logo.
Form::Logo FitLogo(const Picture& picture) {
  Form::Logo logo{};
  const int w = picture.width;
  const int h = picture.height;
  if (w <= 0 || h <= 0 || picture.rgba.size() < static_cast<std::size_t>(w) * h * 4) return logo;
  // The largest size of the same aspect that fits, at least one pixel.
  int fw = kLogoWidth;
  // Tries the full width first and rounds to the nearest row. A picture of 288 x 94 gives 47 rows
  // and fits; one of 100 x 100 gives 144 rows, so the height is held at 47 and the width becomes
  // 47.
  int fh = static_cast<int>((static_cast<std::int64_t>(h) * kLogoWidth + w / 2) / w);
  if (fh > kLogoHeight) {
    fh = kLogoHeight;
    fw = static_cast<int>((static_cast<std::int64_t>(w) * kLogoHeight + h / 2) / h);
  }
  // Very long or very tall pictures round to 0 on one side: 10000 x 1 gives 144 / 10000. At least
  // one pixel is kept, which also keeps the divisions below from dividing by zero.
  fw = std::clamp(fw, 1, kLogoWidth);
  fh = std::clamp(fh, 1, kLogoHeight);
  const int left = (kLogoWidth - fw) / 2;
  const int top = (kLogoHeight - fh) / 2;
  for (int dy = 0; dy < fh; ++dy) {
    // The source rows and columns this pixel covers (at least one).
    const int y0 = static_cast<int>(static_cast<std::int64_t>(dy) * h / fh);
    // When the picture is enlarged, neighbouring rows can start on the same source row, and the
    // range would be empty without the maximum. With 10 rows spread over 47, the first covers
    // source row 0 alone.
    const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(dy + 1) * h / fh));
    for (int dx = 0; dx < fw; ++dx) {
      const int x0 = static_cast<int>(static_cast<std::int64_t>(dx) * w / fw);
      const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(dx + 1) * w / fw));
      std::uint64_t alpha = 0;
      std::uint64_t luma = 0;  // luminance times alpha, in thousandths
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::uint8_t* p =
              &picture.rgba[(static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4];
          alpha += p[3];
          // The weights add up to 1000. Each pixel counts by its alpha, so the colour hidden under
          // a transparent pixel doesn't tint the average.
          luma += static_cast<std::uint64_t>(299 * p[0] + 587 * p[1] + 114 * p[2]) * p[3];
        }
      }
      const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
      std::uint8_t index = 0;
      // Mostly transparent is background; so is black.
      if (alpha * 2 >= count * 255 && alpha > 0) {
        // Divides by the summed alpha to undo the weighting, with half a divisor added for
        // rounding. Plain white gives exactly 255, and half-transparent white does too:
        // transparency decides only between picture and background.
        const std::uint64_t level = (luma + alpha * 500) / (alpha * 1000);
        if (level > 0) {
          // On the show's gray ramp, whose darkest entry is 32.
          index = static_cast<std::uint8_t>(
              std::clamp<std::uint64_t>(level, std::uint64_t{pc::kGrayRampFirst}, 255));
        }
      }
      // Pixels outside the fitted area keep the 0 they started with, so the margins are
      // background.
      logo[static_cast<std::size_t>((top + dy) * kLogoWidth + left + dx)] = index;
    }
  }
  return logo;
}

// Two bytes per pixel, the palette index as gray and then alpha, 0 for background and 255
// otherwise. Given to `FitLogo` again at the same size, indices 32 to 255 come back unchanged, as
// each pixel then covers only itself.
std::vector<std::uint8_t> LogoGrayAlpha(const Form::Logo& logo) {
  std::vector<std::uint8_t> out;
  out.reserve(logo.size() * 2);
  for (std::uint8_t v : logo) {
    out.push_back(v);
    out.push_back(v == 0 ? 0 : 255);
  }
  return out;
}

// Writes a form as text that `ParseForm` can read. The order matters to TOML: the top-level keys
// have to come before the first table header. The logo is only named here; its picture has to be
// written separately under `logo_name`.
std::string FormToToml(const Form& form, std::string_view logo_name) {
  std::string out =
      "# A moonform form file. Each role asks the [[common]] questions, then its\n"
      "# own; the first common question is the handle that names the file.\n"
      "# start, x and row place each glyph exactly; leave them out and the\n"
      "# words are spaced and centred by moonform's own rule.\n"
      "format = 1\n";
  out += "title = " + TomlString(form.title) + "\n";
  out += std::string("glyphs = \"") +
         std::string(form.glyphs == GlyphSets::kOriginal ? kOriginalGlyphs : kExtendedGlyphs) +
         "\"\n\n";
  out += "[logo]\npicture = " + TomlString(logo_name) + "\n";
  for (const FormQuestion& q : form.common) {
    out += "\n[[common]]\n";
    WriteQuestion(out, q);
  }
  for (const FormRole& role : form.roles) {
    out += "\n[[role]]\n";
    // The role's own keys come before its questions: after a [[role.question]] header, a key would
    // belong to that question.
    WriteWord(out, role.word);
    out += "header = " + TomlString(Utf8(role.header)) + "\n";
    for (const FormQuestion& q : role.questions) {
      out += "\n[[role.question]]\n";
      WriteQuestion(out, q);
    }
  }
  out += "\n[leave]\n";
  WriteWord(out, form.leave);
  out += "\n[file]\nextension = " + TomlString(form.extension) + "\n";
  // A multi-line string, one banner line a line; every quote escaped, so no
  // line can end the string early.
  out += "banner = \"\"\"\n";
  // TOML drops the line end right after the opening quotes, and `Read` takes a final line end as
  // no extra line. So one line end per banner line gives the same lines back, empty ones included.
  for (const std::string& line : form.banner) {
    const std::string quoted = TomlString(Utf8(line));
    // Takes off the quotes that `TomlString` put around the line, and keeps its escapes.
    out += quoted.substr(1, quoted.size() - 2) + "\n";
  }
  out += "\"\"\"\n\n[closing]\n";
  WriteClosing(out, "after_application", form.after_application);
  WriteClosing(out, "always", form.always);
  return out;
}

std::string FormSummary(const Form& form) {
  std::size_t questions = 0;
  for (int r = 1; r < form.MenuLines(); ++r) questions += form.QuestionCount(r);
  std::string handle(kSampleHandle);
  handle.resize(kAnswerLength, ' ');
  return "ok: " + std::to_string(form.roles.size()) + " role" +
         (form.roles.size() == 1 ? "" : "s") + ", " + std::to_string(form.common.size()) +
         " common question" + (form.common.size() == 1 ? "" : "s") + ", " +
         std::to_string(questions) + " questions in all; the handle \"" +
         std::string(kSampleHandle) + "\" is saved as " +
         pc::Cp437ToUtf8(FormAppName(handle) + form.extension);
}

}  // namespace moonform::formfile
