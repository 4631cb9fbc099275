// SPDX-License-Identifier: GPL-2.0-or-later
// The native sender through whole runs of the built program: the real board
// on SQLite, and loopback listeners that misbehave on purpose (down, slow,
// 429, 422, 500 then 201, a certificate the system does not trust, a
// redirect to another host). After each, the application file in the
// current folder is exact and the outbox holds exactly what it should.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/board_rig.h"
#include "delivery/outbox.h"
#include "runner/exit_codes.h"
#include "scripted_board.h"
#include "support/files.h"
#include "support/process.h"
#include "support/run_program.h"

namespace moonform::delivery {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScriptedBoard;
using testing::ScriptedReply;

// Night Owl applies as a courier; the show writes tests/fixtures/appfile's
// Night_Ow.APP.
const std::string kCourierScript =
    "key Down\nkey Enter\ntype Night Owl\nkey Enter\ntype none\nkey Enter\n"
    "type ALPHA, BETA, GAMMA\nkey Enter\ntype two sysops\nkey Enter\ntype yes\nkey Enter\n"
    "type no\nkey Enter\ntype fun\nkey Enter\ntype 200\nkey Enter\n";

struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// One player's place: the folder the show runs in and its state folder,
// whose outbox the runs share.
class Player {
 public:
  Player() : dir_("sender") {
    fs::create_directories(dir_.path() / "play");
    fs::create_directories(dir_.path() / "state");
    keys_ = dir_.Write("courier.keys", kCourierScript);
  }
  fs::path play() const { return dir_.path() / "play"; }
  const std::string& keys() const { return keys_; }
  fs::path state() const { return dir_.path() / "state"; }
  fs::path outbox() const { return state() / "moonform/outbox"; }
  std::vector<std::string> Env(std::vector<std::string> more = {}) const {
    more.push_back("XDG_STATE_HOME=" + state().string());
    return testing::Environment(more);
  }
  // Starts moonform with `args` in the play folder.
  testing::Child Start(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {MOONFORM_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    ++runs_;
    return testing::Child::Start(argv, Env(), play().string(), Output("out"), Output("err"));
  }
  RunResult Finish(testing::Child& child) {
    const std::optional<int> code = child.Wait(std::chrono::seconds(90));
    if (!code) child.Stop();
    return {code.value_or(-1), ReadFile(Output("out")), ReadFile(Output("err"))};
  }
  // The courier's whole show, sending to `url`.
  RunResult Play(const std::string& url) {
    testing::Child child = Start({"--headless", "--keys", keys_, "--submit", url});
    return Finish(child);
  }
  RunResult SendOutbox() {
    testing::Child child = Start({"--send-outbox"});
    return Finish(child);
  }
  // Every file under the outbox, relative to it.
  std::set<std::string> OutboxFiles() const {
    std::set<std::string> out;
    if (!fs::exists(outbox())) return out;
    for (const auto& e : fs::recursive_directory_iterator(outbox())) {
      if (e.is_regular_file()) out.insert(fs::relative(e.path(), outbox()).string());
    }
    return out;
  }
  void Keep() { dir_.Keep(); }

 private:
  std::string Output(const char* what) const {
    return (dir_.path() / (std::string(what) + std::to_string(runs_))).string();
  }
  testing::TempDir dir_;
  std::string keys_;
  int runs_ = 0;
};

ScriptedReply Hanging() {
  ScriptedReply reply;
  reply.hang = true;
  return reply;
}

// The entry waiting in `folder` (the outbox, or its refused/), checked
// whole: the application's exact bytes, the board's address, a key, the
// source.
std::optional<Entry> OnlyEntry(const fs::path& folder) {
  std::optional<Entry> found;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() != ".entry") continue;
    if (found) return std::nullopt;
    std::string why;
    found = ReadEntry(e.path().string(), &why);
    EXPECT_TRUE(found.has_value()) << e.path() << ": " << why;
  }
  return found;
}

// What a row expects of the outbox after the show: nothing (sent), the
// entry waiting, or the entry among the refused with the board's reason.
enum class Left { kNothing, kWaiting, kRefused };

std::set<std::string> FilesOf(Left left, const std::string& key) {
  switch (left) {
    case Left::kNothing:
      return {};
    case Left::kWaiting:
      return {key + ".entry"};
    case Left::kRefused:
      return {"refused/" + key + ".entry", "refused/" + key + ".reason"};
  }
  return {};
}

// The key an outbox holds (its one entry's, waiting or refused), or "".
std::string KeyIn(const std::set<std::string>& files) {
  for (const std::string& f : files) {
    const std::string name = fs::path(f).filename().string();
    if (name.ends_with(".entry")) return name.substr(0, name.size() - 6);
  }
  return "";
}

// How many applications a board holds, by its own export.
int ApplicationsAt(testing::Board& board) {
  const fs::path dir = board.folder().Fresh("export");
  EXPECT_EQ(board.Command({"export", dir.string()}), 0);
  int count = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().extension() == ".APP") ++count;
  }
  return count;
}

// The application file the show left is exactly the fixture, and the folder
// holds nothing else (the key script lives beside it).
void ExpectTheFileExact(const Player& player) {
  std::set<std::string> files;
  for (const auto& e : fs::directory_iterator(player.play())) files.insert(e.path().filename());
  EXPECT_EQ(files, std::set<std::string>{"Night_Ow.APP"});
  EXPECT_EQ(ReadFile(player.play() / "Night_Ow.APP"), testing::NightOwlFile());
}

// A self-signed certificate for 127.0.0.1 that no system trusts, served by
// openssl s_server on a loopback port; stopped by its pid.
class UntrustedTlsServer {
 public:
  explicit UntrustedTlsServer(const fs::path& dir) {
    const std::string key = (dir / "tls.key").string();
    const std::string cert = (dir / "tls.crt").string();
    ok_ = testing::RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                               "-addext", "subjectAltName=IP:127.0.0.1"},
                              testing::Environment({}), dir) == 0;
    if (!ok_) return;
    port_ = testing::UnusedPort();
    server_ =
        testing::Child::Start({"openssl", "s_server", "-quiet", "-www", "-accept",
                               "127.0.0.1:" + std::to_string(port_), "-cert", cert, "-key", key},
                              testing::Environment({}), dir.string(),
                              (dir / "s_server.out").string(), (dir / "s_server.err").string());
    // Ready once it takes a connection.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ok_ = false;
    while (!ok_ && std::chrono::steady_clock::now() < end &&
           !server_.Wait(std::chrono::milliseconds(0))) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ok_ = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (!ok_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~UntrustedTlsServer() {
    if (server_.pid > 0) server_.Stop();
  }
  bool ok() const { return ok_; }
  std::string Url() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/api/v1/applications";
  }

 private:
  bool ok_ = false;
  int port_ = 0;
  testing::Child server_;
};

// Every way a send can go, one row each: the show's application file is the
// same whatever happens, and the outbox holds exactly the entry while it
// still waits, nothing once the board has it, and the refused entry with
// its reason once the board says it never will. Then --send-outbox, as the
// next start, sends what waits.
TEST(Sender, EachAnswerLeavesTheOutboxAsItShould) {
  enum class Target { kBoard, kDown, kScripted, kUntrustedTls, kRedirect };
  const struct {
    const char* name;
    Target target;
    std::vector<ScriptedReply> replies;
    Left left;
    std::string says;  // on standard error, after the show
    // --send-outbox afterwards: its exit code and what it leaves.
    int again_exit;
    Left again_left;
    std::size_t requests;  // the scripted board's requests after both runs
  } rows[] = {
      {"the board takes it",
       Target::kBoard,
       {},
       Left::kNothing,
       "moonform: sent to the board\n",
       0,
       Left::kNothing,
       0},
      {"the board is down",
       Target::kDown,
       {},
       Left::kWaiting,
       "Couldn't connect",
       75,
       Left::kWaiting,
       0},
      {"slow beyond the whole send's limit",
       Target::kScripted,
       {Hanging()},
       Left::kWaiting,
       "timed out",
       75,
       Left::kWaiting,
       2},
      {"429",
       Target::kScripted,
       {{429, {"Retry-After: 60"}, "{\"error\":\"too many\"}"}},
       Left::kWaiting,
       "the board answered 429",
       75,
       Left::kWaiting,
       2},
      {"422: refused, never sent again",
       Target::kScripted,
       {{422, {"Content-Type: application/json"}, "{\"error\":\"not of this form\",\"line\":3}"}},
       Left::kRefused,
       "not of this form",
       0,
       Left::kRefused,
       1},
      {"500, then 201 at the next start",
       Target::kScripted,
       {{500, {}, "oops"}, {201, {"Content-Type: application/json"}, "{\"id\":1}"}},
       Left::kWaiting,
       "the board answered 500",
       0,
       Left::kNothing,
       2},
      {"a certificate the system does not trust",
       Target::kUntrustedTls,
       {},
       Left::kWaiting,
       "certificate",
       75,
       Left::kWaiting,
       0},
      {"a redirect to another host",
       Target::kRedirect,
       {},
       Left::kWaiting,
       "redirects to http://127.0.0.2:",
       75,
       Left::kWaiting,
       2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Player player;
    testing::TestFolder folder;
    std::optional<testing::Board> board;
    std::optional<ScriptedBoard> scripted;
    std::optional<ScriptedBoard> elsewhere;
    std::optional<UntrustedTlsServer> tls;
    std::string url;
    switch (row.target) {
      case Target::kBoard:
        board.emplace(folder);
        ASSERT_TRUE(board->Start()) << board->Log();
        url = board->Url() + "/api/v1/applications";
        break;
      case Target::kDown:
        url = "http://127.0.0.1:" + std::to_string(testing::UnusedPort()) + "/api/v1/applications";
        break;
      case Target::kScripted:
        scripted.emplace(row.replies);
        url = scripted->Url();
        break;
      case Target::kUntrustedTls:
        tls.emplace(folder.path());
        ASSERT_TRUE(tls->ok()) << "openssl could not serve";
        url = tls->Url();
        break;
      case Target::kRedirect:
        elsewhere.emplace(std::vector<ScriptedReply>{{201, {}, "{}"}}, "127.0.0.2");
        scripted.emplace(std::vector<ScriptedReply>{{307, {"Location: " + elsewhere->Url()}, ""}});
        url = scripted->Url();
        break;
    }

    const RunResult played = player.Play(url);
    EXPECT_EQ(played.exit_code, 0) << played.err;
    ExpectTheFileExact(player);
    const std::set<std::string> files = player.OutboxFiles();
    const std::string key = KeyIn(files);
    if (row.left != Left::kNothing) {
      ASSERT_EQ(key.size(), 32u) << played.err;
    }
    EXPECT_EQ(files, FilesOf(row.left, key)) << played.err;
    EXPECT_NE(played.err.find(row.says), std::string::npos) << played.err;
    if (row.left != Left::kNothing) {
      const std::optional<Entry> entry =
          OnlyEntry(row.left == Left::kRefused ? player.outbox() / "refused" : player.outbox());
      ASSERT_TRUE(entry.has_value());
      EXPECT_EQ(entry->bytes, testing::NightOwlFile());
      EXPECT_EQ(entry->url, url);
      EXPECT_EQ(entry->source, "headless");
      EXPECT_EQ(entry->file_name, "Night_Ow.APP");
      EXPECT_NE(played.err.find(row.left == Left::kRefused
                                    ? "refused by the board"
                                    : "kept to send later: " + (player.outbox() / key).string() +
                                          ".entry"),
                std::string::npos)
          << played.err;
    }
    if (row.left == Left::kRefused) {
      EXPECT_NE(ReadFile(player.outbox() / "refused" / (key + ".reason")).find("not of this form"),
                std::string::npos);
    }
    if (board) {
      EXPECT_EQ(ApplicationsAt(*board), 1);
    }

    const RunResult again = player.SendOutbox();
    EXPECT_EQ(again.exit_code, row.again_exit) << again.out << again.err;
    EXPECT_EQ(player.OutboxFiles(), FilesOf(row.again_left, key)) << again.out;
    ExpectTheFileExact(player);
    if (board) {
      EXPECT_EQ(ApplicationsAt(*board), 1);
    }
    if (scripted) {
      const std::vector<testing::ReceivedRequest> requests = scripted->Requests();
      EXPECT_EQ(requests.size(), row.requests);
      // Every try is the same application under the same key.
      for (const testing::ReceivedRequest& r : requests) {
        EXPECT_EQ(r.request_line, "POST /api/v1/applications HTTP/1.1");
        EXPECT_EQ(r.body, testing::NightOwlFile());
        EXPECT_EQ(r.headers.at("idempotency-key"), key);
        EXPECT_EQ(r.headers.at("x-moonform-source"), "headless");
        EXPECT_EQ(r.headers.at("content-type"), "application/octet-stream");
      }
    }
    if (elsewhere) {
      EXPECT_TRUE(elsewhere->Requests().empty()) << "the redirect was followed";
    }
    if (HasFailure()) player.Keep();
  }
}

// An ending signal while the application is being sent (the board has the
// request and has not answered) ends the run as any signal does, and the
// entry waits in the outbox, whole; the file in the folder is exact.
TEST(Sender, ASignalWhileSendingLeavesTheEntryWhole) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    Player player;
    ScriptedBoard slow({Hanging()});
    testing::Child child =
        player.Start({"--headless", "--keys", player.keys(), "--submit", slow.Url()});
    ASSERT_TRUE(slow.WaitForRequests(1, std::chrono::seconds(60)));
    ::kill(child.pid, signal);
    const RunResult ended = player.Finish(child);
    EXPECT_EQ(ended.exit_code, runner::kExitSignalBase + signal) << ended.err;
    ExpectTheFileExact(player);
    const std::set<std::string> files = player.OutboxFiles();
    const std::string key = KeyIn(files);
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(files, FilesOf(Left::kWaiting, key)) << "a temporary or half an entry was left";
    const std::optional<Entry> entry = OnlyEntry(player.outbox());
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->bytes, testing::NightOwlFile());
    EXPECT_EQ(slow.Requests().at(0).headers.at("idempotency-key"), key);
  }
}

// A --submit address the rule refuses stops every front-end before the
// show, with one line and the usage code: nothing played, nothing written.
TEST(Sender, ABadSubmitAddressIsRefusedBeforeTheShow) {
  for (const char* url : {"http://board.example.org/api/v1/applications", "ftp://b/api",
                          "https://user:pw@board.example.org/api"}) {
    for (const char* front_end : {"--headless", "--terminal"}) {
      SCOPED_TRACE(std::string(front_end) + " " + url);
      Player player;
      std::vector<std::string> args = {front_end, "--submit", url};
      if (std::string(front_end) == "--headless")
        args.insert(args.end(), {"--keys", player.keys()});
      testing::Child child = player.Start(args);
      const RunResult run = player.Finish(child);
      EXPECT_EQ(run.exit_code, runner::kExitUsage) << run.err;
      EXPECT_EQ(run.err.rfind("moonform: --submit ", 0), 0u) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
      EXPECT_TRUE(fs::is_empty(player.play()));
      EXPECT_FALSE(fs::exists(player.outbox()));
    }
  }
}

// Any run sends what earlier runs left waiting, whatever its form: a show
// without a board, of any front-end, is the next start that retries it.
TEST(Sender, AnyRunSendsWhatWaits) {
  Player player;
  ScriptedBoard board({{201, {"Content-Type: application/json"}, "{\"id\":7}"}});
  const Entry entry{board.Url(), NewKey(), "window", "Night_Ow.APP", testing::NightOwlFile()};
  ASSERT_EQ(Outbox(player.outbox().string()).Put(entry), 0);
  testing::Child child = player.Start({"--headless", "--keys", player.keys()});
  const RunResult run = player.Finish(child);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("moonform: 1 waiting application sent to the board\n"), std::string::npos)
      << run.err;
  EXPECT_TRUE(player.OutboxFiles().empty());
  ExpectTheFileExact(player);
  ASSERT_EQ(board.Requests().size(), 1u);
  EXPECT_EQ(board.Requests()[0].headers.at("idempotency-key"), entry.key);
  EXPECT_EQ(board.Requests()[0].headers.at("x-moonform-source"), "window");
}

// Two runs that send the same entries at once, from one outbox and from two
// copies of it, give the board each application once: the key names it.
TEST(Sender, TwoRunsSendingAtOnceGiveOneApplication) {
  testing::TestFolder folder;
  testing::Board board(folder);
  ASSERT_TRUE(board.Start()) << board.Log();
  Player first;
  Player second;
  Entry entry{board.Url() + "/api/v1/applications", NewKey(), "terminal", "Night_Ow.APP",
              testing::NightOwlFile()};
  ASSERT_EQ(entry.key.size(), 32u);
  ASSERT_EQ(Outbox(first.outbox().string()).Put(entry), 0);
  ASSERT_EQ(Outbox(second.outbox().string()).Put(entry), 0);
  // The same outbox twice, and its copy: three runs at once.
  testing::Child a = first.Start({"--send-outbox"});
  testing::Child b = first.Start({"--send-outbox"});
  testing::Child c = second.Start({"--send-outbox"});
  for (testing::Child* child : {&a, &b, &c}) {
    const std::optional<int> code = child->Wait(std::chrono::seconds(90));
    EXPECT_EQ(code, 0);
    if (!code) child->Stop();
  }
  EXPECT_TRUE(first.OutboxFiles().empty());
  EXPECT_TRUE(second.OutboxFiles().empty());
  EXPECT_EQ(ApplicationsAt(board), 1);
}

}  // namespace
}  // namespace moonform::delivery
