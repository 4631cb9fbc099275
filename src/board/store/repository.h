// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace moonform::board::store {

// The board's storage: applications, members, sessions, votes, notes, the
// audit, rate-limit counts. Every board process keeps its state here and
// nowhere else, so that several processes on one database behave as one.
//
// Every operation is safe from several threads (each takes a connection of
// its own from the store's pool) and from several processes on one database.
// A write has reached the disk (SQLite) or is committed (PostgreSQL) when it
// returns. Times are given by the caller, so that expiry and windows follow
// the caller's clock; they are stored as whole seconds.

using Time = std::chrono::sys_seconds;

// What goes wrong with the database: it can't be opened or reached, its
// schema is newer than the program, a statement failed. One line, never a
// password.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Status : std::uint8_t { kNew, kVoting, kAccepted, kDeclined };
inline constexpr Status kStatuses[] = {Status::kNew, Status::kVoting, Status::kAccepted,
                                       Status::kDeclined};
std::string_view StatusName(Status status);  // "new", "voting", "accepted", "declined"
std::optional<Status> StatusNamed(std::string_view name);

enum class Vote : std::uint8_t { kFor, kAgainst, kAbstain };
std::string_view VoteName(Vote vote);  // "for", "against", "abstain"
std::optional<Vote> VoteNamed(std::string_view name);

// The answers and texts below are UTF-8; the file's bytes are the exact
// bytes received.
struct Answer {
  std::string label;
  std::string answer;
  friend bool operator==(const Answer&, const Answer&) = default;
};

struct NewApplication {
  std::string idempotency_key;  // the sender's own key, unique per application
  std::string bytes;            // the application file, byte for byte
  std::string handle;
  std::string role;  // the role's header
  std::vector<Answer> answers;
  std::string source;  // page, window, terminal, door, headless
  Time received{};
  std::string form_title;
  std::string form_digest;
  // Whether a notification of it is queued with it (the board has a
  // webhook): in the same transaction, so that an application stored is an
  // application announced, once.
  bool notify = false;
};

// A rate limit: at most `limit` events of `key` within `window` before now.
struct RateRule {
  std::string key;  // e.g. "submit:192.0.2.1", "submit:*", "login:alice"
  std::int64_t limit = 0;
  std::chrono::seconds window{};
};

struct RateDecision {
  bool allowed = true;
  // When refused: the first rule that is full, and when its oldest event in
  // the window leaves it.
  std::string key;
  Time retry_at{};
};

struct InsertResult {
  std::int64_t id = 0;
  // The key was stored before (by this process or another): `id` is that
  // application's and nothing new was stored.
  bool existing = false;
  // A rate limit was full (`limit.allowed` false, its key and when it has
  // room): nothing was stored, `id` is 0.
  RateDecision limit;
};

struct ApplicationSummary {
  std::int64_t id = 0;
  std::string handle;
  std::string role;
  Status status = Status::kNew;
  std::string source;
  Time received{};
  friend bool operator==(const ApplicationSummary&, const ApplicationSummary&) = default;
};

struct Application {
  ApplicationSummary summary;
  std::string idempotency_key;
  std::string bytes;
  std::vector<Answer> answers;
  std::string form_title;
  std::string form_digest;
  // Who set the status last and when (empty and the epoch while it is new).
  std::string status_by;
  Time status_at{};
};

struct ListFilter {
  std::optional<std::string> role;
  std::optional<Status> status;
  std::int64_t limit = 100;
  std::int64_t offset = 0;
};

struct ApplicationList {
  // Newest first (by received time, then by id).
  std::vector<ApplicationSummary> applications;
  // How many applications have each status (under the role filter, not the
  // status filter), indexed by `Status`.
  std::int64_t counts[4] = {};
  std::int64_t total = 0;  // matching the whole filter, beyond `limit`
};

struct Member {
  std::int64_t id = 0;
  std::string name;
  std::string password_hash;  // crypto_pwhash_str's string
  Time created{};
};

// A session as it is made: the token goes to the member's browser and is
// never stored (the store keeps its SHA-256); the CSRF token belongs to it.
struct NewSession {
  std::string token;
  std::string csrf_token;
};

struct Session {
  std::int64_t id = 0;
  std::string member;
  std::string csrf_token;
  Time created{};
  Time last_used{};
};

// A session ends `idle` after its last use and `absolute` after it began,
// whichever comes first.
struct SessionPolicy {
  std::chrono::seconds idle{std::chrono::hours(12)};
  std::chrono::seconds absolute{std::chrono::hours(24 * 7)};
};

struct VoteEntry {
  std::string member;
  Vote vote = Vote::kAbstain;
  Time at{};
  friend bool operator==(const VoteEntry&, const VoteEntry&) = default;
};

struct Note {
  std::int64_t id = 0;
  std::string member;
  std::string text;
  Time at{};
  friend bool operator==(const Note&, const Note&) = default;
};

// One change of an application: who, when, what ("received", "vote",
// "note", "status", "deleted") and its detail ("for", "accepted"; never an
// applicant's data or a note's text).
struct AuditEntry {
  std::int64_t application_id = 0;
  std::string member;
  std::string action;
  std::string detail;
  Time at{};
  friend bool operator==(const AuditEntry&, const AuditEntry&) = default;
};

// A notification of a new application waiting in the delivery table: what
// its message says (never the answers) and how often it was tried.
struct Delivery {
  std::int64_t id = 0;
  std::string message_id;     // made once, the same in every attempt
  std::int64_t attempts = 0;  // this one included
  Time created{};
  ApplicationSummary application;
};

enum class DeliveryState : std::uint8_t { kPending, kDelivered, kFailed };
std::string_view DeliveryStateName(DeliveryState state);  // "pending", "delivered", "failed"

// Where an application's notification stands.
struct DeliveryStatus {
  std::int64_t application_id = 0;
  DeliveryState state = DeliveryState::kPending;
  std::int64_t attempts = 0;
  std::string detail;  // the last attempt's outcome, e.g. "HTTP 500"
  Time updated{};
  Time next_at{};  // while pending
};

class Repository {
 public:
  virtual ~Repository() = default;

  // "sqlite" or "postgresql".
  virtual std::string_view Kind() const = 0;
  // The schema version the database is at.
  virtual int SchemaVersion() = 0;
  // Whether the database answers.
  virtual bool Ping() = 0;

  // --- Applications
  // Stores the application unless its idempotency key is there already; in
  // one transaction with its answers and its "received" audit line. With
  // `limits`, the same transaction takes them as `TakeRate` does at its
  // received time, for a new key only (a retry of a stored one counts
  // nothing): one commit, one sync of the disk, a submission.
  virtual InsertResult InsertApplication(const NewApplication& application,
                                         const std::vector<RateRule>& limits = {}) = 0;
  virtual ApplicationList ListApplications(const ListFilter& filter) = 0;
  virtual std::optional<Application> GetApplication(std::int64_t id) = 0;
  // Removes the application with its bytes, answers, votes, notes and audit;
  // the audit keeps one line "deleted" by `member` at `at`, with the id
  // alone. False when there was none.
  virtual bool DeleteApplication(std::int64_t id, const std::string& member, Time at) = 0;
  // Every application, oldest first, one at a time (so an export of
  // thousands holds one in memory).
  virtual void ForEachApplication(const std::function<void(const Application&)>& visit) = 0;

  // --- Notifications
  // Claims the oldest due delivery (its next attempt at or before `now`):
  // its attempt is counted and it is not due again before `now + lease`,
  // so that no other thread or process takes it meanwhile, and a process
  // that dies with it leaves it to be taken again once the lease ends.
  // PostgreSQL skips the rows other transactions hold (FOR UPDATE SKIP
  // LOCKED); SQLite's claim holds its write lock.
  virtual std::optional<Delivery> ClaimDelivery(Time now, std::chrono::seconds lease) = 0;
  // Records a claimed delivery's attempt: delivered, failed for good, or
  // pending again with its next attempt at `next_at`.
  virtual void FinishDelivery(std::int64_t id, DeliveryState state, const std::string& detail,
                              Time now, Time next_at = {}) = 0;
  virtual std::optional<DeliveryStatus> DeliveryOf(std::int64_t application) = 0;
  // The deliveries given up, newest first.
  virtual std::vector<DeliveryStatus> FailedDeliveries(std::int64_t limit) = 0;

  // --- Members
  // False when a member of that name exists.
  virtual bool AddMember(const std::string& name, const std::string& password_hash,
                         Time created) = 0;
  // Removes the member and ends their sessions; false when there was none.
  virtual bool RemoveMember(const std::string& name) = 0;
  virtual std::vector<Member> ListMembers() = 0;
  virtual std::optional<Member> GetMember(const std::string& name) = 0;

  // --- Sessions
  // A fresh session of `member`, begun at `now`; none when there is no such
  // member.
  virtual std::optional<NewSession> CreateSession(const std::string& member, Time now) = 0;
  // The session of `token` if it lives at `now` under `policy`; its last use
  // becomes `now`. An expired session is removed.
  virtual std::optional<Session> FindSession(const std::string& token, Time now,
                                             const SessionPolicy& policy) = 0;
  virtual void DeleteSession(const std::string& token) = 0;
  virtual void DeleteSessionsOf(const std::string& member) = 0;
  // Removes every session expired at `now`.
  virtual void PruneSessions(Time now, const SessionPolicy& policy) = 0;

  // --- Deciding (each audited). False when the application doesn't exist.
  virtual bool SetVote(std::int64_t application, const std::string& member, Vote vote, Time at) = 0;
  virtual std::vector<VoteEntry> Votes(std::int64_t application) = 0;
  virtual std::optional<std::int64_t> AddNote(std::int64_t application, const std::string& member,
                                              const std::string& text, Time at) = 0;
  virtual std::vector<Note> Notes(std::int64_t application) = 0;
  virtual bool SetStatus(std::int64_t application, Status status, const std::string& member,
                         Time at) = 0;
  // Oldest first.
  virtual std::vector<AuditEntry> Audit(std::int64_t application) = 0;

  // --- Rate limits
  // Counts each rule's events within its window before `now`; when every
  // rule has room, records one event for each and allows. Atomic across
  // processes.
  virtual RateDecision TakeRate(const std::vector<RateRule>& rules, Time now) = 0;
  // The events of `key` within `window` before `now`, recording none.
  virtual std::int64_t CountEvents(const std::string& key, std::chrono::seconds window,
                                   Time now) = 0;
  virtual void RecordEvent(const std::string& key, Time now) = 0;
  // Forgets every event before `before`.
  virtual void PruneEvents(Time before) = 0;

  // A consistent copy of the database in the file `path`, written aside and
  // renamed whole; SQLite only (PostgreSQL: StoreError naming pg_dump).
  virtual void Backup(const std::filesystem::path& path) = 0;
};

// Where the store is: the `database` setting (empty: SQLite in `data`), the
// data folder, and the password read from `database_password_file` (empty
// when there is none). A URL that carries a password itself is refused.
struct StoreSettings {
  std::string database;
  std::filesystem::path data;
  std::string password;
  int connections = 4;  // the pool's size
};

// Opens the store and brings its schema up to the program's (StoreError when
// it can't, or when the schema is newer).
std::unique_ptr<Repository> OpenRepository(const StoreSettings& settings);

// The SQLite file's name in the data folder.
inline constexpr std::string_view kSqliteFileName = "board.sqlite3";

// `database` as a log may show it: a URL's password replaced by "***".
std::string ShownDatabase(std::string_view database);

// The newest schema version this program knows.
int ProgramSchemaVersion();

}  // namespace moonform::board::store
