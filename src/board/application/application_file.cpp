// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/application/application_file.h"

#include <cstdint>

#include "board/accounts/secrets.h"
#include "pc/cp437.h"

namespace moonform::board {
namespace {

// The lines of a file, each ended by CR LF, taken one at a time.
class LineReader {
 public:
  explicit LineReader(std::string_view bytes) : rest_(bytes) {}

  // The line number of the line `Next` reads next.
  int line() const { return line_ + 1; }
  // The line `Next` read last.
  int last() const { return line_; }
  bool AtEnd() const { return rest_.empty(); }

  // The next line without its CR LF; a fault when the file ends before it,
  // when it ends otherwise than by CR LF or carries a control byte.
  std::optional<ApplicationFault> Next(std::string_view& out, std::string_view what) {
    if (rest_.empty())
      return ApplicationFault{line(), std::string(what) + ", but the file ends there"};
    const std::size_t end = rest_.find_first_of("\r\n");
    ++line_;
    if (end == std::string_view::npos || rest_.substr(end, 2) != "\r\n")
      return ApplicationFault{line_, std::string(what) + ", ended by CR LF"};
    out = rest_.substr(0, end);
    rest_.remove_prefix(end + 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(out[i]);
      if (pc::IsControlByte(b))
        return ApplicationFault{line_, std::string(what) + ", without control characters (byte " +
                                           std::to_string(b) + " at column " +
                                           std::to_string(i + 1) + ")"};
    }
    return std::nullopt;
  }

 private:
  std::string_view rest_;
  int line_ = 0;
};

std::string Quoted(std::string_view cp437) {
  // Appended, not added to a literal: GCC 12's -Wrestrict misreads the latter
  // at -O3.
  std::string quoted = "\"";
  quoted += pc::Cp437ToUtf8(cp437);
  quoted += '"';
  return quoted;
}

std::string_view TrimBlanks(std::string_view answer) {
  const std::size_t end = answer.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : answer.substr(0, end + 1);
}

// A label line and the answer line under it, as the show writes them.
std::optional<ApplicationFault> ReadQuestion(LineReader& lines, const FormQuestion& question,
                                             std::vector<ApplicationAnswer>& answers) {
  std::string_view line;
  const std::string label = "the label " + Quoted(question.label);
  if (auto fault = lines.Next(line, label)) return fault;
  if (line != question.label) return ApplicationFault{lines.last(), label};
  const std::string answer = "an answer of at most " + std::to_string(question.max_length) +
                             " characters, padded with blanks to " + std::to_string(kAnswerLength);
  if (auto fault = lines.Next(line, answer)) return fault;
  const std::string_view typed = TrimBlanks(line);
  if (line.size() > static_cast<std::size_t>(kAnswerLength) ||
      typed.size() > static_cast<std::size_t>(question.max_length))
    return ApplicationFault{lines.last(), answer};
  answers.push_back({pc::Cp437ToUtf8(question.label), pc::Cp437ToUtf8(typed)});
  return std::nullopt;
}

std::optional<ApplicationFault> ReadEmptyLine(LineReader& lines) {
  std::string_view line;
  if (auto fault = lines.Next(line, "an empty line")) return fault;
  if (!line.empty()) return ApplicationFault{lines.last(), "an empty line"};
  return std::nullopt;
}

// The rest of the file after role `role`'s header: an empty line, its
// questions, the end.
std::optional<ApplicationFault> ReadRoleSection(LineReader lines, const FormRole& role,
                                                std::vector<ApplicationAnswer>& answers) {
  if (auto fault = ReadEmptyLine(lines)) return fault;
  for (const FormQuestion& question : role.questions)
    if (auto fault = ReadQuestion(lines, question, answers)) return fault;
  if (!lines.AtEnd()) return ApplicationFault{lines.line(), "the end of the file"};
  return std::nullopt;
}

}  // namespace

ApplicationReading ReadApplication(const Form& form, std::string_view bytes) {
  ApplicationReading reading;
  const auto fail = [&](ApplicationFault fault) {
    reading.fault = std::move(fault);
    return reading;
  };
  if (bytes.size() > kMaxApplicationBytes)
    return fail({0, "a file of at most " + std::to_string(kMaxApplicationBytes / 1024) + " KiB"});

  LineReader lines(bytes);
  std::string_view line;
  for (std::size_t i = 0; i < form.banner.size(); ++i) {
    const std::string what = "line " + std::to_string(i + 1) + " of the banner of the form " +
                             "\"" + form.title + "\" (a file of another form?)";
    if (auto fault = lines.Next(line, what)) return fail(*fault);
    if (line != form.banner[i]) return fail({lines.last(), what});
  }
  if (auto fault = ReadEmptyLine(lines)) return fail(*fault);

  ApplicationContent content;
  for (const FormQuestion& question : form.common)
    if (auto fault = ReadQuestion(lines, question, content.answers)) return fail(*fault);
  if (auto fault = ReadEmptyLine(lines)) return fail(*fault);

  const std::string header = "the header of one of the form's roles";
  if (auto fault = lines.Next(line, header)) return fail(*fault);
  // The role is the one whose header this is; should two roles share a
  // header, the one whose questions follow. Of several faults, the one
  // furthest into the file is the most telling.
  std::optional<ApplicationFault> furthest;
  for (std::size_t r = 0; r < form.roles.size(); ++r) {
    if (line != form.roles[r].header) continue;
    std::vector<ApplicationAnswer> answers = content.answers;
    auto fault = ReadRoleSection(lines, form.roles[r], answers);
    if (!fault) {
      content.role = static_cast<int>(r) + 1;
      content.role_header = pc::Cp437ToUtf8(form.roles[r].header);
      content.answers = std::move(answers);
      if (!content.answers.empty()) content.handle = content.answers.front().answer;
      reading.content = std::move(content);
      return reading;
    }
    if (!furthest || fault->line > furthest->line) furthest = std::move(fault);
  }
  return fail(furthest ? *furthest : ApplicationFault{lines.last(), header});
}

FormIdentity IdentifyForm(const Form& form, std::string_view form_file_bytes) {
  return {form.title, accounts::Sha256Hex(form_file_bytes)};
}

}  // namespace moonform::board
