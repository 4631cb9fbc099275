// SPDX-License-Identifier: GPL-2.0-or-later
// One suite for the board's repository, run on SQLite and on a PostgreSQL
// server of the test's own.
#include "board/store/repository.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "board/store/sql_connection.h"
#include "support/files.h"
#include "support/postgres_server.h"
#include "support/run_program.h"

namespace moonform::board::store {
namespace {

using namespace std::chrono_literals;
using sql::Result;

const Time kT0 = Time(std::chrono::seconds(1'800'000'000));

enum class Kind { kSqlite, kPostgres };
void PrintTo(Kind kind, std::ostream* out) {
  *out << (kind == Kind::kSqlite ? "SQLite" : "PostgreSQL");
}

// Every byte value, NULs and CR LF among them: the file is kept as bytes.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 512; ++i) bytes.push_back(static_cast<char>(i & 0xFF));
  return bytes;
}

NewApplication Sample(const std::string& key, Time received = kT0,
                      const std::string& role = "He want play courier for us!!!") {
  NewApplication a;
  a.idempotency_key = key;
  a.bytes = "file of " + key + "\r\n" + AllBytes();
  a.handle = "Night Owl " + key;
  a.role = role;
  a.answers = {{"■ Handle ■", "Night Owl " + key},
               {"■ His Group afflications ■", "x'); DROP TABLE applications;--"},
               {"■ 3 ql Boards ■", "<script>alert(1)</script> ÄÖÜ █░ \"$1\" ?1 %s \\"}};
  a.source = "page";
  a.received = received;
  a.form_title = "moonform";
  a.form_digest = std::string(64, 'a');
  return a;
}

// A list's filter (GCC warns of designated initializers that leave members
// out).
ListFilter Filter(std::optional<std::string> role = std::nullopt,
                  std::optional<Status> status = std::nullopt, std::int64_t limit = 100,
                  std::int64_t offset = 0) {
  ListFilter filter;
  filter.role = std::move(role);
  filter.status = status;
  filter.limit = limit;
  filter.offset = offset;
  return filter;
}

StoreSettings Settings(std::string database, std::filesystem::path data,
                       std::string password = "") {
  StoreSettings settings;
  settings.database = std::move(database);
  settings.data = std::move(data);
  settings.password = std::move(password);
  return settings;
}

class RepositoryTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::kSqlite) {
      settings_.data = dir_.path();
      return;
    }
    // A server of the test's own (ctest runs each test in a process of its
    // own, so one shared by the tests would be started as often).
    std::string why;
    server_ = moonform::testing::PostgresServer::Start(&why);
    if (!server_) GTEST_SKIP() << "no PostgreSQL server: " << why;
    settings_.database = server_->CreateDatabase("board");
    ASSERT_FALSE(settings_.database.empty()) << "createdb failed";
  }

  // A repository of its own, as another board process would open it.
  std::unique_ptr<Repository> Open() { return OpenRepository(settings_); }

  // A connection to the database beside the repository, to look into its
  // tables.
  std::unique_ptr<sql::Connection> Raw() {
    if (GetParam() == Kind::kSqlite)
      return sql::OpenSqlite((dir_.path() / std::string(kSqliteFileName)).string());
    return sql::OpenPostgres(settings_.database, "");
  }
  std::int64_t Count(const char* sql, std::int64_t id) { return Raw()->Run(sql, {id}).Int(0, 0); }

  moonform::testing::TempDir dir_;
  std::unique_ptr<moonform::testing::PostgresServer> server_;
  StoreSettings settings_;
};

// Runs `work(t)` for t = 0 .. n - 1 on n threads that start at once, and
// waits for them all.
template <typename Work>
void AllAtOnce(int n, Work work) {
  std::barrier start(n);
  std::vector<std::thread> threads;
  for (int t = 0; t < n; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      work(t);
    });
  for (auto& thread : threads) thread.join();
}

TEST_P(RepositoryTest, AnApplicationIsStoredByteForByteWithItsAnswers) {
  auto repo = Open();
  const NewApplication sent = Sample("k1");
  const InsertResult first = repo->InsertApplication(sent);
  EXPECT_FALSE(first.existing);
  const std::optional<Application> got = repo->GetApplication(first.id);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->bytes, sent.bytes);
  EXPECT_EQ(got->summary.handle, sent.handle);
  EXPECT_EQ(got->summary.role, sent.role);
  EXPECT_EQ(got->summary.source, "page");
  EXPECT_EQ(got->summary.received, kT0);
  EXPECT_EQ(got->summary.status, Status::kNew);
  EXPECT_EQ(got->form_title, "moonform");
  EXPECT_EQ(got->form_digest, sent.form_digest);
  EXPECT_EQ(got->idempotency_key, "k1");
  ASSERT_EQ(got->answers.size(), sent.answers.size());
  for (std::size_t i = 0; i < sent.answers.size(); ++i) EXPECT_EQ(got->answers[i], sent.answers[i]);
  EXPECT_FALSE(repo->GetApplication(first.id + 1000));
  // The SQL-looking answer did nothing to the tables.
  EXPECT_EQ(repo->ListApplications({}).total, 1);
  const std::vector<AuditEntry> audit = repo->Audit(first.id);
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].action, "received");
}

// The same idempotency key from another connection (another board process)
// gives back the stored application and stores nothing new, whatever else
// the second request carries.
TEST_P(RepositoryTest, TheSameKeyFromAnotherProcessGivesTheStoredApplication) {
  auto one = Open();
  auto two = Open();
  const InsertResult first = one->InsertApplication(Sample("same"));
  NewApplication again = Sample("same", kT0 + 5s);
  again.bytes = "other bytes";
  const InsertResult second = two->InsertApplication(again);
  EXPECT_TRUE(second.existing);
  EXPECT_EQ(second.id, first.id);
  EXPECT_EQ(one->ListApplications({}).total, 1);
  EXPECT_EQ(two->GetApplication(first.id)->bytes, Sample("same").bytes);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM answers WHERE application_id = $1", first.id), 3);
  EXPECT_EQ(one->Audit(first.id).size(), 1u);
}

// Threads, each with a repository (connections) of its own, insert at once;
// every key is sent by two of them. Each key is stored once, both senders get
// its id, none is lost.
TEST_P(RepositoryTest, ConcurrentInsertsLoseNoneAndDuplicateNone) {
  constexpr int kThreads = 6;
  constexpr int kKeys = 60;  // each sent by threads t and t+1
  std::vector<std::unique_ptr<Repository>> repos;
  for (int t = 0; t < kThreads; ++t) repos.push_back(Open());
  std::vector<std::map<std::string, InsertResult>> results(kThreads);
  std::atomic<int> failures = 0;
  AllAtOnce(kThreads, [&](int t) {
    for (int k = 0; k < kKeys; ++k) {
      if (k % kThreads != t && (k + 1) % kThreads != t) continue;
      try {
        const std::string key = "key-" + std::to_string(k);
        results[static_cast<std::size_t>(t)][key] =
            repos[static_cast<std::size_t>(t)]->InsertApplication(Sample(key));
      } catch (const StoreError& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    }
  });
  ASSERT_EQ(failures, 0);
  std::map<std::string, std::int64_t> ids;
  std::map<std::string, int> fresh;
  for (const auto& per_thread : results)
    for (const auto& [key, result] : per_thread) {
      if (!result.existing) ++fresh[key];
      const auto [it, inserted] = ids.emplace(key, result.id);
      EXPECT_EQ(it->second, result.id) << key << " has two ids";
    }
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kKeys));
  for (const auto& [key, n] : fresh) EXPECT_EQ(n, 1) << key << " stored " << n << " times";
  EXPECT_EQ(fresh.size(), static_cast<std::size_t>(kKeys));
  const ApplicationList list = repos[0]->ListApplications(Filter(std::nullopt, std::nullopt, 1000));
  EXPECT_EQ(list.total, kKeys);
  std::set<std::int64_t> listed;
  for (const ApplicationSummary& s : list.applications) listed.insert(s.id);
  for (const auto& [key, id] : ids) EXPECT_TRUE(listed.count(id)) << key;
}

// One process's repository shared by more threads than it has connections,
// as the server's threads share it: every write lands, none waits forever.
TEST_P(RepositoryTest, OneRepositoryServesMoreThreadsThanConnections) {
  constexpr int kThreads = 10;
  constexpr int kEach = 12;
  StoreSettings few = settings_;
  few.connections = 3;
  auto repo = OpenRepository(few);
  const std::int64_t voted = repo->InsertApplication(Sample("voted")).id;
  std::atomic<int> failures = 0;
  AllAtOnce(kThreads, [&](int t) {
    for (int i = 0; i < kEach; ++i) {
      try {
        const std::string key = std::to_string(t) + "-" + std::to_string(i);
        repo->InsertApplication(Sample(key), {{"submit:" + std::to_string(t), 1000, 60s}});
        repo->SetVote(voted, "m" + std::to_string(t), Vote::kFor, kT0);
        repo->ListApplications(Filter());
      } catch (const StoreError& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    }
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(repo->ListApplications(Filter()).total, 1 + kThreads * kEach);
  EXPECT_EQ(repo->Votes(voted).size(), static_cast<std::size_t>(kThreads));
}

// Board processes that start together on an empty database: every one opens
// it, the schema is made once.
TEST_P(RepositoryTest, ProcessesOpeningTogetherMigrateOnce) {
  constexpr int kOpeners = 6;
  std::vector<std::string> errors(kOpeners);
  std::vector<int> versions(kOpeners);
  AllAtOnce(kOpeners, [&](int t) {
    try {
      versions[static_cast<std::size_t>(t)] = Open()->SchemaVersion();
    } catch (const StoreError& e) {
      errors[static_cast<std::size_t>(t)] = e.what();
    }
  });
  for (int t = 0; t < kOpeners; ++t) {
    EXPECT_EQ(errors[static_cast<std::size_t>(t)], "") << "opener " << t;
    EXPECT_EQ(versions[static_cast<std::size_t>(t)], ProgramSchemaVersion()) << "opener " << t;
  }
  EXPECT_EQ(Raw()->Run("SELECT COUNT(*) FROM board_schema").Int(0, 0), 1);
}

TEST_P(RepositoryTest, ASchemaNewerThanTheProgramIsRefusedInOneLine) {
  Open()->InsertApplication(Sample("old"));
  Raw()->Run("UPDATE board_schema SET version = $1", {std::int64_t{ProgramSchemaVersion() + 1}});
  try {
    Open();
    FAIL() << "opened a database of a newer schema";
  } catch (const StoreError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find("newer"), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
  // And it was left as it was.
  EXPECT_EQ(Raw()->Run("SELECT version FROM board_schema").Int(0, 0), ProgramSchemaVersion() + 1);
  EXPECT_EQ(Raw()->Run("SELECT COUNT(*) FROM applications").Int(0, 0), 1);
}

// A database of the first schema, whose rate events were a row each, opened
// by this program: it gains every later step, and its events are counted as
// they were.
TEST_P(RepositoryTest, RateEventsOfTheFirstSchemaCountOnAfterTheUpgrade) {
  Open();
  {
    auto raw = Raw();
    // The first schema had neither the counts nor the notifications.
    raw->Run("DROP TABLE deliveries");
    raw->Run("DROP TABLE rate_counts");
    raw->Run(GetParam() == Kind::kSqlite
                 ? "CREATE TABLE rate_events (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                   " rate_key TEXT NOT NULL, at INTEGER NOT NULL)"
                 : "CREATE TABLE rate_events (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
                   " rate_key TEXT NOT NULL, at BIGINT NOT NULL)");
    const std::int64_t t0 = kT0.time_since_epoch().count();
    for (const std::int64_t at : {t0, t0, t0 + 1, t0 + 30})
      raw->Run("INSERT INTO rate_events (rate_key, at) VALUES ($1, $2)", {"login:alice", at});
    raw->Run("INSERT INTO rate_events (rate_key, at) VALUES ($1, $2)", {"login:bob", t0});
    raw->Run("UPDATE board_schema SET version = 1");
  }
  auto repo = Open();
  EXPECT_EQ(repo->SchemaVersion(), ProgramSchemaVersion());
  EXPECT_EQ(repo->CountEvents("login:alice", 60s, kT0 + 59s), 4);
  EXPECT_EQ(repo->CountEvents("login:alice", 60s, kT0 + 60s), 2);
  EXPECT_EQ(repo->CountEvents("login:bob", 60s, kT0 + 1s), 1);
  const RateDecision d = repo->TakeRate({{"login:alice", 4, 60s}}, kT0 + 31s);
  EXPECT_FALSE(d.allowed);
  EXPECT_EQ(d.retry_at, kT0 + 60s);
}

// An applicant asked to be forgotten: nothing of the application stays in
// any table (nor, on SQLite, anywhere in the database's files), only the
// audit's line that it was deleted, by whom and when.
TEST_P(RepositoryTest, ADeletedApplicationLeavesNothingButTheAuditLine) {
  auto repo = Open();
  NewApplication a = Sample("forget-me");
  const std::string marker = "QX7-ZEBRA-MARKER-9";
  a.bytes += marker;
  a.answers.push_back({"Secret", marker});
  const std::int64_t id = repo->InsertApplication(a).id;
  const std::int64_t kept = repo->InsertApplication(Sample("keep")).id;
  ASSERT_TRUE(repo->SetVote(id, "alice", Vote::kFor, kT0 + 1s));
  ASSERT_TRUE(repo->AddNote(id, "alice", "a note about " + marker, kT0 + 2s));
  ASSERT_TRUE(repo->SetStatus(id, Status::kVoting, "bob", kT0 + 3s));
  ASSERT_TRUE(repo->SetVote(kept, "alice", Vote::kAgainst, kT0 + 1s));

  EXPECT_TRUE(repo->DeleteApplication(id, "bob", kT0 + 10s));
  EXPECT_FALSE(repo->DeleteApplication(id, "bob", kT0 + 11s));

  EXPECT_FALSE(repo->GetApplication(id));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM applications WHERE id = $1", id), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM answers WHERE application_id = $1", id), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM votes WHERE application_id = $1", id), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM notes WHERE application_id = $1", id), 0);
  const std::vector<AuditEntry> audit = repo->Audit(id);
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0], (AuditEntry{id, "bob", "deleted", "", kT0 + 10s}));
  // The other application is untouched, and the export skips the deleted.
  EXPECT_EQ(repo->Votes(kept).size(), 1u);
  int exported = 0;
  repo->ForEachApplication([&](const Application& e) {
    ++exported;
    EXPECT_EQ(e.summary.id, kept);
  });
  EXPECT_EQ(exported, 1);
  if (GetParam() == Kind::kSqlite) {
    repo.reset();  // every connection closed: the files are what stays on disk
    for (const char* suffix : {"", "-wal", "-shm"}) {
      const auto path = dir_.path() / (std::string(kSqliteFileName) + suffix);
      if (!std::filesystem::exists(path)) continue;
      const std::vector<std::uint8_t> bytes = moonform::testing::ReadBytes(path);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find(marker), std::string::npos)
          << path << " still holds the deleted application";
    }
  }
}

TEST_P(RepositoryTest, TheListIsNewestFirstFilteredWithCountsPerStatus) {
  auto repo = Open();
  const std::string coder = "He want code for us!!!";
  const std::string courier = "He want play courier for us!!!";
  std::vector<std::int64_t> ids;
  // Received out of order; two at the same second (the later id first).
  const std::pair<int, const std::string*> sent[] = {
      {30, &coder}, {10, &courier}, {20, &coder}, {20, &courier}, {40, &courier}};
  for (std::size_t i = 0; i < std::size(sent); ++i)
    ids.push_back(
        repo->InsertApplication(Sample("l" + std::to_string(i),
                                       kT0 + std::chrono::seconds(sent[i].first), *sent[i].second))
            .id);
  repo->SetStatus(ids[0], Status::kAccepted, "alice", kT0 + 50s);
  repo->SetStatus(ids[1], Status::kDeclined, "alice", kT0 + 50s);
  repo->SetStatus(ids[3], Status::kAccepted, "alice", kT0 + 50s);

  const auto order = [](const ApplicationList& list) {
    std::vector<std::int64_t> got;
    for (const ApplicationSummary& s : list.applications) got.push_back(s.id);
    return got;
  };
  struct Case {
    const char* name;
    ListFilter filter;
    std::vector<std::int64_t> ids;
    std::int64_t total;
    std::array<std::int64_t, 4> counts;  // new, voting, accepted, declined
  };
  const Case cases[] = {
      {"all", Filter(), {ids[4], ids[0], ids[3], ids[2], ids[1]}, 5, {2, 0, 2, 1}},
      {"couriers", Filter(courier), {ids[4], ids[3], ids[1]}, 3, {1, 0, 1, 1}},
      {"accepted", Filter(std::nullopt, Status::kAccepted), {ids[0], ids[3]}, 2, {2, 0, 2, 1}},
      {"accepted coders", Filter(coder, Status::kAccepted), {ids[0]}, 1, {1, 0, 1, 0}},
      {"a page", Filter(std::nullopt, std::nullopt, 2, 1), {ids[0], ids[3]}, 5, {2, 0, 2, 1}},
      {"no such role", Filter("x' OR '1'='1"), {}, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ApplicationList list = repo->ListApplications(c.filter);
    EXPECT_EQ(order(list), c.ids);
    EXPECT_EQ(list.total, c.total);
    for (std::size_t s = 0; s < 4; ++s) EXPECT_EQ(list.counts[s], c.counts[s]) << "status " << s;
  }
  const Application got = *repo->GetApplication(ids[0]);
  EXPECT_EQ(got.status_by, "alice");
  EXPECT_EQ(got.status_at, kT0 + 50s);
}

// One vote per member and application, changeable; notes in order; every
// change in the audit, oldest first, without a note's text.
TEST_P(RepositoryTest, VotesNotesAndStatusAreKeptAndAudited) {
  auto repo = Open();
  const std::int64_t id = repo->InsertApplication(Sample("v")).id;
  EXPECT_TRUE(repo->SetVote(id, "alice", Vote::kFor, kT0 + 1s));
  EXPECT_TRUE(repo->SetVote(id, "bob", Vote::kAgainst, kT0 + 2s));
  EXPECT_TRUE(repo->SetVote(id, "alice", Vote::kAbstain, kT0 + 3s));
  EXPECT_EQ(repo->Votes(id), (std::vector<VoteEntry>{{"alice", Vote::kAbstain, kT0 + 3s},
                                                     {"bob", Vote::kAgainst, kT0 + 2s}}));
  const auto note = repo->AddNote(id, "bob", "'; DELETE FROM votes; -- <b>hi</b>", kT0 + 4s);
  ASSERT_TRUE(note);
  EXPECT_TRUE(repo->SetStatus(id, Status::kAccepted, "bob", kT0 + 5s));
  EXPECT_EQ(repo->Notes(id),
            (std::vector<Note>{{*note, "bob", "'; DELETE FROM votes; -- <b>hi</b>", kT0 + 4s}}));
  EXPECT_EQ(repo->Votes(id).size(), 2u);
  const std::vector<AuditEntry> expected = {
      {id, "", "received", "page", kT0},        {id, "alice", "vote", "for", kT0 + 1s},
      {id, "bob", "vote", "against", kT0 + 2s}, {id, "alice", "vote", "abstain", kT0 + 3s},
      {id, "bob", "note", "", kT0 + 4s},        {id, "bob", "status", "accepted", kT0 + 5s},
  };
  EXPECT_EQ(repo->Audit(id), expected);
  // Nothing is decided about an application that isn't there.
  EXPECT_FALSE(repo->SetVote(id + 99, "alice", Vote::kFor, kT0));
  EXPECT_FALSE(repo->AddNote(id + 99, "alice", "x", kT0));
  EXPECT_FALSE(repo->SetStatus(id + 99, Status::kDeclined, "alice", kT0));
  EXPECT_TRUE(repo->Audit(id + 99).empty());
}

TEST_P(RepositoryTest, MembersAreAddedOnceListedAndRemoved) {
  auto repo = Open();
  EXPECT_TRUE(repo->AddMember("zed", "$argon2id$hash-z", kT0));
  EXPECT_TRUE(repo->AddMember("alice", "$argon2id$hash-a", kT0 + 1s));
  EXPECT_FALSE(repo->AddMember("alice", "$argon2id$other", kT0 + 2s));
  const std::vector<Member> members = repo->ListMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].name, "alice");
  EXPECT_EQ(members[0].password_hash, "$argon2id$hash-a");
  EXPECT_EQ(members[1].name, "zed");
  EXPECT_EQ(repo->GetMember("alice")->created, kT0 + 1s);
  EXPECT_FALSE(repo->GetMember("bob"));
  EXPECT_TRUE(repo->RemoveMember("zed"));
  EXPECT_FALSE(repo->RemoveMember("zed"));
  EXPECT_EQ(repo->ListMembers().size(), 1u);
}

// Sessions on the caller's clock: found and touched while they live, gone
// after their idle or absolute expiry, on every process; the store keeps
// only the token's digest.
TEST_P(RepositoryTest, SessionsLiveUntilTheirIdleOrAbsoluteExpiry) {
  auto repo = Open();
  auto other = Open();
  ASSERT_TRUE(repo->AddMember("alice", "$argon2id$h", kT0));
  ASSERT_TRUE(repo->AddMember("bob", "$argon2id$h", kT0));
  const SessionPolicy policy{.idle = 600s, .absolute = 3600s};
  EXPECT_FALSE(repo->CreateSession("nobody", kT0));

  const NewSession s = *repo->CreateSession("alice", kT0);
  EXPECT_EQ(s.token.size(), 64u);
  EXPECT_NE(s.csrf_token, s.token);
  EXPECT_EQ(
      Raw()
          ->Run("SELECT COUNT(*) FROM sessions WHERE token_hash = $1 OR csrf_token = $1", {s.token})
          .Int(0, 0),
      0)
      << "the token itself is stored";
  // Used every 599 s it outlives its idle time, up to its absolute end.
  Time now = kT0;
  for (; now + 599s < kT0 + 3600s; now += 599s) {
    const auto found = (now.time_since_epoch().count() % 2 ? repo : other)
                           ->FindSession(s.token, now + 599s, policy);
    ASSERT_TRUE(found) << "at " << (now + 599s - kT0).count();
    EXPECT_EQ(found->member, "alice");
    EXPECT_EQ(found->csrf_token, s.csrf_token);
  }
  EXPECT_FALSE(other->FindSession(s.token, kT0 + 3600s, policy)) << "past its absolute end";
  EXPECT_FALSE(repo->FindSession(s.token, kT0 + 100s, policy)) << "an expired session is removed";

  const NewSession idle = *repo->CreateSession("alice", kT0);
  EXPECT_TRUE(repo->FindSession(idle.token, kT0 + 599s, policy));
  EXPECT_FALSE(repo->FindSession(idle.token, kT0 + 599s + 600s, policy)) << "idle too long";

  const NewSession a1 = *repo->CreateSession("alice", kT0);
  const NewSession a2 = *repo->CreateSession("alice", kT0);
  const NewSession b = *repo->CreateSession("bob", kT0);
  repo->DeleteSession(a1.token);
  EXPECT_FALSE(other->FindSession(a1.token, kT0 + 1s, policy)) << "logged out";
  EXPECT_TRUE(other->FindSession(a2.token, kT0 + 1s, policy));
  repo->DeleteSessionsOf("alice");
  EXPECT_FALSE(other->FindSession(a2.token, kT0 + 2s, policy));
  EXPECT_TRUE(other->FindSession(b.token, kT0 + 2s, policy));
  EXPECT_TRUE(repo->RemoveMember("bob"));
  EXPECT_FALSE(other->FindSession(b.token, kT0 + 3s, policy)) << "a removed member's session";
  EXPECT_FALSE(repo->FindSession("", kT0, policy));

  const NewSession old = *repo->CreateSession("alice", kT0);
  repo->PruneSessions(kT0 + 600s, policy);
  EXPECT_EQ(Raw()->Run("SELECT COUNT(*) FROM sessions").Int(0, 0), 0);
  EXPECT_FALSE(repo->FindSession(old.token, kT0 + 1s, policy));
}

// Rate limits counted in the database: a window slides with the caller's
// clock, a refused event records nothing, every rule must have room, and
// two processes count together.
TEST_P(RepositoryTest, RateLimitsCountEventsWithinTheirWindow) {
  auto repo = Open();
  auto other = Open();
  const RateRule address{"submit:192.0.2.1", 3, 60s};
  const RateRule everyone{"submit:*", 4, 3600s};
  struct Step {
    const char* name;
    Repository* by;
    std::vector<RateRule> rules;
    Time at;
    bool allowed;
    const char* full;  // the key refused
    Time retry_at;
  };
  const Step steps[] = {
      {"first", repo.get(), {address, everyone}, kT0, true, "", {}},
      {"second, other process", other.get(), {address, everyone}, kT0 + 10s, true, "", {}},
      {"third", repo.get(), {address, everyone}, kT0 + 20s, true, "", {}},
      {"fourth in the window",
       other.get(),
       {address, everyone},
       kT0 + 59s,
       false,
       "submit:192.0.2.1",
       kT0 + 60s},
      {"the first has left the window", repo.get(), {address, everyone}, kT0 + 60s, true, "", {}},
      {"the global cap",
       repo.get(),
       {{"submit:198.51.100.7", 3, 60s}, everyone},
       kT0 + 61s,
       false,
       "submit:*",
       kT0 + 3600s},
      {"a refusal recorded nothing",
       repo.get(),
       {{"submit:198.51.100.7", 1, 60s}},
       kT0 + 62s,
       true,
       "",
       {}},
      {"a rule of no room",
       repo.get(),
       {{"login:alice", 0, 60s}},
       kT0,
       false,
       "login:alice",
       kT0 + 60s},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const RateDecision d = step.by->TakeRate(step.rules, step.at);
    EXPECT_EQ(d.allowed, step.allowed);
    if (!step.allowed) {
      EXPECT_EQ(d.key, step.full);
      EXPECT_EQ(d.retry_at, step.retry_at);
    }
  }
  EXPECT_EQ(repo->CountEvents("submit:*", 3600s, kT0 + 100s), 4);
  EXPECT_EQ(other->CountEvents("submit:192.0.2.1", 60s, kT0 + 61s), 3);
  other->RecordEvent("login:bob", kT0);
  other->RecordEvent("login:bob", kT0 + 30s);
  EXPECT_EQ(repo->CountEvents("login:bob", 60s, kT0 + 60s), 1);
  repo->PruneEvents(kT0 + 30s);
  EXPECT_EQ(repo->CountEvents("login:bob", 3600s, kT0 + 60s), 1);
  EXPECT_EQ(repo->CountEvents("submit:*", 3600s, kT0 + 100s), 1);
}

// A submission's rate limits taken in its own transaction: a new key counts
// and is stored, a full limit stores nothing, a retry of a stored key counts
// nothing and is never refused.
TEST_P(RepositoryTest, AnInsertTakesItsRateLimitsInItsOwnTransaction) {
  auto repo = Open();
  auto other = Open();
  const std::vector<RateRule> limits = {{"submit:192.0.2.1", 2, 60s}, {"submit:*", 10, 3600s}};
  struct Step {
    const char* name;
    Repository* by;
    const char* key;
    Time at;
    bool existing;
    bool limited;
  };
  const Step steps[] = {
      {"first", repo.get(), "a", kT0, false, false},
      {"a retry from another process", other.get(), "a", kT0 + 1s, true, false},
      {"second", other.get(), "b", kT0 + 2s, false, false},
      {"third in the window", repo.get(), "c", kT0 + 3s, false, true},
      {"a retry while full", repo.get(), "b", kT0 + 4s, true, false},
      {"the first has left the window", repo.get(), "c", kT0 + 60s, false, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const InsertResult r = step.by->InsertApplication(Sample(step.key, step.at), limits);
    EXPECT_EQ(r.existing, step.existing);
    EXPECT_EQ(!r.limit.allowed, step.limited);
    if (step.limited) {
      EXPECT_EQ(r.id, 0);
      EXPECT_EQ(r.limit.key, "submit:192.0.2.1");
      EXPECT_EQ(r.limit.retry_at, kT0 + 60s);
    } else {
      EXPECT_GT(r.id, 0);
    }
  }
  EXPECT_EQ(repo->ListApplications(Filter()).total, 3);
  EXPECT_EQ(repo->CountEvents("submit:*", 3600s, kT0 + 61s), 3);
}

// Threads of one repository, as the server's threads submit, so that their
// submissions are stored together in batches: each is decided as it would be
// alone. Every key is sent by two threads; three addresses share a global
// cap; one submission that no database takes fails alone.
TEST_P(RepositoryTest, SubmissionsStoredTogetherAreEachDecidedAsAlone) {
  constexpr int kThreads = 12;
  constexpr int kKeys = 48;  // key k from threads k % kThreads and (k + 1) % kThreads
  constexpr std::int64_t kPerAddress = 7;
  constexpr std::int64_t kGlobal = 25;  // more than the three addresses take
  const auto address = [](int k) { return "submit:192.0.2." + std::to_string(k % 3); };
  auto repo = Open();
  std::vector<std::map<int, InsertResult>> results(kThreads);
  std::barrier start(kThreads + 1);
  std::atomic<int> failures = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      for (int k = 0; k < kKeys; ++k) {
        if (k % kThreads != t && (k + 1) % kThreads != t) continue;
        try {
          results[static_cast<std::size_t>(t)][k] = repo->InsertApplication(
              Sample("together-" + std::to_string(k), kT0 + std::chrono::seconds(k % 2)),
              {{address(k), kPerAddress, 3600s}, {"submit:*", kGlobal, 3600s}});
        } catch (const StoreError& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  NewApplication bad = Sample("together-bad");
  bad.handle = std::string("nul\0inside", 10);
  start.arrive_and_wait();
  EXPECT_THROW(repo->InsertApplication(bad, {{"submit:192.0.2.9", 100, 3600s}}), StoreError);
  for (auto& thread : threads) thread.join();
  ASSERT_EQ(failures, 0);

  std::map<int, std::set<std::int64_t>> ids;  // by key: the ids its senders got
  std::map<int, int> fresh;
  std::map<std::string, int> stored_from;
  for (const auto& per_thread : results)
    for (const auto& [k, r] : per_thread) {
      SCOPED_TRACE(k);
      ids[k].insert(r.id);
      if (!r.limit.allowed) {
        EXPECT_EQ(r.id, 0);
        EXPECT_EQ(r.limit.key, address(k));
        EXPECT_EQ(r.limit.retry_at, kT0 + 3600s);
      } else if (!r.existing) {
        ++fresh[k];
        ++stored_from[address(k)];
      }
    }
  for (const auto& [k, got] : ids) EXPECT_EQ(got.size(), 1u) << "key " << k << " got two answers";
  for (const auto& [k, n] : fresh) EXPECT_EQ(n, 1) << "key " << k << " stored " << n << " times";
  for (int a = 0; a < 3; ++a) {
    const std::string key = address(a);
    EXPECT_EQ(stored_from[key], kPerAddress) << key;
    EXPECT_EQ(repo->CountEvents(key, 3600s, kT0 + 2s), kPerAddress) << key;
  }
  EXPECT_EQ(repo->CountEvents("submit:*", 3600s, kT0 + 2s), 3 * kPerAddress);
  EXPECT_EQ(repo->CountEvents("submit:192.0.2.9", 3600s, kT0 + 2s), 0);
  const ApplicationList list = repo->ListApplications(Filter(std::nullopt, std::nullopt, 1000));
  EXPECT_EQ(list.total, 3 * kPerAddress);
  for (const ApplicationSummary& s : list.applications) {
    const std::optional<Application> a = repo->GetApplication(s.id);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->answers, Sample(a->idempotency_key).answers) << s.id;
    EXPECT_EQ(a->bytes, Sample(a->idempotency_key).bytes) << s.id;
    EXPECT_EQ(repo->Audit(s.id).size(), 1u) << s.id;
  }
}

// Threads of separate connections taking one key at once never pass its
// limit.
TEST_P(RepositoryTest, ConcurrentTakersNeverPassALimit) {
  constexpr int kThreads = 6;
  constexpr int kTries = 10;
  constexpr std::int64_t kLimit = 17;
  std::vector<std::unique_ptr<Repository>> repos;
  for (int t = 0; t < kThreads; ++t) repos.push_back(Open());
  std::atomic<int> allowed = 0;
  AllAtOnce(kThreads, [&](int t) {
    for (int i = 0; i < kTries; ++i)
      if (repos[static_cast<std::size_t>(t)]->TakeRate({{"login:alice", kLimit, 60s}}, kT0).allowed)
        ++allowed;
  });
  EXPECT_EQ(allowed, kLimit);
}

// Writes that read first (a vote looks for its application) from threads of
// separate connections at once: none fails under another writer, each
// member's last vote stands.
TEST_P(RepositoryTest, ConcurrentVotesAllLand) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 15;
  auto repo = Open();
  const std::int64_t id = repo->InsertApplication(Sample("votes")).id;
  std::vector<std::unique_ptr<Repository>> repos;
  for (int t = 0; t < kThreads; ++t) repos.push_back(Open());
  std::atomic<int> failures = 0;
  AllAtOnce(kThreads, [&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      try {
        const Vote vote = i + 1 == kRounds ? Vote::kFor : (i % 2 ? Vote::kAgainst : Vote::kAbstain);
        if (!repos[static_cast<std::size_t>(t)]->SetVote(id, "m" + std::to_string(t), vote,
                                                         kT0 + std::chrono::seconds(i)))
          ++failures;
      } catch (const StoreError& e) {
        ++failures;
        ADD_FAILURE() << e.what();
      }
    }
  });
  EXPECT_EQ(failures, 0);
  const std::vector<VoteEntry> votes = repo->Votes(id);
  ASSERT_EQ(votes.size(), static_cast<std::size_t>(kThreads));
  for (const VoteEntry& v : votes) EXPECT_EQ(v.vote, Vote::kFor) << v.member;
  EXPECT_EQ(repo->Audit(id).size(), 1u + kThreads * kRounds);
}

TEST_P(RepositoryTest, TextThatNoDatabaseHoldsAlikeIsRefused) {
  auto repo = Open();
  const std::int64_t id = repo->InsertApplication(Sample("t")).id;
  for (const std::string& bad : {std::string("nul\0inside", 10), std::string("\xff\xfe"),
                                 std::string("\xed\xa0\x80"), std::string("cut \xe2\x94")}) {
    EXPECT_THROW(repo->AddNote(id, "alice", bad, kT0), StoreError);
  }
  EXPECT_TRUE(repo->Notes(id).empty());
  EXPECT_TRUE(repo->AddNote(id, "alice", "fine: 🦉 ░▒▓ \t tab", kT0));
}

TEST_P(RepositoryTest, ABackupIsAConsistentCopyOrRefusedOnPostgres) {
  auto repo = Open();
  repo->InsertApplication(Sample("b1"));
  const auto target = dir_.path() / "copy" / std::string(kSqliteFileName);
  std::filesystem::create_directories(target.parent_path());
  if (GetParam() == Kind::kPostgres) {
    EXPECT_THROW(repo->Backup(target), StoreError);
    return;
  }
  // A writer goes on while the copy is made.
  std::atomic<bool> done = false;
  std::thread writer([&] {
    auto w = Open();
    for (int i = 0; !done; ++i) w->InsertApplication(Sample("w" + std::to_string(i)));
  });
  repo->Backup(target);
  done = true;
  writer.join();
  repo->Backup(target);  // over the old copy
  EXPECT_FALSE(std::filesystem::exists(target.parent_path() /
                                       ("." + std::string(kSqliteFileName) + ".partial")));
  const std::int64_t stored = repo->ListApplications({}).total;
  auto copy = OpenRepository(Settings("", target.parent_path()));
  EXPECT_EQ(copy->ListApplications({}).total, stored);
  EXPECT_EQ(copy->GetApplication(1)->bytes, Sample("b1").bytes);
  EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

// A writer killed in the middle of its inserts: every insert that had
// returned is in the store, whole, and nothing of the one cut short is.
TEST_P(RepositoryTest, NothingThatWasAnsweredIsLostToAKill) {
  Open();  // the schema made before the writer starts
  int ids[2];
  ASSERT_EQ(::pipe(ids), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    // The writer: a repository of its own, each id told once its insert has
    // returned; it runs until it is killed.
    ::close(ids[0]);
    try {
      auto repo = Open();
      for (int i = 0;; ++i) {
        const std::int64_t id = repo->InsertApplication(Sample("kill-" + std::to_string(i))).id;
        if (::write(ids[1], &id, sizeof id) != sizeof id) ::_exit(2);
      }
    } catch (...) {
      ::_exit(3);
    }
  }
  ::close(ids[1]);
  std::vector<std::int64_t> answered;
  std::int64_t id = 0;
  while (answered.size() < 40 && ::read(ids[0], &id, sizeof id) == sizeof id)
    answered.push_back(id);
  ::kill(writer, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  // Those it told of after the 40th count too.
  while (::read(ids[0], &id, sizeof id) == sizeof id) answered.push_back(id);
  ::close(ids[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
  ASSERT_GE(answered.size(), 40u);

  auto repo = Open();
  for (std::int64_t stored : answered) {
    const std::optional<Application> a = repo->GetApplication(stored);
    ASSERT_TRUE(a) << "application " << stored << " was answered and is lost";
    EXPECT_EQ(a->answers.size(), 3u) << stored;
  }
  // Whatever is there is whole: its answers and its "received" line.
  repo->ForEachApplication([&](const Application& a) {
    EXPECT_EQ(a.answers.size(), 3u) << a.summary.id;
    EXPECT_EQ(repo->Audit(a.summary.id).size(), 1u) << a.summary.id;
  });
  EXPECT_LE(repo->ListApplications(Filter()).total, static_cast<std::int64_t>(answered.size()) + 1);
}

// A delivery is queued with its application only when asked, due at once,
// kept from other claimers for its lease and due again after it, and goes
// with its application; its outcomes stand as recorded.
TEST_P(RepositoryTest, DeliveriesAreClaimedUnderALeaseAndFollowTheirOutcomes) {
  auto repo = Open();
  NewApplication quiet = Sample("quiet");
  const std::int64_t silent = repo->InsertApplication(quiet).id;
  NewApplication loud = Sample("loud");
  loud.notify = true;
  const std::int64_t id = repo->InsertApplication(loud).id;
  // The same key again queues nothing more.
  EXPECT_TRUE(repo->InsertApplication(loud).existing);
  EXPECT_FALSE(repo->DeliveryOf(silent));
  ASSERT_TRUE(repo->DeliveryOf(id));
  EXPECT_EQ(repo->DeliveryOf(id)->state, DeliveryState::kPending);

  EXPECT_FALSE(repo->ClaimDelivery(kT0 - 1s, 60s)) << "due before its application came";
  const std::optional<Delivery> first = repo->ClaimDelivery(kT0, 60s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->application.id, id);
  EXPECT_EQ(first->application.handle, "Night Owl loud");
  EXPECT_EQ(first->attempts, 1);
  EXPECT_EQ(first->message_id.rfind("msg_", 0), 0u);
  // Held by its lease, from this repository and any other.
  EXPECT_FALSE(repo->ClaimDelivery(kT0 + 59s, 60s));
  EXPECT_FALSE(Open()->ClaimDelivery(kT0 + 59s, 60s));
  // A claimer that died: taken again once the lease ends, the same message.
  const std::optional<Delivery> again = Open()->ClaimDelivery(kT0 + 60s, 60s);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->attempts, 2);
  EXPECT_EQ(again->message_id, first->message_id);

  repo->FinishDelivery(again->id, DeliveryState::kPending, "HTTP 503", kT0 + 61s, kT0 + 200s);
  EXPECT_FALSE(repo->ClaimDelivery(kT0 + 199s, 60s));
  EXPECT_EQ(repo->DeliveryOf(id)->detail, "HTTP 503");
  EXPECT_EQ(repo->DeliveryOf(id)->next_at, kT0 + 200s);
  const std::optional<Delivery> third = repo->ClaimDelivery(kT0 + 200s, 60s);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->attempts, 3);
  repo->FinishDelivery(third->id, DeliveryState::kFailed, "HTTP 410", kT0 + 201s);
  EXPECT_FALSE(repo->ClaimDelivery(kT0 + 100000s, 60s)) << "a failed delivery is never tried again";
  const std::vector<DeliveryStatus> failed = repo->FailedDeliveries(10);
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].application_id, id);
  EXPECT_EQ(failed[0].attempts, 3);
  EXPECT_EQ(failed[0].detail, "HTTP 410");

  EXPECT_TRUE(repo->DeleteApplication(id, "alice", kT0 + 300s));
  EXPECT_FALSE(repo->DeliveryOf(id));
  EXPECT_EQ(Count("SELECT COUNT(*) FROM deliveries WHERE application_id = $1", id), 0);
}

// Claimers in several processes at once take each due delivery once.
TEST_P(RepositoryTest, ConcurrentClaimersTakeEachDeliveryOnce) {
  constexpr int kThreads = 4;
  constexpr int kApplications = 40;
  {
    auto repo = Open();
    for (int k = 0; k < kApplications; ++k) {
      NewApplication a = Sample("claim-" + std::to_string(k));
      a.notify = true;
      repo->InsertApplication(a);
    }
  }
  std::vector<std::unique_ptr<Repository>> repos;
  for (int t = 0; t < kThreads; ++t) repos.push_back(Open());
  std::vector<std::vector<std::int64_t>> claimed(kThreads);
  AllAtOnce(kThreads, [&](int t) {
    Repository& repo = *repos[static_cast<std::size_t>(t)];
    try {
      while (const std::optional<Delivery> d = repo.ClaimDelivery(kT0, 3600s)) {
        claimed[static_cast<std::size_t>(t)].push_back(d->application.id);
        repo.FinishDelivery(d->id, DeliveryState::kDelivered, "HTTP 200", kT0);
      }
    } catch (const StoreError& e) {
      ADD_FAILURE() << e.what();
    }
  });
  std::map<std::int64_t, int> times;
  for (const auto& per_thread : claimed)
    for (const std::int64_t id : per_thread) ++times[id];
  EXPECT_EQ(times.size(), static_cast<std::size_t>(kApplications));
  for (const auto& [id, n] : times) EXPECT_EQ(n, 1) << "application " << id << " claimed " << n;
}

TEST_P(RepositoryTest, PingAnswersWhileTheDatabaseDoes) {
  EXPECT_TRUE(Open()->Ping());
  EXPECT_EQ(Open()->Kind(), GetParam() == Kind::kSqlite ? "sqlite" : "postgresql");
}

// The server ends every connection of the board (a restart, an
// administrator): the next operations get new ones, none fails.
// What only a database server does.
class ServerRepositoryTest : public RepositoryTest {};

TEST_P(ServerRepositoryTest, ConnectionsTheServerEndedAreReplaced) {
  auto repo = Open();
  // Several connections in the pool, each used once.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] { repo->InsertApplication(Sample("before" + std::to_string(t))); });
  for (auto& thread : threads) thread.join();
  const Result ended = Raw()->Run(
      "SELECT pid, pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND pid <> pg_backend_pid()");
  ASSERT_GE(ended.rows.size(), 1u);
  // A connection has ended when its server process has: the process sends
  // its last message and the system closes the socket as it exits.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  for (std::size_t r = 0; r < ended.rows.size(); ++r) {
    const auto pid = static_cast<pid_t>(ended.Int(r, 0));
    while (::kill(pid, 0) == 0 || errno != ESRCH)
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "server process " << pid << " stays";
  }
  EXPECT_TRUE(repo->Ping());
  EXPECT_FALSE(repo->InsertApplication(Sample("after")).existing);
  EXPECT_EQ(repo->ListApplications(Filter()).total, 5);
}

INSTANTIATE_TEST_SUITE_P(Stores, RepositoryTest, ::testing::Values(Kind::kSqlite, Kind::kPostgres),
                         [](const auto& param_info) {
                           return param_info.param == Kind::kSqlite ? "Sqlite" : "Postgres";
                         });
INSTANTIATE_TEST_SUITE_P(Stores, ServerRepositoryTest, ::testing::Values(Kind::kPostgres),
                         [](const auto&) { return "Postgres"; });

// Opening from the settings, before any database is touched.
TEST(OpenRepositoryTest, SettingsThatNameNoUsableDatabaseAreRefused) {
  struct Case {
    StoreSettings settings;
    const char* says;
    const char* never;  // what the message must not show
  };
  const Case cases[] = {
      {Settings("mysql://board@db/board", "/tmp"), "postgresql://", ""},
      {Settings("postgresql://board:hunter2secret@db/board", "/tmp"), "database_password_file",
       "hunter2secret"},
      {Settings("postgresql://db/board?password=hunter2secret", "/tmp"), "database_password_file",
       "hunter2secret"},
      {Settings("", ""), "data folder", ""},
      {Settings("postgresql:///board?host=/nonexistent/socket&user=board", "/tmp", "hunter2secret"),
       "can't connect", "hunter2secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ShownDatabase(c.settings.database));
    try {
      OpenRepository(c.settings);
      ADD_FAILURE() << "opened";
    } catch (const StoreError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
      if (*c.never) {
        EXPECT_EQ(what.find(c.never), std::string::npos) << what;
      }
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(OpenRepositoryTest, AShownDatabaseHidesItsPassword) {
  const std::pair<const char*, const char*> cases[] = {
      {"postgresql://board:s3cret@db.example:5432/board",
       "postgresql://board:***@db.example:5432/board"},
      {"postgresql://board@db/board", "postgresql://board@db/board"},
      {"postgresql://db/board?sslmode=require&password=s3cret&x=1",
       "postgresql://db/board?sslmode=require&password=***&x=1"},
      {"postgresql://a:b@c@d/e", "postgresql://a:***@d/e"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(ShownDatabase(url), shown) << url;
}

}  // namespace
}  // namespace moonform::board::store
