// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/board_rig.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <thread>

#include "support/files.h"

namespace moonform::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The cast to unsigned char keeps bytes of 0x80 and above in the range std::tolower accepts. A
// plain char may be negative there, which is undefined behaviour.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

// Cuts the raw block into lines and keeps the values of those that begin with the wanted name. The
// colon is part of what is compared, so asking for "allow" does not match a line that starts
// "allowed:". Cookies and Header both rest on this.
std::vector<std::string> HttpAnswer::Headers(std::string_view name) const {
  const std::string wanted = Lower(name) + ":";
  std::vector<std::string> values;
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    // A last line without a newline still counts: its end is the size of the block, and the next
    // start lies past it, which ends the loop.
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Lowered copies are compared, but the value is cut from the line as received, so tokens and
    // addresses keep their case.
    if (Lower(line).rfind(wanted, 0) == 0) {
      std::string value = line.substr(wanted.size());
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      values.push_back(std::move(value));
    }
    at = end + 1;
  }
  return values;
}

// An absent header and one with an empty value both give "", so a test that expects "" cannot tell
// the two apart.
std::string HttpAnswer::Header(std::string_view name) const {
  const std::vector<std::string> values = Headers(name);
  return values.empty() ? "" : values.front();
}

std::vector<std::string> HttpAnswer::Cookies() const {
  return Headers("set-cookie");
}

TestFolder::TestFolder() {
  // mkdtemp writes the chosen name over the six X's, so the pattern has to be a writable string.
  // If it fails, path_ stays empty and the destructor removes nothing.
  std::string pattern = (std::filesystem::temp_directory_path() / "moonform-board-XXXXXX").string();
  if (::mkdtemp(pattern.data())) path_ = pattern;
}

TestFolder::~TestFolder() {
  std::error_code ignored;
  // The error_code overload reports a failed removal instead of throwing, which a destructor must
  // not do.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

// Makes a name and no file. One counter serves all stems, so "body" and then "headers" give body-1
// and headers-2. The counter has no lock, so threads need a folder each.
std::filesystem::path TestFolder::Fresh(std::string_view stem) {
  return path_ / (std::string(stem) + "-" + std::to_string(++serial_));
}

// Runs curl to its end and gathers the answer from three new files: body, header block, and the
// status that -w prints to standard output. The caller's arguments follow the fixed ones, so a
// later --max-time replaces the 30 seconds.
HttpAnswer Curl(TestFolder& folder, const std::vector<std::string>& args) {
  const std::filesystem::path body = folder.Fresh("body");
  const std::filesystem::path headers = folder.Fresh("headers");
  const std::filesystem::path status = folder.Fresh("status");
  std::vector<std::string> argv = {"curl",        "-s", "--max-time",     "30", "-o",
                                   body.string(), "-D", headers.string(), "-w", "%{http_code}"};
  argv.insert(argv.end(), args.begin(), args.end());
  Child child = Child::Start(argv, Environment({}), "", status.string());
  // Ten seconds more than curl's own limit, so curl normally gives up by itself and this stop is
  // the last resort.
  if (!child.Wait(std::chrono::seconds(40))) child.Stop();
  HttpAnswer answer;
  const std::string code = ReadFile(status);
  // curl prints 000 when no answer came, which atoi also turns into 0.
  answer.status = code.empty() ? 0 : std::atoi(code.c_str());
  answer.headers = ReadFile(headers);
  answer.body = ReadFile(body);
  return answer;
}

// Keeps a reference to the folder, which must therefore outlive the board. No process runs until
// Start.
Board::Board(TestFolder& folder, std::vector<std::string> env)
    : folder_(folder), env_(std::move(env)), log_(folder.Fresh("board.log")) {}

Board::~Board() {
  if (child_.pid > 0 && !child_.status) Kill();
}

std::vector<std::string> Board::Env() const {
  // Port 0 lets the system pick a free port, so boards can run side by side. Start learns the
  // number from the log.
  std::vector<std::string> env = {"MOONFORM_BOARD_DATA=" + folder_.path().string(),
                                  "MOONFORM_BOARD_LISTEN=127.0.0.1:0"};
  env.insert(env.end(), env_.begin(), env_.end());
  return Environment(env);
}

bool Board::Start() {
  port_ = 0;
  // A log of each start's own, so the port read is this start's.
  log_ = folder_.Fresh("board.log");
  child_ = Child::Start({MOONFORM_BOARD_BINARY, "serve"}, Env(), "", "", log_.string());
  const std::string marker = "listening on 127.0.0.1:";
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end) {
    const std::string log = Log();
    const std::size_t at = log.find(marker);
    // The comma after the port shows that the number is written out. Without that check a log read
    // at "431" of "43127," would give the wrong port.
    if (at != std::string::npos && log.find(',', at) != std::string::npos) {
      port_ = std::atoi(log.c_str() + at + marker.size());
      return port_ > 0;
    }
    // A zero wait only asks whether the process has ended, so a board that refuses its settings
    // fails the start at once and not after 30 seconds.
    if (child_.Wait(std::chrono::milliseconds(0))) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// An ended board gives its recorded status. One that ignores SIGTERM for 30 seconds is killed, and
// the empty result tells the caller so.
std::optional<int> Board::Stop() {
  if (child_.pid <= 0 || child_.status) return child_.status;
  ::kill(child_.pid, SIGTERM);
  const auto code = child_.Wait(std::chrono::seconds(30));
  if (!code) Kill();
  return code;
}

void Board::Kill() {
  if (child_.pid <= 0 || child_.status) return;
  ::kill(child_.pid, SIGKILL);
  child_.Wait(std::chrono::seconds(30));
}

std::string Board::Log() const {
  return ReadFile(log_);
}

// Looks before it checks the clock, so even a zero timeout reads the log once.
bool Board::LogShows(std::string_view text, std::chrono::milliseconds timeout) const {
  const auto end = Clock::now() + timeout;
  for (;;) {
    if (Log().find(text) != std::string::npos) return true;
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs the program beside the served board, on the same settings. The shell gets the input file as
// $0 and the program with its arguments as "$@", and exec puts the program in the shell's place,
// so the exit code is its own. A run of over 60 seconds is stopped and gives -1.
int Board::Command(const std::vector<std::string>& args, const std::string& input,
                   std::string* out) {
  const std::filesystem::path in = folder_.Fresh("stdin");
  const std::filesystem::path output = folder_.Fresh("stdout");
  WriteFile(in, input);
  // The shell only connects the input; the program's arguments go as they are.
  std::vector<std::string> argv = {"sh", "-c", "exec \"$@\" < \"$0\"", in.string(),
                                   MOONFORM_BOARD_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  Child child = Child::Start(argv, Env(), "", output.string(), folder_.Fresh("stderr").string());
  const auto code = child.Wait(std::chrono::seconds(60));
  if (!code) child.Stop();
  if (out) *out = ReadFile(output);
  return code.value_or(-1);
}

int Board::AddMember(const std::string& name, const std::string& password) {
  return Command({"member", "add", name}, password + "\n");
}

// Finds the field by its exact text, name before value. With the marker at 100, its 19 characters
// and the closing quote at 183, the length is 183 - 100 - 19 = 64.
std::string Board::CsrfOf(const std::string& html) {
  const std::string marker = "name=\"csrf\" value=\"";
  const std::size_t at = html.find(marker);
  if (at == std::string::npos) return "";
  return html.substr(at + marker.size(), html.find('"', at + marker.size()) - at - marker.size());
}

// Logs in as a browser does: the login page gives a cookie and a hidden token, and the form sends
// both back with the board's own Origin. An answer other than 303 counts as refused.
std::string Board::Login(const std::string& name, const std::string& password) {
  const HttpAnswer page = Curl(folder_, {Url() + "/board/login"});
  std::string login_cookie;
  for (const std::string& cookie : page.Cookies()) {
    if (cookie.find("moonform-login=") != std::string::npos) {
      login_cookie = cookie.substr(0, cookie.find(';'));
    }
  }
  const std::string marker = "name=\"login_token\" value=\"";
  const std::size_t at = page.body.find(marker);
  if (at == std::string::npos || login_cookie.empty()) return "";
  const std::string token = page.body.substr(
      at + marker.size(), page.body.find('"', at + marker.size()) - at - marker.size());
  const HttpAnswer answer =
      Curl(folder_, {"-H", "Origin: " + Url(), "-b", login_cookie, "--data-urlencode",
                     "login_token=" + token, "--data-urlencode", "name=" + name, "--data-urlencode",
                     "password=" + password, Url() + "/board/login"});
  if (answer.status != 303) return "";
  for (const std::string& cookie : answer.Cookies()) {
    // A line with Max-Age=0 deletes a cookie, so it is not taken for a new session.
    if (cookie.find("moonform-session=") != std::string::npos &&
        cookie.find("Max-Age=0") == std::string::npos) {
      return cookie.substr(0, cookie.find(';'));
    }
  }
  return "";
}

// The bytes go through a file, since an argument cannot hold a NUL, and --data-binary sends them
// unchanged where --data would drop the line ends. `more` stands before the URL and can add
// headers.
HttpAnswer Board::Submit(const std::string& bytes, const std::string& key,
                         const std::vector<std::string>& more) {
  const std::filesystem::path file = folder_.Fresh("application");
  WriteFile(file, bytes);
  std::vector<std::string> args = {"-H",
                                   "Content-Type: application/octet-stream",
                                   "-H",
                                   "Idempotency-Key: " + key,
                                   "-H",
                                   "X-Moonform-Source: headless",
                                   "--data-binary",
                                   "@" + file.string()};
  args.insert(args.end(), more.begin(), more.end());
  args.push_back(Url() + "/api/v1/applications");
  return Curl(folder_, args);
}

std::string NightOwlFile() {
  return ReadFile(MOONFORM_FIXTURES "/appfile/Night_Ow.APP");
}

}  // namespace moonform::testing
