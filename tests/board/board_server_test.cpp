// SPDX-License-Identifier: GPL-2.0-or-later
// The board through real HTTP: the program started on a loopback port of its
// own, curl as the client, SQLite in the test's folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/board_rig.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/postgres_server.h"

namespace moonform::testing {
namespace {

// Two tests also hold this password in its form encoding, with plus signs for the spaces: the
// cookie test sends it and the log test searches for it. Change them together.
constexpr const char* kPassword = "correct horse battery";

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    lines.push_back(file.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The reverse of Lines: each line gets its CRLF back, so an unchanged file comes out byte for byte
// as it went in.
std::string Join(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  return file;
}

// Night Owl's file with line `number` (1-based) replaced.
std::string WithLine(int number, const std::string& text) {
  std::vector<std::string> lines = Lines(NightOwlFile());
  // The number counts from 1, as the board's error answers do, so 20 changes index 19. at() throws
  // if the file has no such line.
  lines.at(static_cast<std::size_t>(number - 1)) = text;
  return Join(lines);
}

// Pads an answer with spaces to the form's width of 40. The text may be at most 40 characters, as
// the subtraction is unsigned. A test that wants a longer line adds to the result.
std::string Answer(const std::string& text) {
  return text + std::string(40 - text.size(), ' ');
}

// A different key for each number, long enough for the board to accept: Key(1) has 27 characters,
// while "abc" is refused as too short.
std::string Key(int n) {
  return "test-key-" + std::to_string(n) + "-0123456789abcdef";
}

// Members are destroyed in reverse order, so the board is killed before its folder is removed.
// Swapping the two would also hand the board a folder that is not built yet.
struct Started {
  TestFolder folder;
  Board board;
  explicit Started(std::vector<std::string> env = {}) : board(folder, std::move(env)) {}
};

// Sends one faulty request a row and checks the status and the reason given. Rows without
// arguments of their own get the usual type and key, so that the file is what is at fault.
TEST(BoardSubmitTest, BadSubmissionsAreRefusedWithTheirReason) {
  Started s;
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  const std::string night_owl = NightOwlFile();
  struct Row {
    const char* name;
    std::string body;
    std::vector<std::string> args;  // instead of the usual headers when not empty
    int status;
    std::string says;  // in the body
  };
  const std::string type = "Content-Type: application/octet-stream";
  // The rows share this key, and the good submission at the end uses Key(2), so its 201 does not
  // depend on what became of this one.
  const std::string key = "Idempotency-Key: " + Key(1);
  const std::vector<Row> rows = {
      {"garbage", std::string("hello\0\xFF world", 13), {}, 422, "\"line\":1,"},
      {"an application of another form",
       ReadFile(MOONFORM_FIXTURES "/forms/kilobyte-hill-coder.KHC"),
       {},
       422,
       "\"line\":1,"},
      {"the courier's header with the coder's labels",
       WithLine(20, "\xFE Known Languages \xFE"),
       {},
       422,
       "\"line\":20,"},
      {"an answer of 41 characters",
       WithLine(14, Answer("Night Owl") + "x"),
       {},
       422,
       "\"line\":14,"},
      {"a control byte in an answer", WithLine(21, Answer("ALPHA\x07")), {}, 422, "\"line\":21,"},
      {"an escape sequence in an answer",
       WithLine(23, Answer("\x1B[2Jtwo")),
       {},
       422,
       "\"line\":23,"},
      {"a file cut short", night_owl.substr(0, night_owl.size() - 42), {}, 422, "\"line\":31,"},
      {"over the size limit", std::string(70 * 1024, 'A'), {}, 413, ""},
      {"the wrong content type",
       night_owl,
       {"-H", "Content-Type: text/plain", "-H", key},
       415,
       "application/octet-stream"},
      {"a form's content type",
       night_owl,
       {"-H", "Content-Type: application/x-www-form-urlencoded", "-H", key},
       415,
       ""},
      {"no idempotency key", night_owl, {"-H", type}, 400, "Idempotency-Key"},
      {"a short idempotency key",
       night_owl,
       {"-H", type, "-H", "Idempotency-Key: abc"},
       400,
       "Idempotency-Key"},
      {"an idempotency key with a quote",
       night_owl,
       {"-H", type, "-H", "Idempotency-Key: abcdefghijklmnop\"q"},
       400,
       "Idempotency-Key"},
      {"an unknown source",
       night_owl,
       {"-H", type, "-H", key, "-H", "X-Moonform-Source: evil"},
       400,
       "X-Moonform-Source"},
      {"the wrong method", night_owl, {"-X", "PUT", "-H", type, "-H", key}, 405, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::filesystem::path file = s.folder.Fresh("bad");
    WriteFile(file, row.body);
    std::vector<std::string> args = row.args;
    if (args.empty()) {
      args = {"-H", type, "-H", key};
    }
    args.insert(args.end(),
                {"--data-binary", "@" + file.string(), s.board.Url() + "/api/v1/applications"});
    const HttpAnswer answer = Curl(s.folder, args);
    EXPECT_EQ(answer.status, row.status) << answer.body;
    // An empty `says` is found in any text, so rows with one check the status alone.
    EXPECT_NE(answer.body.find(row.says), std::string::npos) << answer.body;
    // A refused file also has to tell the sender what the board expected at that line, not just
    // where it stopped.
    if (row.status == 422) {
      EXPECT_NE(answer.body.find("\"expected\":\""), std::string::npos) << answer.body;
    }
    if (row.status == 405) {
      EXPECT_NE(answer.Header("Allow").find("POST"), std::string::npos);
    }
  }
  // None of them was stored: the first good one is number 1.
  const HttpAnswer good = s.board.Submit(night_owl, Key(2));
  EXPECT_EQ(good.status, 201) << good.body;
  EXPECT_NE(good.body.find("\"id\":1,"), std::string::npos) << good.body;
}

// Retrying with the same key must be harmless: 201 the first time, 200 the second, with the same
// body, and one application in the list.
TEST(BoardSubmitTest, TheSameKeyAgainReturnsTheStoredApplicationAndStoresNothing) {
  Started s;
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  ASSERT_EQ(s.board.AddMember("alice", kPassword), 0);
  const HttpAnswer first = s.board.Submit(NightOwlFile(), Key(1));
  const HttpAnswer again = s.board.Submit(NightOwlFile(), Key(1));
  EXPECT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(again.status, 200) << again.body;
  EXPECT_EQ(first.body, again.body);
  EXPECT_EQ(first.Header("Location"), s.board.Url() + "/board/applications/1");
  const std::string session = s.board.Login("alice", kPassword);
  ASSERT_FALSE(session.empty()) << s.board.Log();
  const HttpAnswer list = Curl(s.folder, {"-b", session, s.board.Url() + "/api/v1/applications"});
  // The closing brace belongs to the match. Without it a total of 10 or 12 would pass for 1.
  EXPECT_NE(list.body.find("\"total\":1}"), std::string::npos) << list.body;
}

// Puts markup, SQL and a quote that closes an attribute into three answers, then reads them back
// by page, list and download. The page must show them escaped, while the download must equal what
// was sent.
TEST(BoardSubmitTest, HostileAnswersAreStoredAndShownInert) {
  Started s;
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  ASSERT_EQ(s.board.AddMember("alice", kPassword), 0);
  const std::string script = "<script>alert(1)</script>";
  const std::string sql = "x'); DROP TABLE applications;--";
  const std::string attribute = "\" onmouseover=\"alert(2)";
  std::vector<std::string> lines = Lines(NightOwlFile());
  lines[13] = Answer(script);
  lines[15] = Answer(sql);
  lines[20] = Answer(attribute);
  ASSERT_EQ(s.board.Submit(Join(lines), Key(1)).status, 201);
  ASSERT_EQ(s.board.Submit(NightOwlFile(), Key(2)).status, 201);
  const std::string session = s.board.Login("alice", kPassword);
  ASSERT_FALSE(session.empty());
  const HttpAnswer page = Curl(s.folder, {"-b", session, s.board.Url() + "/board/applications/1"});
  ASSERT_EQ(page.status, 200);
  // No part of the page may hold a script tag, so the search needs no knowledge of where the
  // answer is shown.
  EXPECT_EQ(page.body.find("<script"), std::string::npos);
  // The words may appear as text. What must not appear is the attribute followed by a real quote,
  // which would mean that the answer broke out of its place.
  EXPECT_EQ(page.body.find("onmouseover=\""), std::string::npos);
  EXPECT_NE(page.body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.body.find("x&#39;); DROP TABLE applications;--"), std::string::npos);
  // The tables are whole: both applications are listed.
  const HttpAnswer list = Curl(s.folder, {"-b", session, s.board.Url() + "/board"});
  // The quote that ends the link is part of the match, so the link to application 10 would not
  // count as the link to 1.
  EXPECT_NE(list.body.find("/board/applications/1\""), std::string::npos);
  EXPECT_NE(list.body.find("/board/applications/2\""), std::string::npos);
  EXPECT_EQ(list.body.find("<script"), std::string::npos);
  // The download gives the exact bytes.
  const HttpAnswer file =
      Curl(s.folder, {"-b", session, s.board.Url() + "/board/applications/1/file"});
  EXPECT_EQ(file.body, Join(lines));
}

// The proxy setting makes the board trust X-Forwarded-For from curl's loopback address, so one
// client can play several senders. The second board lacks that setting and shows the difference.
TEST(BoardSubmitTest, OneAddressOverItsLimitWaitsWhileOthersAreServed) {
  Started trusting({"MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=3",
                    "MOONFORM_BOARD_TRUSTED_PROXIES=127.0.0.1"});
  ASSERT_TRUE(trusting.board.Start()) << trusting.board.Log();
  Board& board = trusting.board;
  int n = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(board.Submit(NightOwlFile(), Key(++n), {"-H", "X-Forwarded-For: 192.0.2.1"}).status,
              201);
  }
  const HttpAnswer refused =
      board.Submit(NightOwlFile(), Key(++n), {"-H", "X-Forwarded-For: 192.0.2.1"});
  EXPECT_EQ(refused.status, 429) << refused.body;
  // An absent header reads as "", which atoi turns into 0, so the first check below also proves
  // that the header is there. The limit is by the hour, hence at most 3600 seconds.
  const int wait = std::atoi(refused.Header("Retry-After").c_str());
  EXPECT_GT(wait, 0);
  EXPECT_LE(wait, 3600);
  // A retry of one it stored is no new application: answered, not counted.
  EXPECT_EQ(board.Submit(NightOwlFile(), Key(1), {"-H", "X-Forwarded-For: 192.0.2.1"}).status, 200);
  // Another address is served; a proxy's list counts from its right end.
  EXPECT_EQ(board.Submit(NightOwlFile(), Key(++n), {"-H", "X-Forwarded-For: 192.0.2.2"}).status,
            201);
  // From the right, the loopback entry is the trusted proxy and is passed over. The next entry is
  // the sender that has used up its three, hence 429. Read from the left, the list would name an
  // address with one submission, and this would be a 201.
  EXPECT_EQ(board
                .Submit(NightOwlFile(), Key(++n),
                        {"-H", "X-Forwarded-For: 192.0.2.2, 192.0.2.1, 127.0.0.1"})
                .status,
            429);

  // From a peer that is no trusted proxy the header is the sender's own
  // word, and counts for nothing.
  Started plain({"MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=3"});
  ASSERT_TRUE(plain.board.Start()) << plain.board.Log();
  // Each request claims another address, yet all three count against the loopback peer, so the
  // fourth is refused whatever it claims.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(plain.board
                  .Submit(NightOwlFile(), Key(++n),
                          {"-H", "X-Forwarded-For: 198.51.100." + std::to_string(i)})
                  .status,
              201);
  }
  EXPECT_EQ(
      plain.board.Submit(NightOwlFile(), Key(++n), {"-H", "X-Forwarded-For: 198.51.100.9"}).status,
      429);
}

// Tests the Origin check of the submission address. There are two boards because the origin
// "null", which browsers send for a page opened from a file, is allowed on one and not on the
// other.
TEST(BoardSubmitTest, PagesElsewhereSubmitOnlyFromAllowedOrigins) {
  Started s({"MOONFORM_BOARD_ALLOWED_ORIGINS=https://show.example.org"});
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  Started with_null({"MOONFORM_BOARD_ALLOWED_ORIGINS=null"});
  ASSERT_TRUE(with_null.board.Start()) << with_null.board.Log();
  struct Row {
    const char* name;
    // A pointer, because a board cannot be copied and the rows refer to two of them.
    Board* board;
    std::string origin;
    int status;
    std::string allow_origin;
  };
  // The look-alike begins with the whole allowed origin, so a comparison by prefix would let it
  // in. The board's own origin is accepted without being listed and needs no CORS header in the
  // answer.
  const std::vector<Row> rows = {
      {"an allowed origin", &s.board, "https://show.example.org", 201, "https://show.example.org"},
      {"an origin not listed", &s.board, "https://evil.example", 403, ""},
      {"a listed origin's look-alike", &s.board, "https://show.example.org.evil.example", 403, ""},
      {"a file page where null is not listed", &s.board, "null", 403, ""},
      {"a file page where null is listed", &with_null.board, "null", 201, "null"},
      {"the board's own origin", &s.board, s.board.Url(), 201, ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HttpAnswer answer =
        row.board->Submit(NightOwlFile(), Key(++n), {"-H", "Origin: " + row.origin});
    EXPECT_EQ(answer.status, row.status) << answer.body;
    // Header gives "" for an absent header, so the refused rows check that no origin is allowed at
    // all.
    EXPECT_EQ(answer.Header("Access-Control-Allow-Origin"), row.allow_origin);
    EXPECT_EQ(answer.Header("Access-Control-Allow-Credentials"), "");
  }
  // A browser asks first with OPTIONS, because Idempotency-Key is not among the headers a page may
  // send elsewhere unasked. The answer must name that header or the browser would never send the
  // real request.
  const HttpAnswer preflight = Curl(
      s.folder, {"-X", "OPTIONS", "-H", "Origin: https://show.example.org", "-H",
                 "Access-Control-Request-Method: POST", s.board.Url() + "/api/v1/applications"});
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.Header("Access-Control-Allow-Origin"), "https://show.example.org");
  EXPECT_NE(preflight.Header("Access-Control-Allow-Headers").find("Idempotency-Key"),
            std::string::npos);
  // The board's own pages answer no CORS at all.
  const HttpAnswer login =
      Curl(s.folder, {"-H", "Origin: https://show.example.org", s.board.Url() + "/board/login"});
  EXPECT_EQ(login.Header("Access-Control-Allow-Origin"), "");
}

// A member's board with one application, and the requests a browser of the
// board's own pages would send.
struct MemberBoard : Started {
  // The whole "NAME=VALUE" pair, ready for curl's -b. Empty until Ready has succeeded.
  std::string session;
  std::string csrf;
  MemberBoard(std::vector<std::string> env = {}) : Started(std::move(env)) {}
  // Must succeed before session, csrf and Vote are used. The order matters: the member has to
  // exist for the login, and the token is read from the application's page, which needs both the
  // session and a stored application number 1.
  bool Ready() {
    if (!board.Start() || board.AddMember("alice", kPassword) != 0) return false;
    if (board.Submit(NightOwlFile(), Key(1)).status != 201) return false;
    session = board.Login("alice", kPassword);
    csrf = Board::CsrfOf(Curl(folder, {"-b", session, board.Url() + "/board/applications/1"}).body);
    return !session.empty() && !csrf.empty();
  }
  // Sends the vote form for application 1 with the member's session and the given headers. Curl is
  // not told to follow redirects, so an accepted vote shows as 303.
  HttpAnswer Vote(const std::vector<std::string>& headers, const std::string& body) {
    std::vector<std::string> args = {"-b", session};
    args.insert(args.end(), headers.begin(), headers.end());
    args.insert(args.end(), {"--data", body, board.Url() + "/board/applications/1/vote"});
    return Curl(folder, args);
  }
};

// Each refused row departs from a good request in one respect, so a single check in the board has
// to catch it. The two rows that expect 303 show that an own Origin or an own Referer is enough.
TEST(BoardSecurityTest, ChangesComeOnlyFromTheBoardsOwnPages) {
  MemberBoard m;
  ASSERT_TRUE(m.Ready()) << m.board.Log();
  const std::string origin = "Origin: " + m.board.Url();
  const std::string good = "csrf=" + m.csrf + "&vote=for";
  struct Row {
    const char* name;
    std::vector<std::string> headers;
    std::string body;
    int status;
  };
  // The look-alike Referer continues the board's own URL with more host name, so a check by prefix
  // would accept it. The made-up token has 64 characters and fails by its value, not by being
  // absent.
  const std::vector<Row> rows = {
      {"another origin", {"-H", "Origin: https://evil.example"}, good, 403},
      {"no CSRF token", {"-H", origin}, "vote=for", 403},
      {"another session's CSRF token",
       {"-H", origin},
       "csrf=" + std::string(64, 'a') + "&vote=for",
       403},
      {"a cross-site fetch", {"-H", origin, "-H", "Sec-Fetch-Site: cross-site"}, good, 403},
      {"neither Origin nor Referer", {}, good, 403},
      {"a Referer from elsewhere", {"-H", "Referer: https://evil.example/board"}, good, 403},
      {"a Referer of a look-alike host",
       {"-H", "Referer: " + m.board.Url() + ".evil.example/"},
       good,
       403},
      {"a field twice", {"-H", origin}, good + "&vote=against", 403},
      {"the board's own page, by Referer",
       {"-H", "Referer: " + m.board.Url() + "/board/applications/1"},
       good,
       303},
      {"the board's own page", {"-H", origin, "-H", "Sec-Fetch-Site: same-origin"}, good, 303},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(m.Vote(row.headers, row.body).status, row.status);
  }
  // Only the two allowed votes are in the audit.
  const HttpAnswer page =
      Curl(m.folder, {"-b", m.session, m.board.Url() + "/board/applications/1"});
  // Counts the audit entries by their text, moving on one character after each find. The same
  // member votes the same way twice, and each vote leaves an entry of its own.
  std::size_t votes = 0;
  for (std::size_t at = page.body.find("vote: for"); at != std::string::npos;
       at = page.body.find("vote: for", at + 1)) {
    ++votes;
  }
  EXPECT_EQ(votes, 2u) << page.body;
}

// First the pages without a session or with an invented one, then the headers of the pages that
// are shown.
TEST(BoardSecurityTest, EveryPageNeedsASessionAndCarriesItsHeaders) {
  MemberBoard m;
  ASSERT_TRUE(m.Ready()) << m.board.Log();
  const std::string url = m.board.Url();
  for (const std::string& path : std::vector<std::string>{
           "/board", "/board/applications/1", "/board/applications/1/file", "/board?status=new"}) {
    SCOPED_TRACE(path);
    const HttpAnswer anonymous = Curl(m.folder, {url + path});
    EXPECT_EQ(anonymous.status, 303);
    EXPECT_EQ(anonymous.Header("Location"), "/board/login");
    EXPECT_EQ(anonymous.body.find("Night Owl"), std::string::npos);
    // The cookie has the right name and 64 hexadecimal digits, so it is refused because no such
    // session exists and not for its shape.
    const HttpAnswer forged =
        Curl(m.folder, {"-b", "moonform-session=" + std::string(64, 'f'), url + path});
    EXPECT_EQ(forged.status, 303);
  }
  // The API answers 401 where the pages redirect, since a program has no use for a login page.
  EXPECT_EQ(Curl(m.folder, {url + "/api/v1/applications"}).status, 401);
  for (const std::string& path :
       std::vector<std::string>{"/board/login", "/board", "/board/applications/1"}) {
    SCOPED_TRACE(path);
    const bool login = path == "/board/login";
    // The login page is fetched without the session, as a visitor sees it, and the other two as
    // the member.
    const HttpAnswer page = Curl(m.folder, {"-b", login ? "" : m.session, url + path});
    EXPECT_EQ(page.status, 200);
    const std::string csp = page.Header("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos) << csp;
    EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
    EXPECT_EQ(csp.find("unsafe-inline"), std::string::npos) << csp;
    // Scripts fall under default-src 'none' as long as the policy has no script-src of its own.
    // Adding one would loosen it, so its absence is checked.
    EXPECT_EQ(csp.find("script-src"), std::string::npos) << csp;
    EXPECT_EQ(page.Header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(page.Header("Referrer-Policy"), "same-origin");
    EXPECT_EQ(page.body.find("<script"), std::string::npos);
  }
}

// Follows sessions through their life: a new one at each login, an end at logout and an end when
// the member is removed.
TEST(BoardSecurityTest, SessionsAreNewAtLoginAndEndAtLogoutAndRemoval) {
  MemberBoard m;
  ASSERT_TRUE(m.Ready()) << m.board.Log();
  const std::string url = m.board.Url();
  ASSERT_EQ(m.board.AddMember("bob", kPassword), 0);
  // The cookie's flags on a plain-http board.
  {
    // The second login must not replace the first: m.session is used again further down and still
    // has to open the board.
    const std::string again = m.board.Login("alice", kPassword);
    ASSERT_FALSE(again.empty());
    EXPECT_NE(again, m.session);
  }
  // A token planted before the login is not the session after it.
  const std::string planted = "moonform-session=" + std::string(64, 'b');
  const HttpAnswer page = Curl(
      m.folder, {"-c", (m.folder.path() / "jar").string(), "-b", planted, url + "/board/login"});
  EXPECT_EQ(Curl(m.folder, {"-b", planted, url + "/board"}).status, 303);
  // Logout ends the session on the server: the old cookie is no key.
  const std::string bob = m.board.Login("bob", kPassword);
  ASSERT_FALSE(bob.empty());
  // The logout form needs the CSRF token of the session it ends, so Bob's is read from a page
  // fetched with his cookie.
  const std::string bob_csrf = Board::CsrfOf(Curl(m.folder, {"-b", bob, url + "/board"}).body);
  EXPECT_EQ(Curl(m.folder, {"-b", bob, "-H", "Origin: " + url, "--data", "csrf=" + bob_csrf,
                            url + "/board/logout"})
                .status,
            303);
  EXPECT_EQ(Curl(m.folder, {"-b", bob, url + "/board"}).status, 303);
  // Removing a member ends their sessions.
  ASSERT_EQ(Curl(m.folder, {"-b", m.session, url + "/board"}).status, 200);
  // The command runs as a separate process while the board serves. The 200 just before shows that
  // the session was still good, so the 303 after it comes from the removal.
  ASSERT_EQ(m.board.Command({"member", "remove", "alice"}), 0);
  EXPECT_EQ(Curl(m.folder, {"-b", m.session, url + "/board"}).status, 303);
  EXPECT_TRUE(m.board.Login("alice", kPassword).empty());
}

// Runs the same login on a plain board and on one whose public address is https, and compares the
// cookie each sets. The name and the Secure flag must change together.
TEST(BoardSecurityTest, CookiesAreHttpOnlyLaxAndOnHttpsSecureWithTheHostPrefix) {
  struct Row {
    const char* name;
    std::string public_url;
    std::string cookie_name;
    bool secure;
  };
  const std::vector<Row> rows = {
      {"plain http", "", "moonform-session=", false},
      {"https", "https://board.example.org", "__Host-moonform-session=", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> env;
    if (!row.public_url.empty()) env.push_back("MOONFORM_BOARD_PUBLIC_URL=" + row.public_url);
    Started s(env);
    ASSERT_TRUE(s.board.Start()) << s.board.Log();
    ASSERT_EQ(s.board.AddMember("alice", kPassword), 0);
    // With a public address set, the form's Origin has to be that address although curl connects
    // over loopback. Board::Login sends the loopback URL, so this test takes the login steps
    // itself.
    const std::string origin = row.public_url.empty() ? s.board.Url() : row.public_url;
    const HttpAnswer login_page = Curl(s.folder, {s.board.Url() + "/board/login"});
    ASSERT_EQ(login_page.Cookies().size(), 1u);
    const std::string login_cookie =
        login_page.Cookies()[0].substr(0, login_page.Cookies()[0].find(';'));
    const std::string marker = "name=\"login_token\" value=\"";
    const std::size_t at = login_page.body.find(marker) + marker.size();
    const std::string token = login_page.body.substr(at, 64);
    // --data sends the text as it stands, so the password is written already encoded, with plus
    // signs for its spaces.
    const HttpAnswer login =
        Curl(s.folder, {"-H", "Origin: " + origin, "-b", login_cookie, "--data",
                        "login_token=" + token + "&name=alice&password=correct+horse+battery",
                        s.board.Url() + "/board/login"});
    ASSERT_EQ(login.status, 303) << login.body;
    std::string session;
    for (const std::string& cookie : login.Cookies()) {
      // The name must stand at the very start of the line. A search anywhere would find the plain
      // name inside the prefixed one and let a wrong prefix pass.
      if (cookie.rfind(row.cookie_name, 0) == 0) session = cookie;
    }
    ASSERT_FALSE(session.empty()) << login.headers;
    EXPECT_NE(session.find("; HttpOnly"), std::string::npos) << session;
    EXPECT_NE(session.find("; SameSite=Lax"), std::string::npos) << session;
    EXPECT_NE(session.find("; Path=/"), std::string::npos) << session;
    // Browsers accept a __Host- cookie only with Secure, Path=/ and no Domain, so a Domain here
    // would lose the session on https.
    EXPECT_EQ(session.find("Domain="), std::string::npos) << session;
    // Compares both ways: https must have the flag and plain http must not, since a browser may
    // drop a Secure cookie that arrives over plain http.
    EXPECT_EQ(session.find("; Secure") != std::string::npos, row.secure) << session;
    // The token is 256 random bits.
    const std::string value = session.substr(row.cookie_name.size(), 64);
    EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(session[row.cookie_name.size() + 64], ';');
  }
}

// Two counters run side by side. Alice's three failures fill her account's limit of 3 and bring
// the address to 3 of 5. Bob's failure and the one for an unknown name bring it to 5, so Carol is
// refused with the right password.
TEST(BoardSecurityTest, WrongPasswordsSlowTheAccountAndTheAddressDown) {
  Started s(
      {"MOONFORM_BOARD_FAILED_LOGINS_PER_ACCOUNT=3", "MOONFORM_BOARD_FAILED_LOGINS_PER_ADDRESS=5"});
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  for (const char* name : {"alice", "bob", "carol"})
    ASSERT_EQ(s.board.AddMember(name, kPassword), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(s.board.Login("alice", "wrong password!").empty());
  // Alice's account now waits, even for her right password.
  EXPECT_TRUE(s.board.Login("alice", kPassword).empty());
  // Login gives "" for any refusal, so the log is what shows that this one was the limit and not
  // the password.
  EXPECT_NE(s.board.Log().find("POST /board/login 429"), std::string::npos);
  // Bob's is still open, until the address has failed five times in all.
  EXPECT_FALSE(s.board.Login("bob", kPassword).empty());
  EXPECT_TRUE(s.board.Login("bob", "wrong password!").empty());
  EXPECT_TRUE(s.board.Login("nobody", "wrong password!").empty());
  EXPECT_TRUE(s.board.Login("carol", kPassword).empty());
}

// The hint stands in the log and on the login page while there is no member. It has to leave the
// page once one is added, without a restart.
TEST(BoardServeTest, AFreshBoardSaysHowToAddAMember) {
  Started s;
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  EXPECT_NE(s.board.Log().find("no member yet; add one with: moonform-board member add NAME"),
            std::string::npos)
      << s.board.Log();
  const std::string hint = "add one with: <code>moonform-board member add NAME</code>";
  EXPECT_NE(Curl(s.folder, {s.board.Url() + "/board/login"}).body.find(hint), std::string::npos);
  ASSERT_EQ(s.board.AddMember("alice", kPassword), 0);
  EXPECT_EQ(Curl(s.folder, {s.board.Url() + "/board/login"}).body.find(hint), std::string::npos);
  EXPECT_EQ(Curl(s.folder, {s.board.Url() + "/healthz"}).status, 200);
}

// Makes one submission, one login and one vote, then searches the log for what they carried:
// session token, CSRF token, password and the application's answers.
TEST(BoardServeTest, TheLogHasOneLineARequestAndNoSecret) {
  MemberBoard m;
  ASSERT_TRUE(m.Ready()) << m.board.Log();
  ASSERT_EQ(m.Vote({"-H", "Origin: " + m.board.Url()}, "csrf=" + m.csrf + "&vote=for").status, 303);
  // Stopping the board before the log is read lets it write its last lines. The log file stays in
  // the folder and can still be read.
  ASSERT_EQ(m.board.Stop(), 0);
  const std::string log = m.board.Log();
  // The cookie's name may be in the log, its value may not, so the search is for the part after
  // the equals sign.
  const std::string token = m.session.substr(m.session.find('=') + 1);
  for (const std::string& secret :
       std::vector<std::string>{token, m.csrf, std::string(kPassword), std::string("correct+horse"),
                                std::string("Night Owl"), std::string("ALPHA")}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
  // The space after 201 closes the status, so the match needs exactly that number after the path.
  EXPECT_NE(log.find("POST /api/v1/applications 201 "), std::string::npos) << log;
  EXPECT_NE(log.find("POST /board/login 303 "), std::string::npos) << log;
  EXPECT_NE(log.find("POST /board/applications/1/vote 303 "), std::string::npos) << log;
}

// The order carries the test: begin a slow upload, wait until the board holds its connection, send
// the signal, wait for the log to confirm it, and then see what is refused and what is finished.
TEST(BoardServeTest, SigtermFinishesTheRequestInFlightAndExitsZero) {
  Started s;
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  const std::filesystem::path file = s.folder.Fresh("application");
  WriteFile(file, NightOwlFile());
  // curl sends the file at 200 bytes a second: about six seconds in flight.
  const std::filesystem::path out = s.folder.Fresh("slow");
  // Started directly because Curl would wait for the end, and the signal has to arrive while this
  // request is still being sent. Its status goes to slow.status, read once it has ended.
  Child slow = Child::Start(
      {"curl", "-s", "-o", out.string(), "-w", "%{http_code}", "--limit-rate", "200", "-H",
       "Content-Type: application/octet-stream", "-H", "Idempotency-Key: " + Key(1),
       "--data-binary", "@" + file.string(), s.board.Url() + "/api/v1/applications"},
      Environment({}), "", (s.folder.path() / "slow.status").string());
  // Once the request has begun (the board has its connection), the signal.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  bool connected = false;
  while (!connected && std::chrono::steady_clock::now() < end) {
    std::string out_text;
    // Lists the established connections whose local port is the board's, without a heading. Any
    // output therefore means that the board's end of the connection exists. The port is what
    // follows the last colon of the URL.
    RunCommand({"ss", "-Htn", "state", "established",
                "( sport = :" + s.board.Url().substr(s.board.Url().rfind(':') + 1) + " )"},
               Environment({}), s.folder.path(), &out_text);
    connected = !out_text.empty();
    if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(connected);
  ::kill(s.board.pid(), SIGTERM);
  // kill returns before the board has acted, so the log line is awaited. Without it the next
  // request could still be accepted.
  ASSERT_TRUE(s.board.LogShows("stopping", std::chrono::seconds(20)));
  // No new connection is taken...
  EXPECT_EQ(Curl(s.folder, {"--max-time", "5", s.board.Url() + "/healthz"}).status, 0);
  // ...while the one in flight gets its answer, and then the board ends well.
  ASSERT_TRUE(slow.Wait(std::chrono::seconds(40)));
  EXPECT_EQ(ReadFile(s.folder.path() / "slow.status"), "201");
  // Stop may send a second SIGTERM here, as the test has not yet waited for the board. Its exit
  // code must be 0 all the same.
  EXPECT_EQ(s.board.Stop(), 0) << s.board.Log();
}

// A client that sends a header line every two seconds and never ends its
// request, from `source`.
class SlowClient {
 public:
  // Opens the connection and sends a request line and a Host, but no blank line, so the server
  // keeps waiting for more headers. The pace of the further lines is up to the caller.
  SlowClient(const std::string& source, int port) {
    fd_ = ConnectFrom(source, port);
    connected_ = fd_ >= 0;
    Send("GET /board HTTP/1.1\r\nHost: board\r\n");
  }
  ~SlowClient() { ::close(fd_); }
  void Send(const std::string& text) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error, where SIGPIPE would end the
    // whole test program. After the first failure, connected_ stays false and later calls do
    // nothing.
    if (connected_) connected_ = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) >= 0;
  }
  bool connected() const { return connected_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// What one raw request gets back: the status line, "" when the server
// closed first. `idle` waits for the server to end the connection.
std::string RawExchange(int port, const std::string& request) {
  // A raw socket, since curl would not send requests this malformed. Apart from a status line the
  // result can be "no connection", "still open" or "", and a failed comparison prints which.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return "no connection";
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Limits each wait for data to 30 seconds, so a server that never answers or closes gives "still
  // open" instead of hanging the test.
  timeval limit{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string got;
  char buffer[1024];
  ssize_t n = 0;
  while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    got.append(buffer, static_cast<std::size_t>(n));
    // One read may bring part of a line, so reading goes on until the first CRLF. The rest of the
    // answer is not needed.
    if (got.find("\r\n") != std::string::npos) break;
  }
  ::close(fd);
  // A negative count is a failed read, the timeout among them. Zero means that the server closed,
  // and then whatever had come is returned, "" if nothing.
  if (n < 0) return "still open";
  return got.substr(0, got.find("\r\n"));
}

TEST(BoardServeTest, TheServerRefusesWhatItWillNotHold) {
  // One second, so the row that sends half a request is ended by the server long before
  // RawExchange's own 30 seconds run out.
  Started s({"MOONFORM_BOARD_CONNECTION_TIMEOUT_SECONDS=1"});
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  const int port = std::atoi(s.board.Url().c_str() + s.board.Url().rfind(':') + 1);
  struct Row {
    const char* name;
    std::string request;
    std::string status_line;  // "" for a connection closed without an answer
  };
  // The chunk's length line is hexadecimal: 20000 is 0x20000, or 131072 bytes, which the repeated
  // letters supply. The declared length of twenty nines is larger than 64 bits can hold, so it
  // also tests how the number is read.
  const std::vector<Row> rows = {
      {"headers beyond a connection's memory",
       "GET /healthz HTTP/1.1\r\nHost: b\r\nX-Big: " + std::string(40000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431 Request Header Fields Too Large"},
      {"an address beyond its bound",
       "GET /board?" + std::string(3000, 'a') + " HTTP/1.1\r\nHost: b\r\n\r\n",
       "HTTP/1.1 414 URI Too Long"},
      {"HTTP/1.1 without a Host", "GET /healthz HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"a body without its length, past the cap",
       "POST /api/v1/applications HTTP/1.1\r\nHost: b\r\nTransfer-Encoding: chunked\r\n"
       "Content-Type: application/octet-stream\r\n\r\n20000\r\n" +
           std::string(0x20000, 'a') + "\r\n",
       ""},
      {"a declared length past the cap",
       "POST /api/v1/applications HTTP/1.1\r\nHost: b\r\nContent-Length: "
       "99999999999999999999\r\n\r\n",
       ""},
      {"half a request, then silence (the timeout ends it)", "GET /heal", ""},
      {"a well-formed request", "GET /healthz HTTP/1.1\r\nHost: b\r\n\r\n", "HTTP/1.1 200 OK"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string got = RawExchange(port, row.request);
    // For these rows the server may close without a word or answer 413 or 400 first. Either is a
    // refusal. A 200 or "still open" is not.
    if (row.status_line.empty()) {
      EXPECT_TRUE(got.empty() || got.find(" 413 ") != std::string::npos ||
                  got.find(" 400 ") != std::string::npos)
          << got;
    } else {
      EXPECT_EQ(got, row.status_line);
    }
  }
  // After all the refusals the board must still answer an ordinary client.
  EXPECT_EQ(Curl(s.folder, {s.board.Url() + "/healthz"}).status, 200);
}

// 64 connections from one address send a header line now and then, while a client from another
// address must be answered quickly. The board is expected to limit connections by address.
TEST(BoardServeTest, SlowClientsFromOneAddressDoNotStopOthersBeingAnswered) {
  Started s({"MOONFORM_BOARD_CONNECTION_TIMEOUT_SECONDS=60"});
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  const int port = std::atoi(s.board.Url().c_str() + s.board.Url().rfind(':') + 1);
  // Held by pointer because each client closes its socket when destroyed, and a copy made by a
  // growing vector would close it twice.
  std::vector<std::unique_ptr<SlowClient>> slow;
  for (int i = 0; i < 64; ++i) slow.push_back(std::make_unique<SlowClient>("127.0.0.1", port));
  std::atomic<bool> done{false};
  std::thread trickle([&] {
    int line = 0;
    while (!done) {
      for (auto& client : slow) client->Send("X-Slow-" + std::to_string(line) + ": yes\r\n");
      ++line;
      // The pause of two seconds is cut into 20 steps of 100 ms, so the thread sees `done` soon
      // and the join does not wait long.
      for (int i = 0; i < 20 && !done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Another address is answered at once, several times over, while they trickle.
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // --interface sets the address curl connects from. It differs from that of the slow clients,
    // so their limit does not apply to this request.
    const HttpAnswer answer = Curl(
        s.folder, {"--interface", "127.0.0.2", "--max-time", "10", s.board.Url() + "/healthz"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer.status, 200);
    EXPECT_LT(took, std::chrono::seconds(3));
  }
  done = true;
  // The thread uses the clients and `done` by reference, so it has to end before they go. The
  // clients themselves stay open until the test ends, which is why they can still be counted
  // below.
  trickle.join();
  // The board held no more than its limit from the one address.
  std::string out;
  RunCommand({"ss", "-Htn", "state", "established", "( sport = :" + std::to_string(port) + " )"},
             Environment({}), s.folder.path(), &out);
  // ss prints one line a connection, so the newlines are the count. Of the 64 opened, at most 16
  // may remain.
  std::size_t held = 0;
  for (const char c : out) held += c == '\n';
  EXPECT_LE(held, 16u) << out;
}

// Four senders post applications as fast as the board answers; the board is
// killed (SIGKILL) once 20 are answered 201. After a restart on the same
// store every one of those is there, byte for byte, and nothing else is
// there but whole files.
void BurstAndKill(const std::vector<std::string>& store_env) {
  std::vector<std::string> env = store_env;
  // The four senders share one address, so the hourly limit is raised far above the 800 requests
  // they can make.
  env.push_back("MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=100000");
  Started s(env);
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  std::mutex mutex;
  std::map<std::string, std::string> answered;  // key -> the file sent
  // Follows the size of `answered`, so the waiting loop can read it without taking the lock.
  std::atomic<int> count{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      // A folder for each thread, since Fresh counts without a lock and two threads could
      // otherwise get the same name.
      TestFolder own;
      for (int i = 0; !stop && i < 200; ++i) {
        std::vector<std::string> lines = Lines(NightOwlFile());
        // A handle of its own makes each file differ from the others, so a file found in the
        // export can be matched to the request that sent it.
        const std::string handle = "burst " + std::to_string(t) + "-" + std::to_string(i);
        lines[13] = Answer(handle);
        const std::string file_text = Join(lines);
        const std::filesystem::path file = own.Fresh("app");
        WriteFile(file, file_text);
        // With i below 200 the numbers of the threads cannot meet: thread 2 uses 2000 to 2199. The
        // submission after the restart takes 99999, outside them all.
        const std::string key = Key(t * 1000 + i);
        const HttpAnswer answer =
            Curl(own, {"--max-time", "10", "-H", "Content-Type: application/octet-stream", "-H",
                       "Idempotency-Key: " + key, "--data-binary", "@" + file.string(),
                       s.board.Url() + "/api/v1/applications"});
        if (answer.status == 201) {
          const std::lock_guard lock(mutex);
          answered[key] = file_text;
          ++count;
        } else if (answer.status == 0) {
          break;
        }
      }
    });
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (count < 20 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The kill comes before `stop`, so it hits senders that are still at work. Setting `stop` first
  // would let them run out and the board would die idle. After the joins `answered` can be read
  // without the lock.
  s.board.Kill();
  stop = true;
  for (std::thread& sender : senders) sender.join();
  ASSERT_GE(answered.size(), 20u);

  const std::filesystem::path out = s.folder.path() / "export";
  // The export reads the store while no board runs, so it shows what had reached the store before
  // the kill and nothing a restarted server might add.
  ASSERT_EQ(s.board.Command({"export", out.string()}), 0);
  const std::string index = ReadFile(out / "index.csv");
  std::set<std::string> exported;
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    if (entry.path().extension() == ".APP") exported.insert(ReadFile(entry.path()));
  }
  for (const auto& [key, file] : answered) {
    // Compares whole contents, not names or numbers, so a damaged file counts as lost. The set may
    // hold more than `answered`: a file can be stored without its answer reaching the sender.
    EXPECT_EQ(exported.count(file), 1u) << key;
  }
  // None half there: every stored file is one that was sent whole.
  for (const std::string& file : exported) EXPECT_EQ(file.size(), NightOwlFile().size());
  // And the board serves again on the same store.
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  EXPECT_EQ(s.board.Submit(NightOwlFile(), Key(99999)).status, 201);
}

// Where a store's test needs PostgreSQL: a server of the test's own.
TEST(BoardServeTest, AKillDuringABurstLosesNoAnsweredApplicationOnSqlite) {
  BurstAndKill({});
}

TEST(BoardServeTest, AKillDuringABurstLosesNoAnsweredApplicationOnPostgresql) {
  PostgresDatabase postgres("burst");
  // An empty url means that no server could be had. The test is then skipped with the reason, not
  // failed.
  if (postgres.url.empty()) GTEST_SKIP() << "no PostgreSQL server: " << postgres.why;
  BurstAndKill({"MOONFORM_BOARD_DATABASE=" + postgres.url});
}

// Each board has its own folder and port, and the database is what they share. Whatever is done
// through one must therefore hold on the other: numbers, retried keys, sessions and logouts.
TEST(BoardServeTest, TwoBoardsOnOnePostgresqlAreOneBoard) {
  PostgresDatabase postgres("two");
  if (postgres.url.empty()) GTEST_SKIP() << "no PostgreSQL server: " << postgres.why;
  const std::vector<std::string> env = {"MOONFORM_BOARD_DATABASE=" + postgres.url,
                                        "MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=1000"};
  Started a(env);
  Started b(env);
  ASSERT_TRUE(a.board.Start()) << a.board.Log();
  ASSERT_TRUE(b.board.Start()) << b.board.Log();
  ASSERT_EQ(a.board.AddMember("alice", kPassword), 0);
  // Submissions to both, and one key retried across them.
  std::set<std::string> ids;
  for (int i = 0; i < 10; ++i) {
    // Even numbers go to the first board and odd ones to the second, so the application numbers
    // are given out by both in turn.
    Board& board = i % 2 ? b.board : a.board;
    const HttpAnswer answer = board.Submit(NightOwlFile(), Key(i));
    ASSERT_EQ(answer.status, 201) << answer.body;
    ids.insert(answer.body);
  }
  // Key(3) went to the second board in the loop. Now both are asked again, and both must know it
  // and answer 200.
  const HttpAnswer first = a.board.Submit(NightOwlFile(), Key(3));
  const HttpAnswer again = b.board.Submit(NightOwlFile(), Key(3));
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(again.status, 200);
  // Compares the answers up to the first comma, which is the part that holds the id.
  EXPECT_EQ(first.body.substr(0, first.body.find(',')), again.body.substr(0, again.body.find(',')));
  EXPECT_EQ(ids.size(), 10u);
  // One member's session, made on one, is valid on the other; the list is
  // complete, with no duplicate.
  const std::string session = a.board.Login("alice", kPassword);
  ASSERT_FALSE(session.empty());
  const HttpAnswer list = Curl(b.folder, {"-b", session, b.board.Url() + "/api/v1/applications"});
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_NE(list.body.find("\"total\":10}"), std::string::npos) << list.body;
  std::set<std::string> listed;
  // Collects the start of each entry up to its first comma, such as {"id":4, in a set. Ten
  // different ones beside a total of 10 mean that no application is left out.
  for (std::size_t at = list.body.find("{\"id\":"); at != std::string::npos;
       at = list.body.find("{\"id\":", at + 1)) {
    listed.insert(list.body.substr(at, list.body.find(',', at) - at));
  }
  EXPECT_EQ(listed.size(), 10u);
  // Logging out on one ends the session on both.
  const std::string csrf =
      Board::CsrfOf(Curl(b.folder, {"-b", session, b.board.Url() + "/board"}).body);
  // The logout goes to the second board and the check after it to the first, although the session
  // was made on the first.
  EXPECT_EQ(Curl(b.folder, {"-b", session, "-H", "Origin: " + b.board.Url(), "--data",
                            "csrf=" + csrf, b.board.Url() + "/board/logout"})
                .status,
            303);
  EXPECT_EQ(Curl(a.folder, {"-b", session, a.board.Url() + "/board"}).status, 303);
}

// Serves a small page folder together with another form, and checks three things: which files can
// be fetched, what the board adds to the page, and that submissions follow the configured form.
TEST(BoardServeTest, TheShowsPageIsServedWithTheBoardsForm) {
  TestFolder page;
  WriteFile(page.path() / "index.html",
            "<!DOCTYPE html>\n<html>\n<head>\n<title>show</title>\n</head>\n</html>\n");
  WriteFile(page.path() / "moonform.js", "// the show\n");
  // A file with the name of a route. The request for it below must still get the route's own "ok".
  WriteFile(page.path() / "healthz", "a page's file may not stand for a route\n");
  WriteFile(page.path() / ".hidden", "not served\n");
  Started s({"MOONFORM_BOARD_PAGE=" + page.path().string(),
             "MOONFORM_BOARD_FORM=" MOONFORM_SOURCE_DIR "/examples/kilobyte-hill/form.toml"});
  ASSERT_TRUE(s.board.Start()) << s.board.Log();
  const std::string url = s.board.Url();
  const HttpAnswer index = Curl(s.folder, {url + "/"});
  EXPECT_EQ(index.status, 200);
  // The file on disk has no such tag, so the board puts it in, right after the head's opening
  // line. It holds the address to submit to.
  EXPECT_NE(
      index.body.find("<head>\n<meta name=\"moonform-board\" content=\"/api/v1/applications\">"),
      std::string::npos)
      << index.body;
  const HttpAnswer script = Curl(s.folder, {url + "/moonform.js"});
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.Header("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_EQ(Curl(s.folder, {url + "/healthz"}).body, "ok\n");
  EXPECT_EQ(Curl(s.folder, {url + "/.hidden"}).status, 404);
  // Without --path-as-is curl would resolve the dots itself and the board would never see them.
  // The next request hides the same two dots behind percent signs.
  EXPECT_EQ(Curl(s.folder, {"--path-as-is", url + "/../index.html"}).status, 404);
  EXPECT_EQ(Curl(s.folder, {"--path-as-is", url + "/%2e%2e/etc/passwd"}).status, 404);
  // The form: its file's text, a NUL, the logo's 144 x 47 pixels.
  const HttpAnswer form = Curl(s.folder, {url + "/form"});
  ASSERT_EQ(form.status, 200);
  // The text ends at the first NUL. What follows is one byte for each pixel, 144 x 47 = 6768.
  const std::size_t nul = form.body.find('\0');
  ASSERT_NE(nul, std::string::npos);
  EXPECT_EQ(form.body.size() - nul - 1, 144u * 47u);
  EXPECT_NE(form.body.substr(0, nul).find("Kilobyte Hill"), std::string::npos);
  // Applications are read against that form: the show's own is refused.
  const HttpAnswer own = s.board.Submit(NightOwlFile(), Key(1));
  EXPECT_EQ(own.status, 422);
  // The default form refuses this same file with 422 in the test of bad submissions, so the 201
  // here comes from the configured form.
  EXPECT_EQ(
      s.board.Submit(ReadFile(MOONFORM_FIXTURES "/forms/kilobyte-hill-coder.KHC"), Key(2)).status,
      201);
}

// Of three applications one is plain, one has a handle awkward for file names and spreadsheets,
// and one is deleted before the export.
TEST(BoardCommandTest, ExportWritesTheExactBytesAndAnIndexAndForgetsTheDeleted) {
  MemberBoard m;
  ASSERT_TRUE(m.Ready()) << m.board.Log();
  std::vector<std::string> lines = Lines(NightOwlFile());
  // The handle starts like a spreadsheet formula and goes on with quotes, slashes, dots and a
  // colon, so one row tests both the name of the exported file and the CSV.
  lines[13] = Answer("=HYPERLINK(\"x\")/..\\a:b");
  ASSERT_EQ(m.board.Submit(Join(lines), Key(2)).status, 201);
  lines[13] = Answer("Forget Me");
  ASSERT_EQ(m.board.Submit(Join(lines), Key(3)).status, 201);
  const HttpAnswer deleted = Curl(m.folder, {"-b", m.session, "-H", "Origin: " + m.board.Url(),
                                             "--data", "csrf=" + m.csrf + "&confirm=yes",
                                             m.board.Url() + "/board/applications/3/delete"});
  ASSERT_EQ(deleted.status, 303);
  const std::filesystem::path out = m.folder.path() / "export";
  ASSERT_EQ(m.board.Command({"export", out.string()}), 0);
  const std::set<std::string> names = Entries(out);
  // The name is the number and the handle's first eight characters, with unsuitable ones replaced:
  // "Night Owl" gives Night_Ow and "=HYPERLI" gives _HYPERLI. The deleted number 3 has no file.
  EXPECT_EQ(names, (std::set<std::string>{"1-Night_Ow.APP", "2-_HYPERLI.APP", "index.csv"}));
  EXPECT_EQ(ReadFile(out / "1-Night_Ow.APP"), NightOwlFile());
  const std::string index = ReadFile(out / "index.csv");
  EXPECT_EQ(index.rfind("id,handle,role,status,received,file\r\n", 0), 0u) << index;
  // The apostrophe in front keeps a spreadsheet from running the text as a formula. The quotes are
  // doubled, as CSV asks inside a quoted field.
  EXPECT_NE(index.find("2,\"'=HYPERLINK(\"\"x\"\")/..\\a:b\","), std::string::npos) << index;
  EXPECT_EQ(index.find("Forget"), std::string::npos);
  // Nothing of it is on its page either, and the audit keeps the deletion.
  EXPECT_EQ(Curl(m.folder, {"-b", m.session, m.board.Url() + "/board/applications/3"}).status, 404);
}

// No board is started: these commands work on the data folder alone.
TEST(BoardCommandTest, MembersNeedAGoodNameAndPassword) {
  Started s;
  struct Row {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    int code;
  };
  // The rows run in order on one store, so the second finds the name the first has added. Code 65
  // answers names and passwords that will not do, and 64 a command line of the wrong shape, such
  // as a password given as an argument.
  const std::vector<Row> rows = {
      {"a good member", {"member", "add", "alice"}, std::string(kPassword) + "\n", 0},
      {"the same name again", {"member", "add", "alice"}, std::string(kPassword) + "\n", 65},
      {"a short password", {"member", "add", "bob"}, "short\n", 65},
      {"no password", {"member", "add", "bob"}, "", 65},
      {"a name with a slash", {"member", "add", "bo/b"}, std::string(kPassword) + "\n", 65},
      {"a name with markup", {"member", "add", "<b>"}, std::string(kPassword) + "\n", 65},
      {"no such member to remove", {"member", "remove", "zed"}, "", 65},
      {"a password on the command line", {"member", "add", "bob", kPassword}, "", 64},
      {"an unknown command", {"members"}, "", 64},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(s.board.Command(row.args, row.input), row.code);
  }
  std::string out;
  ASSERT_EQ(s.board.Command({"member", "list"}, "", &out), 0);
  // The list shows that none of the refused rows left a member behind and that the good one is
  // still there.
  EXPECT_EQ(out, "alice\n");
}

// Each row is a settings file or an override with one fault. The program must end with 78 and name
// the place and the fault on standard error.
TEST(BoardConfigTest, BadSettingsNameTheirFileLineAndWhatToDo) {
  TestFolder folder;
  struct Row {
    const char* name;
    std::string toml;
    std::vector<std::string> env;
    std::string says;
  };
  const std::vector<Row> rows = {
      {"not TOML", "listen = \n", {}, "board.toml:1:"},
      {"an unknown key",
       "\nlisten = \"127.0.0.1:8080\"\nport = 80\n",
       {},
       "board.toml:3: unknown setting \"port\""},
      {"a name for an address", "listen = \"localhost:8080\"\n", {}, "board.toml:1: `listen`"},
      {"a port too large", "listen = \"127.0.0.1:70000\"\n", {}, "the port must be a number"},
      {"a limit out of range",
       "max_body_bytes = 0\n",
       {},
       "board.toml:1: `max_body_bytes` must be"},
      {"a number in quotes", "threads = \"4\"\n", {}, "`threads` must be"},
      {"an origin with a path",
       "allowed_origins = [\"https://a.example/page\"]\n",
       {},
       "is no origin"},
      {"a proxy by name", "trusted_proxies = [\"proxy.example\"]\n", {}, "is no numeric address"},
      {"another database", "database = \"mysql://x\"\n", {}, "postgresql://"},
      {"a bad override",
       "",
       {"MOONFORM_BOARD_THREADS=many"},
       "environment variable MOONFORM_BOARD_THREADS: must be"},
      {"an unknown override",
       "",
       {"MOONFORM_BOARD_PASSWORD=x"},
       "MOONFORM_BOARD_PASSWORD: is no setting"},
      {"a form with faults",
       "form = \"" + std::string(MOONFORM_FIXTURES) + "/appfile/Night_Ow.APP\"\n",
       {},
       "the form named by `form` has faults"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One file name for all rows, rewritten each time, because the expected messages begin with
    // it.
    const std::filesystem::path file = folder.path() / "board.toml";
    WriteFile(file, row.toml);
    std::vector<std::string> env = row.env;
    env.push_back("MOONFORM_BOARD_DATA=" + folder.path().string());
    const std::filesystem::path err = folder.Fresh("err");
    Child child = Child::Start({MOONFORM_BOARD_BINARY, "check-config", "--config", file.string()},
                               Environment(env), "", "", err.string());
    // Wait gives no value on a timeout, which does not equal 78, so a program that hangs or starts
    // to serve fails here too.
    EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 78);
    EXPECT_NE(ReadFile(err).find(row.says), std::string::npos) << ReadFile(err);
  }
  // A good file says what the board would serve.
  const std::filesystem::path file = folder.path() / "board.toml";
  WriteFile(file, "listen = \"127.0.0.1:9000\"\npublic_url = \"https://board.example.org\"\n");
  const std::filesystem::path out = folder.Fresh("out");
  // Here standard output goes to the file, as the summary of good settings is printed there, while
  // the faults above went to standard error.
  Child child = Child::Start({MOONFORM_BOARD_BINARY, "check-config", "--config", file.string()},
                             Environment({"MOONFORM_BOARD_DATA=" + folder.path().string()}), "",
                             out.string());
  EXPECT_EQ(child.Wait(std::chrono::seconds(30)), 0);
  EXPECT_NE(ReadFile(out).find("public address: https://board.example.org"), std::string::npos)
      << ReadFile(out);
}

}  // namespace
}  // namespace moonform::testing
