// SPDX-License-Identifier: GPL-2.0-or-later
// The repository over either database: the same statements on both, where
// they speak the same SQL, and each one's own where they don't (the schema,
// the locks).
#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>
#include <utility>

#include "board/accounts/secrets.h"
#include "board/store/repository.h"
#include "board/store/sql_connection.h"
#include "pc/cp437.h"

namespace moonform::board::store {

namespace sql {

std::int64_t Result::Int(std::size_t row, std::size_t column) const {
  const std::optional<std::string>& value = rows.at(row).at(column);
  if (!value) return 0;
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
  if (error != std::errc() || end != value->data() + value->size())
    throw StoreError("the database gave a number that is none");
  return number;
}

std::string Result::Text(std::size_t row, std::size_t column) const {
  const std::optional<std::string>& value = rows.at(row).at(column);
  return value ? *value : std::string();
}

bool IsStorableText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && pc::IsUtf8(text);
}

Pool::Pool(Factory factory, int size) : factory_(std::move(factory)), size_(std::max(size, 1)) {}

Pool::Lease Pool::Take() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [&] { return !idle_.empty() || open_ < size_; });
  // An idle connection the server has ended since is dropped for a new one.
  while (!idle_.empty()) {
    std::unique_ptr<Connection> connection = std::move(idle_.back());
    idle_.pop_back();
    if (connection->Usable()) return Lease(*this, std::move(connection));
    --open_;
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, factory_());
  } catch (...) {
    lock.lock();
    --open_;
    lock.unlock();
    returned_.notify_one();
    throw;
  }
}

void Pool::Return(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    if (connection && connection->Usable())
      idle_.push_back(std::move(connection));
    else
      --open_;
  }
  returned_.notify_one();
}

Transaction::Transaction(Connection& connection, Dialect dialect, bool write, std::mutex* queue)
    : connection_(connection) {
  if (queue) queued_ = std::unique_lock(*queue);
  if (dialect == Dialect::kSqlite)
    connection_.Run(write ? "BEGIN IMMEDIATE" : "BEGIN");
  else
    connection_.Run(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    connection_.Run("ROLLBACK");
  } catch (...) {
    // A lost connection has rolled back by itself.
  }
}

void Transaction::Commit() {
  connection_.Run("COMMIT");
  open_ = false;
  if (queued_.owns_lock()) queued_.unlock();
}

}  // namespace sql

namespace {

using sql::Blob;
using sql::Dialect;
using sql::Result;
using sql::Transaction;
using sql::Value;

std::int64_t Seconds(Time t) {
  return t.time_since_epoch().count();
}
Time TimeOf(std::int64_t seconds) {
  return Time(std::chrono::seconds(seconds));
}

// The schema, one numbered step after another, as each database writes it.
// A step is never changed once released; a change of the schema is a new
// step.
struct Migration {
  int version;
  std::vector<const char*> sqlite;
  std::vector<const char*> postgres;
};

const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations = {
      {1,
       {
           "CREATE TABLE applications (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " idempotency_key TEXT NOT NULL UNIQUE, bytes BLOB NOT NULL, handle TEXT NOT NULL,"
           " role TEXT NOT NULL, source TEXT NOT NULL, received INTEGER NOT NULL,"
           " form_title TEXT NOT NULL, form_digest TEXT NOT NULL,"
           " status TEXT NOT NULL DEFAULT 'new', status_by TEXT NOT NULL DEFAULT '',"
           " status_at INTEGER NOT NULL DEFAULT 0)",
           "CREATE INDEX applications_newest ON applications (received DESC, id DESC)",
           "CREATE TABLE answers (application_id INTEGER NOT NULL"
           " REFERENCES applications (id) ON DELETE CASCADE, position INTEGER NOT NULL,"
           " label TEXT NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (application_id, position))",
           "CREATE TABLE members (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE,"
           " password_hash TEXT NOT NULL, created INTEGER NOT NULL)",
           "CREATE TABLE sessions (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " token_hash TEXT NOT NULL UNIQUE,"
           " member_id INTEGER NOT NULL REFERENCES members (id) ON DELETE CASCADE,"
           " csrf_token TEXT NOT NULL, created INTEGER NOT NULL, last_used INTEGER NOT NULL)",
           "CREATE TABLE votes (application_id INTEGER NOT NULL"
           " REFERENCES applications (id) ON DELETE CASCADE, member TEXT NOT NULL,"
           " vote TEXT NOT NULL, at INTEGER NOT NULL, PRIMARY KEY (application_id, member))",
           "CREATE TABLE notes (id INTEGER PRIMARY KEY AUTOINCREMENT, application_id INTEGER"
           " NOT NULL REFERENCES applications (id) ON DELETE CASCADE, member TEXT NOT NULL,"
           " text TEXT NOT NULL, at INTEGER NOT NULL)",
           "CREATE TABLE audit (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " application_id INTEGER NOT NULL, member TEXT NOT NULL, action TEXT NOT NULL,"
           " detail TEXT NOT NULL, at INTEGER NOT NULL)",
           "CREATE INDEX audit_of_application ON audit (application_id, id)",
           "CREATE TABLE rate_events (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " rate_key TEXT NOT NULL, at INTEGER NOT NULL)",
           "CREATE INDEX rate_events_of_key ON rate_events (rate_key, at)",
           "CREATE INDEX rate_events_by_time ON rate_events (at)",
       },
       {
           "CREATE TABLE applications (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " idempotency_key TEXT NOT NULL UNIQUE, bytes BYTEA NOT NULL, handle TEXT NOT NULL,"
           " role TEXT NOT NULL, source TEXT NOT NULL, received BIGINT NOT NULL,"
           " form_title TEXT NOT NULL, form_digest TEXT NOT NULL,"
           " status TEXT NOT NULL DEFAULT 'new', status_by TEXT NOT NULL DEFAULT '',"
           " status_at BIGINT NOT NULL DEFAULT 0)",
           "CREATE INDEX applications_newest ON applications (received DESC, id DESC)",
           "CREATE TABLE answers (application_id BIGINT NOT NULL"
           " REFERENCES applications (id) ON DELETE CASCADE, position INTEGER NOT NULL,"
           " label TEXT NOT NULL, answer TEXT NOT NULL, PRIMARY KEY (application_id, position))",
           "CREATE TABLE members (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, created BIGINT NOT NULL)",
           "CREATE TABLE sessions (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " token_hash TEXT NOT NULL UNIQUE,"
           " member_id BIGINT NOT NULL REFERENCES members (id) ON DELETE CASCADE,"
           " csrf_token TEXT NOT NULL, created BIGINT NOT NULL, last_used BIGINT NOT NULL)",
           "CREATE TABLE votes (application_id BIGINT NOT NULL"
           " REFERENCES applications (id) ON DELETE CASCADE, member TEXT NOT NULL,"
           " vote TEXT NOT NULL, at BIGINT NOT NULL, PRIMARY KEY (application_id, member))",
           "CREATE TABLE notes (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " application_id BIGINT NOT NULL REFERENCES applications (id) ON DELETE CASCADE,"
           " member TEXT NOT NULL, text TEXT NOT NULL, at BIGINT NOT NULL)",
           "CREATE TABLE audit (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " application_id BIGINT NOT NULL, member TEXT NOT NULL, action TEXT NOT NULL,"
           " detail TEXT NOT NULL, at BIGINT NOT NULL)",
           "CREATE INDEX audit_of_application ON audit (application_id, id)",
           "CREATE TABLE rate_events (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " rate_key TEXT NOT NULL, at BIGINT NOT NULL)",
           "CREATE INDEX rate_events_of_key ON rate_events (rate_key, at)",
           "CREATE INDEX rate_events_by_time ON rate_events (at)",
       }},
      // The notifications of new applications, one an application.
      {2,
       {
           "CREATE TABLE deliveries (id INTEGER PRIMARY KEY AUTOINCREMENT,"
           " application_id INTEGER NOT NULL UNIQUE"
           " REFERENCES applications (id) ON DELETE CASCADE, message_id TEXT NOT NULL,"
           " state TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0,"
           " created INTEGER NOT NULL, next_at INTEGER NOT NULL,"
           " detail TEXT NOT NULL DEFAULT '', updated INTEGER NOT NULL)",
           "CREATE INDEX deliveries_due ON deliveries (state, next_at)",
       },
       {
           "CREATE TABLE deliveries (id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
           " application_id BIGINT NOT NULL UNIQUE"
           " REFERENCES applications (id) ON DELETE CASCADE, message_id TEXT NOT NULL,"
           " state TEXT NOT NULL DEFAULT 'pending', attempts BIGINT NOT NULL DEFAULT 0,"
           " created BIGINT NOT NULL, next_at BIGINT NOT NULL,"
           " detail TEXT NOT NULL DEFAULT '', updated BIGINT NOT NULL)",
           "CREATE INDEX deliveries_due ON deliveries (state, next_at)",
       }},
  };
  return migrations;
}

// The key of the advisory lock that board processes migrate under: any
// constant of the program's own ("MOONFORM" in ASCII).
constexpr std::int64_t kMigrationLock = 0x4D4F4F4E464F524D;

class SqlRepository : public Repository {
 public:
  SqlRepository(Dialect dialect, sql::Pool::Factory factory, int connections)
      : dialect_(dialect), pool_(std::move(factory), connections) {
    Migrate();
  }

  std::string_view Kind() const override {
    return dialect_ == Dialect::kSqlite ? "sqlite" : "postgresql";
  }

  int SchemaVersion() override {
    auto c = pool_.Take();
    return static_cast<int>(c->Run("SELECT version FROM board_schema").Int(0, 0));
  }

  bool Ping() override {
    try {
      auto c = pool_.Take();
      return c->Run("SELECT 1").Int(0, 0) == 1;
    } catch (const StoreError&) {
      return false;
    }
  }

  InsertResult InsertApplication(const NewApplication& a,
                                 const std::vector<RateRule>& limits) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    // A key stored before, by any process, wins: its row stands and this one
    // is dropped, and a retry counts against no limit.
    const auto stored = [&]() -> std::optional<std::int64_t> {
      const Result existing =
          c->Run("SELECT id FROM applications WHERE idempotency_key = $1", {a.idempotency_key});
      if (existing.empty()) return std::nullopt;
      return existing.Int(0, 0);
    };
    if (const auto id = stored()) {
      t.Commit();
      return {*id, true, {}};
    }
    if (const RateDecision d = CountRates(*c, limits, a.received); !d.allowed) return {0, false, d};
    // On PostgreSQL a transaction of the same key at once waits here for the
    // other to end and then sees its row.
    const Result inserted = c->Run(
        "INSERT INTO applications (idempotency_key, bytes, handle, role, source, received,"
        " form_title, form_digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)"
        " ON CONFLICT (idempotency_key) DO NOTHING RETURNING id",
        {a.idempotency_key, Blob{a.bytes}, a.handle, a.role, a.source, Seconds(a.received),
         a.form_title, a.form_digest});
    if (inserted.empty()) {
      const auto id = stored();
      if (!id) throw StoreError("an application's key vanished while stored");
      t.Commit();
      return {*id, true, {}};
    }
    const std::int64_t id = inserted.Int(0, 0);
    std::int64_t position = 0;
    for (const Answer& answer : a.answers)
      c->Run(
          "INSERT INTO answers (application_id, position, label, answer) VALUES ($1, $2, $3, $4)",
          {id, position++, answer.label, answer.answer});
    Audited(*c, id, "", "received", a.source, a.received);
    if (a.notify)
      c->Run(
          "INSERT INTO deliveries (application_id, message_id, created, next_at, updated)"
          " VALUES ($1, $2, $3, $3, $3)",
          {id, "msg_" + accounts::RandomToken(16), Seconds(a.received)});
    RecordRates(*c, limits, a.received);
    t.Commit();
    return {id, false, {}};
  }

  ApplicationList ListApplications(const ListFilter& filter) override {
    const Value role = filter.role ? Value(*filter.role) : Value(nullptr);
    const Value status =
        filter.status ? Value(std::string(StatusName(*filter.status))) : Value(nullptr);
    auto c = pool_.Take();
    Transaction t(*c, dialect_, false);
    ApplicationList list;
    const Result counts = c->Run(
        "SELECT status, COUNT(*) FROM applications WHERE (CAST($1 AS TEXT) IS NULL OR role = $1)"
        " GROUP BY status",
        {role});
    for (std::size_t r = 0; r < counts.rows.size(); ++r)
      if (const auto s = StatusNamed(counts.Text(r, 0)))
        list.counts[static_cast<std::size_t>(*s)] = counts.Int(r, 1);
    list.total =
        c->Run(
             "SELECT COUNT(*) FROM applications WHERE (CAST($1 AS TEXT) IS NULL OR role = $1)"
             " AND (CAST($2 AS TEXT) IS NULL OR status = $2)",
             {role, status})
            .Int(0, 0);
    const Result rows = c->Run(
        "SELECT id, handle, role, status, source, received FROM applications"
        " WHERE (CAST($1 AS TEXT) IS NULL OR role = $1) AND (CAST($2 AS TEXT) IS NULL OR status = "
        "$2)"
        " ORDER BY received DESC, id DESC LIMIT $3 OFFSET $4",
        {role, status, std::max<std::int64_t>(filter.limit, 0),
         std::max<std::int64_t>(filter.offset, 0)});
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
      list.applications.push_back(Summary(rows, r));
    t.Commit();
    return list;
  }

  std::optional<Application> GetApplication(std::int64_t id) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, false);
    const Result row = c->Run(
        "SELECT id, handle, role, status, source, received, idempotency_key, bytes, form_title,"
        " form_digest, status_by, status_at FROM applications WHERE id = $1",
        {id});
    if (row.empty()) return std::nullopt;
    Application a;
    a.summary = Summary(row, 0);
    a.idempotency_key = row.Text(0, 6);
    a.bytes = row.Text(0, 7);
    a.form_title = row.Text(0, 8);
    a.form_digest = row.Text(0, 9);
    a.status_by = row.Text(0, 10);
    a.status_at = TimeOf(row.Int(0, 11));
    const Result answers = c->Run(
        "SELECT label, answer FROM answers WHERE application_id = $1 ORDER BY position", {id});
    for (std::size_t r = 0; r < answers.rows.size(); ++r)
      a.answers.push_back({answers.Text(r, 0), answers.Text(r, 1)});
    t.Commit();
    return a;
  }

  bool DeleteApplication(std::int64_t id, const std::string& member, Time at) override {
    {
      auto c = pool_.Take();
      Transaction t(*c, dialect_, true, WriteLock());
      c->Run("DELETE FROM votes WHERE application_id = $1", {id});
      c->Run("DELETE FROM notes WHERE application_id = $1", {id});
      c->Run("DELETE FROM answers WHERE application_id = $1", {id});
      if (c->Run("DELETE FROM applications WHERE id = $1", {id}).changed == 0) return false;
      // Of its history only the line that says it was forgotten, by whom and
      // when.
      c->Run("DELETE FROM audit WHERE application_id = $1", {id});
      Audited(*c, id, member, "deleted", "", at);
      t.Commit();
    }
    // The write-ahead log still holds the pages as they were: folded into
    // the database (where secure_delete has zeroed them) and emptied. A
    // reader in the way leaves it for the next checkpoint.
    if (dialect_ == Dialect::kSqlite) {
      try {
        auto c = pool_.Take();
        c->Run("PRAGMA wal_checkpoint(TRUNCATE)");
      } catch (const StoreError&) {
        // The deletion stands; the log is emptied at a later checkpoint.
      }
    }
    return true;
  }

  void ForEachApplication(const std::function<void(const Application&)>& visit) override {
    std::vector<std::int64_t> ids;
    {
      auto c = pool_.Take();
      const Result rows = c->Run("SELECT id FROM applications ORDER BY id");
      for (std::size_t r = 0; r < rows.rows.size(); ++r) ids.push_back(rows.Int(r, 0));
    }
    for (std::int64_t id : ids)
      if (const auto a = GetApplication(id)) visit(*a);
  }

  std::optional<Delivery> ClaimDelivery(Time now, std::chrono::seconds lease) override {
    auto c = pool_.Take();
    // Asked every second by each process: a look without the write lock
    // first, so that an idle board never queues behind its writers.
    if (c->Run("SELECT id FROM deliveries WHERE state = 'pending' AND next_at <= $1 LIMIT 1",
               {Seconds(now)})
            .empty())
      return std::nullopt;
    Transaction t(*c, dialect_, true, WriteLock());
    const Result due = c->Run(
        dialect_ == Dialect::kPostgres
            ? "SELECT d.id, d.message_id, d.attempts, d.created, a.id, a.handle, a.role, a.status,"
              " a.source, a.received FROM deliveries d JOIN applications a"
              " ON a.id = d.application_id WHERE d.state = 'pending' AND d.next_at <= $1"
              " ORDER BY d.next_at, d.id LIMIT 1 FOR UPDATE OF d SKIP LOCKED"
            : "SELECT d.id, d.message_id, d.attempts, d.created, a.id, a.handle, a.role, a.status,"
              " a.source, a.received FROM deliveries d JOIN applications a"
              " ON a.id = d.application_id WHERE d.state = 'pending' AND d.next_at <= $1"
              " ORDER BY d.next_at, d.id LIMIT 1",
        {Seconds(now)});
    if (due.empty()) {
      t.Commit();
      return std::nullopt;
    }
    Delivery d;
    d.id = due.Int(0, 0);
    d.message_id = due.Text(0, 1);
    d.attempts = due.Int(0, 2) + 1;
    d.created = TimeOf(due.Int(0, 3));
    d.application = {due.Int(0, 4),  due.Text(0, 5),
                     due.Text(0, 6), StatusNamed(due.Text(0, 7)).value_or(Status::kNew),
                     due.Text(0, 8), TimeOf(due.Int(0, 9))};
    c->Run("UPDATE deliveries SET attempts = $1, next_at = $2, updated = $3 WHERE id = $4",
           {d.attempts, Seconds(now + lease), Seconds(now), d.id});
    t.Commit();
    return d;
  }

  void FinishDelivery(std::int64_t id, DeliveryState state, const std::string& detail, Time now,
                      Time next_at) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    c->Run(
        "UPDATE deliveries SET state = $1, detail = $2, updated = $3, next_at = $4 WHERE id = $5",
        {std::string(DeliveryStateName(state)), detail, Seconds(now),
         Seconds(state == DeliveryState::kPending ? next_at : now), id});
    t.Commit();
  }

  std::optional<DeliveryStatus> DeliveryOf(std::int64_t application) override {
    auto c = pool_.Take();
    const Result rows = c->Run(
        "SELECT application_id, state, attempts, detail, updated, next_at FROM deliveries"
        " WHERE application_id = $1",
        {application});
    if (rows.empty()) return std::nullopt;
    return StatusOf(rows, 0);
  }

  std::vector<DeliveryStatus> FailedDeliveries(std::int64_t limit) override {
    auto c = pool_.Take();
    const Result rows = c->Run(
        "SELECT application_id, state, attempts, detail, updated, next_at FROM deliveries"
        " WHERE state = 'failed' ORDER BY updated DESC, id DESC LIMIT $1",
        {std::max<std::int64_t>(limit, 0)});
    std::vector<DeliveryStatus> failed;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) failed.push_back(StatusOf(rows, r));
    return failed;
  }

  bool AddMember(const std::string& name, const std::string& password_hash, Time created) override {
    return Write(
               "INSERT INTO members (name, password_hash, created) VALUES ($1, $2, $3)"
               " ON CONFLICT (name) DO NOTHING",
               {name, password_hash, Seconds(created)})
               .changed == 1;
  }

  bool RemoveMember(const std::string& name) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    c->Run("DELETE FROM sessions WHERE member_id IN (SELECT id FROM members WHERE name = $1)",
           {name});
    const bool removed = c->Run("DELETE FROM members WHERE name = $1", {name}).changed == 1;
    t.Commit();
    return removed;
  }

  std::vector<Member> ListMembers() override {
    auto c = pool_.Take();
    const Result rows =
        c->Run("SELECT id, name, password_hash, created FROM members ORDER BY name");
    std::vector<Member> members;
    for (std::size_t r = 0; r < rows.rows.size(); ++r) members.push_back(MemberOf(rows, r));
    return members;
  }

  std::optional<Member> GetMember(const std::string& name) override {
    auto c = pool_.Take();
    const Result rows =
        c->Run("SELECT id, name, password_hash, created FROM members WHERE name = $1", {name});
    if (rows.empty()) return std::nullopt;
    return MemberOf(rows, 0);
  }

  std::optional<NewSession> CreateSession(const std::string& member, Time now) override {
    NewSession session{accounts::RandomToken(32), accounts::RandomToken(32)};
    const Result made = Write(
        "INSERT INTO sessions (token_hash, csrf_token, created, last_used, member_id)"
        " SELECT $1, $2, $3, $3, id FROM members WHERE name = $4",
        {accounts::Sha256Hex(session.token), session.csrf_token, Seconds(now), member});
    if (made.changed != 1) return std::nullopt;
    return session;
  }

  std::optional<Session> FindSession(const std::string& token, Time now,
                                     const SessionPolicy& policy) override {
    const Result rows = [&] {
      auto c = pool_.Take();
      return c->Run(
          "SELECT s.id, m.name, s.csrf_token, s.created, s.last_used FROM sessions s"
          " JOIN members m ON m.id = s.member_id WHERE s.token_hash = $1",
          {accounts::Sha256Hex(token)});
    }();
    if (rows.empty()) return std::nullopt;
    Session session{rows.Int(0, 0), rows.Text(0, 1), rows.Text(0, 2), TimeOf(rows.Int(0, 3)),
                    TimeOf(rows.Int(0, 4))};
    if (Expired(session.created, session.last_used, now, policy)) {
      Write("DELETE FROM sessions WHERE id = $1", {session.id});
      return std::nullopt;
    }
    if (now > session.last_used) {
      Write("UPDATE sessions SET last_used = $1 WHERE id = $2 AND last_used < $1",
            {Seconds(now), session.id});
      session.last_used = now;
    }
    return session;
  }

  void DeleteSession(const std::string& token) override {
    Write("DELETE FROM sessions WHERE token_hash = $1", {accounts::Sha256Hex(token)});
  }

  void DeleteSessionsOf(const std::string& member) override {
    Write("DELETE FROM sessions WHERE member_id IN (SELECT id FROM members WHERE name = $1)",
          {member});
  }

  void PruneSessions(Time now, const SessionPolicy& policy) override {
    Write("DELETE FROM sessions WHERE last_used <= $1 OR created <= $2",
          {Seconds(now - policy.idle), Seconds(now - policy.absolute)});
  }

  bool SetVote(std::int64_t application, const std::string& member, Vote vote, Time at) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    if (!Exists(*c, application)) return false;
    c->Run(
        "INSERT INTO votes (application_id, member, vote, at) VALUES ($1, $2, $3, $4)"
        " ON CONFLICT (application_id, member) DO UPDATE SET vote = excluded.vote, at = "
        "excluded.at",
        {application, member, std::string(VoteName(vote)), Seconds(at)});
    Audited(*c, application, member, "vote", std::string(VoteName(vote)), at);
    t.Commit();
    return true;
  }

  std::vector<VoteEntry> Votes(std::int64_t application) override {
    auto c = pool_.Take();
    const Result rows =
        c->Run("SELECT member, vote, at FROM votes WHERE application_id = $1 ORDER BY member",
               {application});
    std::vector<VoteEntry> votes;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
      votes.push_back({rows.Text(r, 0), VoteNamed(rows.Text(r, 1)).value_or(Vote::kAbstain),
                       TimeOf(rows.Int(r, 2))});
    return votes;
  }

  std::optional<std::int64_t> AddNote(std::int64_t application, const std::string& member,
                                      const std::string& text, Time at) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    if (!Exists(*c, application)) return std::nullopt;
    const std::int64_t id =
        c->Run(
             "INSERT INTO notes (application_id, member, text, at) VALUES ($1, $2, $3, $4)"
             " RETURNING id",
             {application, member, text, Seconds(at)})
            .Int(0, 0);
    Audited(*c, application, member, "note", "", at);
    t.Commit();
    return id;
  }

  std::vector<Note> Notes(std::int64_t application) override {
    auto c = pool_.Take();
    const Result rows =
        c->Run("SELECT id, member, text, at FROM notes WHERE application_id = $1 ORDER BY id",
               {application});
    std::vector<Note> notes;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
      notes.push_back({rows.Int(r, 0), rows.Text(r, 1), rows.Text(r, 2), TimeOf(rows.Int(r, 3))});
    return notes;
  }

  bool SetStatus(std::int64_t application, Status status, const std::string& member,
                 Time at) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    const std::string name(StatusName(status));
    if (c->Run("UPDATE applications SET status = $1, status_by = $2, status_at = $3 WHERE id = $4",
               {name, member, Seconds(at), application})
            .changed == 0)
      return false;
    Audited(*c, application, member, "status", name, at);
    t.Commit();
    return true;
  }

  std::vector<AuditEntry> Audit(std::int64_t application) override {
    auto c = pool_.Take();
    const Result rows = c->Run(
        "SELECT application_id, member, action, detail, at FROM audit WHERE application_id = $1"
        " ORDER BY id",
        {application});
    std::vector<AuditEntry> entries;
    for (std::size_t r = 0; r < rows.rows.size(); ++r)
      entries.push_back({rows.Int(r, 0), rows.Text(r, 1), rows.Text(r, 2), rows.Text(r, 3),
                         TimeOf(rows.Int(r, 4))});
    return entries;
  }

  RateDecision TakeRate(const std::vector<RateRule>& rules, Time now) override {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    if (const RateDecision d = CountRates(*c, rules, now); !d.allowed) return d;
    RecordRates(*c, rules, now);
    t.Commit();
    return {};
  }

  std::int64_t CountEvents(const std::string& key, std::chrono::seconds window, Time now) override {
    auto c = pool_.Take();
    return c
        ->Run("SELECT COUNT(*) FROM rate_events WHERE rate_key = $1 AND at > $2",
              {key, Seconds(now - window)})
        .Int(0, 0);
  }

  void RecordEvent(const std::string& key, Time now) override {
    Write("INSERT INTO rate_events (rate_key, at) VALUES ($1, $2)", {key, Seconds(now)});
  }

  void PruneEvents(Time before) override {
    Write("DELETE FROM rate_events WHERE at < $1", {Seconds(before)});
  }

  void Backup(const std::filesystem::path& path) override {
    if (dialect_ != Dialect::kSqlite)
      throw StoreError("a PostgreSQL store is backed up with pg_dump, not by the board");
    auto c = pool_.Take();
    sql::BackupSqlite(*c, path.string());
  }

 private:
  // Where this process's writers queue on SQLite: one at a time in the
  // process, so that they wait on each other here, woken as the last one
  // commits, instead of in SQLite's busy handler, which sleeps and polls
  // (other processes still meet there). PostgreSQL's writers need no queue.
  std::mutex* WriteLock() { return dialect_ == Dialect::kSqlite ? &write_mutex_ : nullptr; }

  // Counts each rule's events within its window before `now` (on
  // PostgreSQL with each key locked to the transaction, in one order so that
  // two never wait on each other); the first rule that is full refuses.
  RateDecision CountRates(sql::Connection& c, const std::vector<RateRule>& rules, Time now) {
    if (rules.empty()) return {};
    if (dialect_ == Dialect::kPostgres) {
      std::vector<std::string> keys;
      for (const RateRule& rule : rules) keys.push_back(rule.key);
      std::sort(keys.begin(), keys.end());
      keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
      for (const std::string& key : keys)
        c.Run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {key});
    }
    for (const RateRule& rule : rules) {
      const std::int64_t since = Seconds(now - rule.window);
      c.Run("DELETE FROM rate_events WHERE rate_key = $1 AND at <= $2", {rule.key, since});
      const Result count =
          c.Run("SELECT COUNT(*), MIN(at) FROM rate_events WHERE rate_key = $1 AND at > $2",
                {rule.key, since});
      if (count.Int(0, 0) >= rule.limit) {
        const Time oldest = count.rows[0][1] ? TimeOf(count.Int(0, 1)) : now;
        return {false, rule.key, oldest + rule.window};
      }
    }
    return {};
  }

  void RecordRates(sql::Connection& c, const std::vector<RateRule>& rules, Time now) {
    for (const RateRule& rule : rules)
      c.Run("INSERT INTO rate_events (rate_key, at) VALUES ($1, $2)", {rule.key, Seconds(now)});
  }

  // One statement that writes, in a transaction of its own: on SQLite every
  // write begins BEGIN IMMEDIATE, a single statement too.
  Result Write(const char* statement, const std::vector<Value>& params) {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    Result result = c->Run(statement, params);
    t.Commit();
    return result;
  }

  void Migrate() {
    auto c = pool_.Take();
    Transaction t(*c, dialect_, true, WriteLock());
    if (dialect_ == Dialect::kPostgres)
      c->Run("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
    c->Run("CREATE TABLE IF NOT EXISTS board_schema (version BIGINT NOT NULL)");
    const Result found = c->Run("SELECT version FROM board_schema");
    std::int64_t version = 0;
    if (found.empty())
      c->Run("INSERT INTO board_schema (version) VALUES (0)");
    else
      version = found.Int(0, 0);
    const int newest = ProgramSchemaVersion();
    if (version > newest)
      throw StoreError("the database's schema is version " + std::to_string(version) +
                       ", newer than this program's " + std::to_string(newest) +
                       ": run the newer moonform-board that wrote it");
    for (const Migration& m : Migrations()) {
      if (m.version <= version) continue;
      for (const char* statement : dialect_ == Dialect::kSqlite ? m.sqlite : m.postgres)
        c->Run(statement);
      c->Run("UPDATE board_schema SET version = $1", {static_cast<std::int64_t>(m.version)});
    }
    t.Commit();
  }

  static bool Expired(Time created, Time last_used, Time now, const SessionPolicy& policy) {
    return now >= last_used + policy.idle || now >= created + policy.absolute;
  }

  static bool Exists(sql::Connection& c, std::int64_t application) {
    return !c.Run("SELECT id FROM applications WHERE id = $1", {application}).empty();
  }

  static void Audited(sql::Connection& c, std::int64_t application, const std::string& member,
                      const char* action, const std::string& detail, Time at) {
    c.Run(
        "INSERT INTO audit (application_id, member, action, detail, at)"
        " VALUES ($1, $2, $3, $4, $5)",
        {application, member, std::string(action), detail, Seconds(at)});
  }

  static ApplicationSummary Summary(const Result& rows, std::size_t r) {
    return {rows.Int(r, 0),  rows.Text(r, 1),
            rows.Text(r, 2), StatusNamed(rows.Text(r, 3)).value_or(Status::kNew),
            rows.Text(r, 4), TimeOf(rows.Int(r, 5))};
  }

  static DeliveryStatus StatusOf(const Result& rows, std::size_t r) {
    DeliveryStatus status;
    status.application_id = rows.Int(r, 0);
    const std::string state = rows.Text(r, 1);
    status.state = state == "delivered" ? DeliveryState::kDelivered
                   : state == "failed"  ? DeliveryState::kFailed
                                        : DeliveryState::kPending;
    status.attempts = rows.Int(r, 2);
    status.detail = rows.Text(r, 3);
    status.updated = TimeOf(rows.Int(r, 4));
    status.next_at = TimeOf(rows.Int(r, 5));
    return status;
  }

  static Member MemberOf(const Result& rows, std::size_t r) {
    return {rows.Int(r, 0), rows.Text(r, 1), rows.Text(r, 2), TimeOf(rows.Int(r, 3))};
  }

  Dialect dialect_;
  std::mutex write_mutex_;
  sql::Pool pool_;
};

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string_view StatusName(Status status) {
  switch (status) {
    case Status::kNew:
      return "new";
    case Status::kVoting:
      return "voting";
    case Status::kAccepted:
      return "accepted";
    case Status::kDeclined:
      return "declined";
  }
  return "new";
}

std::optional<Status> StatusNamed(std::string_view name) {
  for (Status s : kStatuses)
    if (StatusName(s) == name) return s;
  return std::nullopt;
}

std::string_view VoteName(Vote vote) {
  switch (vote) {
    case Vote::kFor:
      return "for";
    case Vote::kAgainst:
      return "against";
    case Vote::kAbstain:
      return "abstain";
  }
  return "abstain";
}

std::optional<Vote> VoteNamed(std::string_view name) {
  for (Vote v : {Vote::kFor, Vote::kAgainst, Vote::kAbstain})
    if (VoteName(v) == name) return v;
  return std::nullopt;
}

std::string_view DeliveryStateName(DeliveryState state) {
  switch (state) {
    case DeliveryState::kPending:
      return "pending";
    case DeliveryState::kDelivered:
      return "delivered";
    case DeliveryState::kFailed:
      return "failed";
  }
  return "pending";
}

int ProgramSchemaVersion() {
  return Migrations().back().version;
}

std::string ShownDatabase(std::string_view database) {
  std::string shown(database);
  // postgresql://user:password@host/...: the password between the first
  // colon of the user part and its @.
  const std::size_t scheme = shown.find("://");
  if (scheme != std::string::npos) {
    const std::size_t start = scheme + 3;
    const std::size_t end = shown.find_first_of("/?", start);
    const std::size_t at = shown.rfind('@', end == std::string::npos ? shown.size() : end);
    if (at != std::string::npos && at >= start) {
      const std::size_t colon = shown.find(':', start);
      if (colon != std::string::npos && colon < at) shown.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // ...?password=... among the query's settings.
  for (std::size_t at = shown.find("password="); at != std::string::npos;
       at = shown.find("password=", at + 1)) {
    const std::size_t value = at + 9;
    const std::size_t end = shown.find('&', value);
    shown.replace(value, (end == std::string::npos ? shown.size() : end) - value, "***");
  }
  return shown;
}

std::unique_ptr<Repository> OpenRepository(const StoreSettings& settings) {
  if (settings.database.empty()) {
    if (settings.data.empty()) throw StoreError("no data folder for the SQLite store");
    const std::string path = (settings.data / kSqliteFileName).string();
    return std::make_unique<SqlRepository>(
        Dialect::kSqlite, [path] { return sql::OpenSqlite(path); }, settings.connections);
  }
  if (!StartsWith(settings.database, "postgresql://") &&
      !StartsWith(settings.database, "postgres://"))
    throw StoreError(
        "database: expected a postgresql:// URL, or no setting for SQLite in the data folder");
  if (ShownDatabase(settings.database) != settings.database)
    throw StoreError(
        "database: the URL carries a password; put it in the file database_password_file names");
  const std::string url = settings.database;
  const std::string password = settings.password;
  return std::make_unique<SqlRepository>(
      Dialect::kPostgres, [url, password] { return sql::OpenPostgres(url, password); },
      settings.connections);
}

}  // namespace moonform::board::store
