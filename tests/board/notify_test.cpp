// SPDX-License-Identifier: GPL-2.0-or-later
// The board's notifications through real HTTP: the real moonform-board
// sending to a loopback receiver the test starts (tests/board/
// webhook_receiver.py), which answers each message by a plan and checks
// every signature with Python's own HMAC.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/board_rig.h"
#include "support/postgres_server.h"
#include "support/process.h"

namespace moonform::testing {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "correct horse battery";
// A secret as signing services hand them out: whsec_ and base64.
constexpr const char* kSecret = "whgxl_GkQU2h4JPWokZwrDPK2CPUAMx9UaZoTo";

// A different n gives a different key. The tests post the same file several times and count the
// ids that come back, so they give each submission its own n.
std::string Key(int n) {
  return "notify-key-" + std::to_string(n) + "-0123456789abcdef";
}

// One request the receiver got.
struct Received {
  std::string id;
  std::string timestamp;
  std::string content_type;
  // The message as JSON. The receiver logs it as a string, which All() parses a second time; text
  // that isn't JSON becomes a discarded value instead of an exception.
  nlohmann::json body;
  // What the receiver answered this request with, by its plan; Taken() counts those from 200 to
  // 299.
  int status = 0;
  // In seconds, with fractions: the retry test subtracts two of these to measure the wait between
  // tries.
  double at = 0;
  // The Python receiver's own verdict on the signature; nothing on the C++ side computes it again.
  bool verified = false;
};

// The receiver: started with its plan, stopped by its pid with the object.
class Receiver {
 public:
  // `tls`: the certificate and key files it answers https with.
  Receiver(TestFolder& folder, const std::string& plan, std::vector<std::string> tls = {})
      : secret_(folder.Fresh("secret")), log_(folder.Fresh("received")), tls_(!tls.empty()) {
    // The stream is a temporary, so the file is written and closed at the end of this statement,
    // before the child is started with its path. NotifyEnv() gives the board the same file, so
    // both ends share one secret.
    std::ofstream(secret_) << kSecret << "\n";
    std::vector<std::string> argv = {"python3",
                                     MOONFORM_SOURCE_DIR "/tests/board/webhook_receiver.py",
                                     secret_.string(), log_.string(), plan};
    // The certificate and key follow the plan as last arguments. With `tls` empty, the command
    // ends at the plan and Url() says http.
    argv.insert(argv.end(), tls.begin(), tls.end());
    child_ = Child::Start(argv, Environment({}), "", "", folder.Fresh("receiver.err").string());
    // The receiver writes the port it listens on to a file next to its log. Until that file can be
    // read, port_ stays 0 and the loop goes on, for 30 seconds at most.
    const auto end = Clock::now() + std::chrono::seconds(30);
    const std::filesystem::path port_file = log_.string() + ".port";
    while (Clock::now() < end && port_ == 0) {
      // The wait of 20 ms is also the pause between two looks at the port file. It holds an exit
      // code once the child has ended, and even a code of 0 ends the loop.
      if (child_.Wait(std::chrono::milliseconds(20))) break;  // it ended: no receiver
      std::ifstream in(port_file);
      in >> port_;
    }
  }
  ~Receiver() { child_.Stop(); }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // A constructor can't use ASSERT, so a failed start only leaves port_ at 0. Tests must check
  // this before they use Url(), which would otherwise name port 0.
  bool Listening() const { return port_ != 0; }
  std::string Url() const {
    return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) +
           "/hook";
  }
  const std::filesystem::path& secret() const { return secret_; }

  // Reads the whole log afresh on each call, so a later call can return more. The order is that of
  // the log's lines, which the tests rely on for first and later tries.
  std::vector<Received> All() const {
    std::vector<Received> all;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      // With exceptions off, a half-written last line gives a discarded value; a later call reads
      // it whole.
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded()) continue;  // a line being written
      all.push_back({j["id"], j["timestamp"], j["content_type"],
                     nlohmann::json::parse(j["body"].get<std::string>(), nullptr, false),
                     j["status"], j["at"], j["verified"]});
    }
    return all;
  }
  // Waits until `done` holds for what came (within 60 s).
  template <typename Done>
  bool WaitFor(Done done) const {
    // Each round reads the log again, so `done` gets every request so far, not just the new ones.
    // A condition such as size() == 1 can therefore stop holding if more arrive.
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      if (done(All())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look, for a request that came during the final sleep.
    return done(All());
  }

 private:
  std::filesystem::path secret_;
  std::filesystem::path log_;
  bool tls_ = false;
  Child child_;
  int port_ = 0;
};

// The settings that point a board at this receiver. The retry time of 1 second keeps the tests
// short, and the high limit per address leaves room for many submissions from one machine. `more`
// is for what a single test adds, such as its database.
std::vector<std::string> NotifyEnv(const Receiver& receiver, std::vector<std::string> more = {}) {
  std::vector<std::string> env = {"MOONFORM_BOARD_NOTIFY_WEBHOOK=" + receiver.Url(),
                                  "MOONFORM_BOARD_NOTIFY_SECRET_FILE=" + receiver.secret().string(),
                                  "MOONFORM_BOARD_NOTIFY_RETRY_SECONDS=1",
                                  "MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=1000"};
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// The requests of each message, by its id.
std::map<std::string, std::vector<Received>> ById(const std::vector<Received>& all) {
  // Tries keep their log order under each id, so tries[0] is the first one. The messages
  // themselves are ordered by id, not by time.
  std::map<std::string, std::vector<Received>> by;
  for (const Received& r : all) by[r.id].push_back(r);
  return by;
}

// How many of each message were taken (answered 2xx).
int Taken(const std::vector<Received>& tries) {
  int taken = 0;
  // The comparison adds 0 or 1: tries answered 500, 503 and 200 give 1.
  for (const Received& r : tries) taken += r.status >= 200 && r.status < 300;
  return taken;
}

// Every application of `ids` has exactly one taken message, its tries all
// of one id, each signed and saying who applied, never what they answered.
void ExpectOncePerApplication(const std::vector<Received>& all, const std::set<std::int64_t>& ids,
                              const std::string& board_url) {
  std::set<std::int64_t> announced;
  for (const auto& [id, tries] : ById(all)) {
    EXPECT_EQ(Taken(tries), 1) << id;
    // front() is there for every entry, as ById() makes one only when it has a request to put in
    // it.
    const std::int64_t application = tries.front().body["data"]["id"];
    // insert() reports false when the application was already seen under another message id, which
    // would mean it was announced twice.
    EXPECT_TRUE(announced.insert(application).second) << "two message ids for " << application;
    for (const Received& r : tries) {
      EXPECT_TRUE(r.verified) << id;
      EXPECT_EQ(r.content_type, "application/json");
      EXPECT_EQ(r.body["type"], "application.received");
      EXPECT_EQ(r.body["data"]["handle"], "Night Owl");
      EXPECT_EQ(r.body["data"]["url"],
                board_url + "/board/applications/" + std::to_string(application));
      EXPECT_TRUE(r.body["data"].contains("role") && r.body["data"].contains("received"));
      // The answers stay on the board.
      EXPECT_EQ(r.body.dump().find("ALPHA, BETA"), std::string::npos) << r.body.dump();
    }
  }
  // Comparing whole sets catches both an application nobody announced and a message about one the
  // test didn't submit.
  EXPECT_EQ(announced, ids);
}

// A JSON object without an id gives 0. Callers notice it: one id is checked to be above 0, and
// several zeros fall together in a set and miss its expected size.
std::int64_t IdOf(const HttpAnswer& answer) {
  return nlohmann::json::parse(answer.body, nullptr, false).value("id", std::int64_t{0});
}

// Each row runs a fresh receiver and board with two applications. The plan is gone through for
// each message separately, so both are expected to have the same number of tries.
TEST(BoardNotifyTest, EachAnswerOfTheReceiverIsRetriedOrGivenUpAsItShouldBe) {
  struct Row {
    const char* name;
    const char* plan;
    std::size_t tries;    // of each application's message
    const char* outcome;  // the board's log line of the last try
    double least_gap;     // seconds between the first two tries at least
  };
  // In the rows given up, a 200 follows the refusal: a wrong second try would be taken and show up
  // in the count. For 429:3 the gap must be 2.9 seconds, well above the configured retry of 1
  // second, so only a board that heeds Retry-After passes.
  const Row rows[] = {
      {"fails twice, then takes it", "500,503,200", 3, ", delivered", 0.5},
      {"429 is tried again after its Retry-After", "429:3,204", 2, ", delivered", 2.9},
      {"404 is given up at once", "404,200", 1, ", failed", 0},
      {"a redirect is not followed", "302,200", 1, ", failed", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestFolder folder;
    Receiver receiver(folder, row.plan);
    ASSERT_TRUE(receiver.Listening());
    Board board(folder, NotifyEnv(receiver));
    ASSERT_TRUE(board.Start()) << board.Log();
    const std::set<std::int64_t> ids = {IdOf(board.Submit(NightOwlFile(), Key(1))),
                                        IdOf(board.Submit(NightOwlFile(), Key(2)))};
    // Also fails when an answer carried no id, since two zeros leave a set of one.
    ASSERT_EQ(ids.size(), 2u);
    // Each application's last try ends it, one way or the other.
    const auto ended = [&] {
      // Counts how often the outcome stands in the log, searching on from one past each find. Two
      // are needed, one for each application.
      const std::string log = board.Log();
      std::size_t n = 0;
      for (auto at = log.find(row.outcome); at != std::string::npos;
           at = log.find(row.outcome, at + 1))
        ++n;
      return n >= 2;
    };
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (!ended() && Clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(ended()) << board.Log();
    const auto by = ById(receiver.All());
    ASSERT_EQ(by.size(), 2u);
    for (const auto& [id, tries] : by) {
      EXPECT_EQ(tries.size(), row.tries) << board.Log();
      for (const Received& r : tries) EXPECT_TRUE(r.verified);
      // Rows with a single try have no gap to measure.
      if (tries.size() >= 2) {
        EXPECT_GE(tries[1].at - tries[0].at, row.least_gap);
      }
    }
    // The check wants exactly one taken try per message, which a message given up never has.
    if (std::string(row.outcome) == ", delivered")
      ExpectOncePerApplication(receiver.All(), ids, board.Url());
    // A message given up shows on the application's page and the settings
    // page.
    ASSERT_EQ(board.AddMember("alice", kPassword), 0);
    const std::string session = board.Login("alice", kPassword);
    const std::string page =
        Curl(folder,
             {"-b", session, board.Url() + "/board/applications/" + std::to_string(*ids.begin())})
            .body;
    const std::string settings =
        Curl(folder, {"-b", session, board.Url() + "/board/settings"}).body;
    if (std::string(row.outcome) == ", failed") {
      EXPECT_NE(page.find("<strong>failed</strong>"), std::string::npos) << page;
      EXPECT_NE(settings.find("/board/applications/" + std::to_string(*ids.begin())),
                std::string::npos)
          << settings;
    } else {
      EXPECT_NE(page.find("Notification: delivered"), std::string::npos) << page;
      // With both messages delivered, the settings page has no failure to list.
      EXPECT_NE(settings.find("<p>None.</p>"), std::string::npos) << settings;
    }
    EXPECT_EQ(board.Stop(), 0);
  }
}

// Where a store's test needs PostgreSQL: a server of the test's own.
// The receiver fails twice; the board is stopped after the first try and
// started again: the tries go on where they were, to one delivery.
void AcrossARestart(std::vector<std::string> store) {
  // The ASSERTs here return from this helper alone, so callers do nothing after it.
  TestFolder folder;
  Receiver receiver(folder, "500,500,200");
  ASSERT_TRUE(receiver.Listening());
  // The board's address stays one across its starts (its port doesn't).
  store.push_back("MOONFORM_BOARD_PUBLIC_URL=https://board.example.org");
  // The same Board object is started twice, with the same folder and settings, so the second start
  // finds the message the first one left.
  Board board(folder, NotifyEnv(receiver, store));
  ASSERT_TRUE(board.Start()) << board.Log();
  const std::int64_t id = IdOf(board.Submit(NightOwlFile(), Key(1)));
  ASSERT_GT(id, 0);
  // Stops the board as early as can be seen from outside. A second try may still slip in before
  // the stop, so `before` may be 1 or 2, but not 3, which would be the delivery.
  ASSERT_TRUE(receiver.WaitFor([](const std::vector<Received>& all) { return all.size() >= 1; }));
  EXPECT_EQ(board.Stop(), 0);
  // Stopped, it sends nothing more.
  const std::size_t before = receiver.All().size();
  ASSERT_TRUE(board.Start()) << board.Log();
  ASSERT_TRUE(board.LogShows(", delivered", std::chrono::seconds(60))) << board.Log();
  const std::vector<Received> all = receiver.All();
  EXPECT_LE(before, 2u);
  // The plan 500, 500, 200 takes three requests over both runs. A fourth would mean a try was
  // repeated, and fewer that the plan was cut short.
  ASSERT_EQ(all.size(), 3u) << board.Log();
  ExpectOncePerApplication(all, {id}, "https://board.example.org");
  // Timestamps are each try's own.
  EXPECT_LE(std::stoll(all[0].timestamp), std::stoll(all[2].timestamp));
  EXPECT_EQ(board.Stop(), 0);
}

TEST(BoardNotifyTest, OneDeliveryAcrossARestartOnSqlite) {
  // No database setting is added, so the board uses its default store.
  AcrossARestart({});
}

TEST(BoardNotifyTest, OneDeliveryAcrossARestartOnPostgresql) {
  // Must outlive the call below, as the board connects to it through both of its starts.
  PostgresDatabase postgres("notify");
  if (postgres.url.empty()) GTEST_SKIP() << "no PostgreSQL server: " << postgres.why;
  AcrossARestart({"MOONFORM_BOARD_DATABASE=" + postgres.url});
}

TEST(BoardNotifyTest, TwoBoardsOnOnePostgresqlDeliverEachApplicationOnce) {
  PostgresDatabase postgres("notify_two");
  if (postgres.url.empty()) GTEST_SKIP() << "no PostgreSQL server: " << postgres.why;
  TestFolder folder;
  Receiver receiver(folder, "500,200");
  ASSERT_TRUE(receiver.Listening());
  // One public address for both, as behind a load balancer.
  const auto env = NotifyEnv(receiver, {"MOONFORM_BOARD_DATABASE=" + postgres.url,
                                        "MOONFORM_BOARD_PUBLIC_URL=https://board.example.org"});
  // The boards have a folder each and share only the database, the receiver and the public
  // address.
  TestFolder other;
  Board a(folder, env);
  Board b(other, env);
  ASSERT_TRUE(a.Start()) << a.Log();
  ASSERT_TRUE(b.Start()) << b.Log();
  std::set<std::int64_t> ids;
  // Board a takes the even numbers and b the odd ones. Keys 0 to 7 differ, so eight separate
  // applications are expected.
  for (int i = 0; i < 8; ++i) ids.insert(IdOf((i % 2 ? b : a).Submit(NightOwlFile(), Key(i))));
  ASSERT_EQ(ids.size(), 8u);
  ASSERT_TRUE(receiver.WaitFor([](const std::vector<Received>& all) {
    const auto by = ById(all);
    // A message still missing isn't in the map at all, so the number of messages is checked before
    // their tries.
    if (by.size() < 8) return false;
    for (const auto& [id, tries] : by)
      if (Taken(tries) < 1) return false;
    return true;
  })) << a.Log()
      << b.Log();
  EXPECT_EQ(a.Stop(), 0);
  EXPECT_EQ(b.Stop(), 0);
  // Stopped, both have sent all they will: each message twice (500, 200).
  const std::vector<Received> all = receiver.All();
  // A third try of any message would mean that both boards had sent it.
  for (const auto& [id, tries] : ById(all)) EXPECT_EQ(tries.size(), 2u) << id;
  ExpectOncePerApplication(all, ids, "https://board.example.org");
}

TEST(BoardNotifyTest, ChatsGetTheirOwnShapeAndTheSettingsPageSendsATest) {
  struct Row {
    const char* format;
    const char* field;
  };
  for (const Row& row : {Row{"discord", "content"}, Row{"slack", "text"}}) {
    SCOPED_TRACE(row.format);
    TestFolder folder;
    Receiver receiver(folder, "204");
    ASSERT_TRUE(receiver.Listening());
    Board board(folder,
                NotifyEnv(receiver, {std::string("MOONFORM_BOARD_NOTIFY_FORMAT=") + row.format}));
    ASSERT_TRUE(board.Start()) << board.Log();
    const std::int64_t id = IdOf(board.Submit(NightOwlFile(), Key(1)));
    ASSERT_TRUE(receiver.WaitFor([](const std::vector<Received>& all) { return all.size() == 1; }));
    const Received got = receiver.All().front();
    EXPECT_TRUE(got.verified);
    // The chat's field must be the only one, so none of the fields of the usual message may come
    // along.
    ASSERT_TRUE(got.body.is_object() && got.body.size() == 1) << got.body.dump();
    const std::string line = got.body.value(row.field, "");
    EXPECT_NE(line.find("Night Owl"), std::string::npos) << line;
    EXPECT_NE(line.find(board.Url() + "/board/applications/" + std::to_string(id)),
              std::string::npos)
        << line;

    // The test button: a change like any other, so without its CSRF token
    // nothing is sent; with it, one message, and the page says it arrived.
    ASSERT_EQ(board.AddMember("alice", kPassword), 0);
    const std::string session = board.Login("alice", kPassword);
    const std::string settings =
        Curl(folder, {"-b", session, board.Url() + "/board/settings"}).body;
    const std::string csrf = Board::CsrfOf(settings);
    ASSERT_NE(settings.find("Send a test"), std::string::npos) << settings;
    const std::string origin = "Origin: " + board.Url();
    // A token of the right form but the wrong value, sent with a good session and origin, so the
    // token alone is what gets refused.
    EXPECT_EQ(Curl(folder, {"-b", session, "-H", origin, "--data", "csrf=" + std::string(64, 'a'),
                            board.Url() + "/board/settings/test"})
                  .status,
              403);
    EXPECT_EQ(
        Curl(folder, {"-H", origin, "--data", "csrf=" + csrf, board.Url() + "/board/settings/test"})
            .status,
        303);  // no session: to the login page
    // Still only the application's message: neither refused request made the board send.
    EXPECT_EQ(receiver.All().size(), 1u);
    const HttpAnswer sent = Curl(folder, {"-b", session, "-H", origin, "--data", "csrf=" + csrf,
                                          board.Url() + "/board/settings/test"});
    EXPECT_EQ(sent.status, 200);
    EXPECT_NE(sent.body.find("The test was delivered (HTTP 204)"), std::string::npos) << sent.body;
    // The page has already reported the delivery, so the log is read without waiting. The test
    // message is the second line.
    const std::vector<Received> all = receiver.All();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(all[1].verified);
    EXPECT_NE(all[1].body.value(row.field, "").find("test"), std::string::npos);
    EXPECT_EQ(board.Stop(), 0);
  }
}

// A receiver whose certificate the system does not trust gets nothing: the
// board names the reason and keeps the message to try again.
TEST(BoardNotifyTest, AReceiverWithAnUntrustedCertificateGetsNothingAndTheMessageWaits) {
  TestFolder folder;
  const std::filesystem::path cert = folder.Fresh("cert.pem");
  const std::filesystem::path key = folder.Fresh("key.pem");
  ASSERT_EQ(RunCommand({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                        "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key.string(), "-out", cert.string()},
                       Environment({}), folder.path()),
            0);
  Receiver receiver(folder, "200", {cert.string(), key.string()});
  ASSERT_TRUE(receiver.Listening());
  Board board(folder, NotifyEnv(receiver));
  ASSERT_TRUE(board.Start()) << board.Log();
  ASSERT_GT(IdOf(board.Submit(NightOwlFile(), Key(1))), 0);
  // A second attempt in the log shows that the message was kept after the first failure.
  ASSERT_TRUE(board.LogShows("attempt 2: no answer", std::chrono::seconds(60))) << board.Log();
  EXPECT_EQ(board.Stop(), 0);
  const std::string log = board.Log();
  EXPECT_NE(log.find("certificate"), std::string::npos) << log;
  // /hook is the path that Url() gives the webhook.
  EXPECT_EQ(log.find("/hook"), std::string::npos) << "the webhook's path is logged: " << log;
  EXPECT_TRUE(receiver.All().empty());
}

TEST(BoardNotifyTest, CheckConfigNamesEachFaultOfNotifyAndShowsTheWebhookByItsHostAlone) {
  TestFolder folder;
  const std::filesystem::path secret = folder.Fresh("secret");
  std::ofstream(secret) << kSecret << "\n";
  // This file exists but holds nothing, unlike the path in the row before it that has no file at
  // all. Both must give the same complaint.
  const std::filesystem::path empty = folder.Fresh("empty");
  std::ofstream(empty) << "";
  // Ends with a line break so that a row can add another setting after it.
  const std::string secret_line = "secret_file = \"" + secret.string() + "\"\n";
  struct Row {
    const char* name;
    std::string toml;
    int code;
    std::string said;  // in the output (standard output and error)
  };
  const Row rows[] = {
      {"a good one, its token unshown",
       "[notify]\nwebhook = \"http://127.0.0.1:9/hooks/SECRET-TOKEN\"\n" + secret_line +
           "format = \"slack\"\n",
       0, "notify: http://127.0.0.1:9 (slack)"},
      {"http beyond loopback", "[notify]\nwebhook = \"http://chat.example.org/x\"\n" + secret_line,
       78, ":3: [notify] `webhook` must be an https:// address"},
      {"no secret file", "[notify]\nwebhook = \"https://chat.example.org/x\"\n", 78,
       "[notify] needs `secret_file`"},
      {"an unreadable secret",
       "[notify]\nwebhook = \"https://chat.example.org/x\"\nsecret_file = \"" +
           (folder.path() / "none").string() + "\"\n",
       78, "cannot read a secret there"},
      {"an empty secret",
       "[notify]\nwebhook = \"https://chat.example.org/x\"\nsecret_file = \"" + empty.string() +
           "\"\n",
       78, "cannot read a secret there"},
      {"another format",
       "[notify]\nwebhook = \"https://chat.example.org/x\"\n" + secret_line + "format = \"irc\"\n",
       78, ":5: [notify] `format` is \"discord\" or \"slack\""},
      {"a key of the table at the top", "notify_webhook = \"https://chat.example.org/x\"\n", 78,
       ":2: unknown setting \"notify_webhook\"; write it in the [notify] table"},
      {"an unknown key in the table", "[notify]\nhook = \"https://chat.example.org/x\"\n", 78,
       ":3: unknown setting \"hook\" in [notify]"},
      {"notify not a table", "notify = \"https://chat.example.org/x\"\n", 78,
       ":2: `notify` must be a table"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path config = folder.Fresh("board.toml");
    // The table's lines are one below the row's, after `data`.
    std::ofstream(config) << "data = \"" << folder.path().string() << "\"\n" << row.toml;
    const std::filesystem::path out = folder.Fresh("out");
    // Standard output and error go to the same file, so a row needn't say which of them carries
    // its text.
    Child child = Child::Start({MOONFORM_BOARD_BINARY, "check-config", "--config", config.string()},
                               Environment({}), "", out.string(), out.string());
    // Empty if the command hasn't ended in 30 seconds; that equals no row's code, so the check
    // below fails.
    const std::optional<int> code = child.Wait(std::chrono::seconds(30));
    std::ifstream in(out);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, row.code) << said;
    EXPECT_NE(said.find(row.said), std::string::npos) << said;
    // Only the first row has the token in its webhook; there the output must show the host and
    // leave out the path.
    EXPECT_EQ(said.find("SECRET-TOKEN"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace moonform::testing
