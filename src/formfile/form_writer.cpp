// SPDX-License-Identifier: GPL-2.0-or-later
// The form written back as a form file (`--print-form`), every layout key
// written out, so that it reads back as the same form.
#include <cstdio>
#include <string>

#include "formfile/form_file.h"
#include "pc/cp437.h"

namespace moonform::formfile {
namespace {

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

std::string Utf8(std::string_view cp437) {
  return pc::Cp437ToUtf8(cp437);
}

std::string Columns(const std::vector<std::int16_t>& x) {
  std::string out = "[";
  for (std::size_t i = 0; i < x.size(); ++i) out += (i ? ", " : "") + std::to_string(x[i]);
  return out + "]";
}

// Above a text's exact columns: they belong to these words, not the ones an
// author puts in their place.
void WriteLayoutNote(std::string& out, std::string_view text) {
  out += "# the exact columns of " + TomlString(text) +
         ": delete x, start and row to let moonform lay out your own words\n";
}

void WriteQuestion(std::string& out, const FormQuestion& q) {
  out += "prompt = " + TomlString(q.prompt.text) + "\n";
  WriteLayoutNote(out, q.prompt.text);
  out += "start = " + std::to_string(q.prompt.start_x) + "\n";
  out += "x = " + Columns(q.prompt.offsets) + "\n";
  out += "label = " + TomlString(Utf8(q.label)) + "\n";
  if (q.max_length != kAnswerLength) out += "max = " + std::to_string(q.max_length) + "\n";
}

void WriteWord(std::string& out, const MenuWord& w) {
  out += "name = " + TomlString(w.text) + "\n";
  WriteLayoutNote(out, w.text);
  out += "row = " + std::to_string(w.y) + "\n";
  out += "x = " + Columns(w.x) + "\n";
}

void WriteClosing(std::string& out, std::string_view key, const std::vector<ClosingLine>& lines) {
  out += std::string(key) + " = [\n";
  for (const ClosingLine& line : lines) {
    out += "  { text = " + TomlString(Utf8(line.text)) +
           ", colour = " + std::to_string(line.colour) + " },\n";
  }
  out += "]\n";
}

}  // namespace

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
  for (const std::string& line : form.banner) {
    const std::string quoted = TomlString(Utf8(line));
    out += quoted.substr(1, quoted.size() - 2) + "\n";
  }
  out += "\"\"\"\n\n[closing]\n";
  WriteClosing(out, "after_application", form.after_application);
  WriteClosing(out, "always", form.always);
  return out;
}

std::string SubmitToToml(const Form& form) {
  if (!form.submit) return "";
  return "\n[submit]\nurl = " + TomlString(form.submit->url) +
         "\nnote = " + TomlString(form.submit->note) + "\n";
}

}  // namespace moonform::formfile
