// SPDX-License-Identifier: GPL-2.0-or-later
// The SQLite side of the store's connections.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "board/store/repository.h"
#include "board/store/sql_connection.h"

namespace moonform::board::store::sql {
namespace {

// How long a statement waits for another process's write lock before it
// gives up: long enough for any of the board's own transactions.
constexpr int kBusyTimeoutMs = 15000;

class SqliteConnection : public Connection {
 public:
  explicit SqliteConnection(const std::string& path) {
    // The file holds applicants' answers: only its owner reads it (SQLite
    // gives the WAL and shared-memory files the same mode).
    if (!std::filesystem::exists(path)) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST)
        throw StoreError("can't create the database " + path + ": " + std::strerror(errno));
      if (fd >= 0) ::close(fd);
    }
    const int status =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (status != SQLITE_OK) {
      const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
      sqlite3_close(db_);
      throw StoreError("can't open the database " + path + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    // WAL: readers go on while one writes; FULL: a commit is on the disk
    // when it returns, WAL or not; foreign keys, which SQLite leaves off;
    // secure_delete: a deleted application's bytes are overwritten, not left
    // in free pages.
    if (Run("PRAGMA journal_mode=WAL", {}).Text(0, 0) != "wal")
      throw StoreError("the database " + path + " can't use a write-ahead log");
    Run("PRAGMA synchronous=FULL", {});
    Run("PRAGMA foreign_keys=ON", {});
    Run("PRAGMA secure_delete=ON", {});
  }
  ~SqliteConnection() override {
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }

  Result Run(const char* sql, const std::vector<Value>& params) override {
    sqlite3_stmt* statement = Prepared(sql, params.size());
    struct Reset {
      sqlite3_stmt* s;
      ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
      }
    } reset{statement};
    for (std::size_t i = 0; i < params.size(); ++i)
      Bind(statement, static_cast<int>(i) + 1, params[i]);
    Result result;
    for (;;) {
      const int status = sqlite3_step(statement);
      if (status == SQLITE_DONE) break;
      if (status != SQLITE_ROW) Fail(status);
      auto& row = result.rows.emplace_back();
      const int columns = sqlite3_column_count(statement);
      for (int c = 0; c < columns; ++c) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
          row.emplace_back();
          continue;
        }
        const void* data = sqlite3_column_blob(statement, c);
        const int size = sqlite3_column_bytes(statement, c);
        row.emplace_back(
            data ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                 : std::string());
      }
    }
    result.changed = sqlite3_changes64(db_);
    return result;
  }

  bool Usable() override { return true; }

  sqlite3* db() const { return db_; }

 private:
  sqlite3_stmt* Prepared(const char* sql, std::size_t given) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* statement = nullptr;
    const int status =
        sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (status != SQLITE_OK) Fail(status);
    // `$N` is a named parameter to SQLite, numbered by first use: each must
    // be the Nth, or the values would land in the wrong places.
    const int count = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= count; ++i) {
      const char* name = sqlite3_bind_parameter_name(statement, i);
      if (!name || std::string(name) != std::string("$").append(std::to_string(i))) {
        sqlite3_finalize(statement);
        throw StoreError("a statement's parameters are out of order");
      }
    }
    if (static_cast<std::size_t>(count) != given) {
      sqlite3_finalize(statement);
      throw StoreError("a statement was given the wrong number of values");
    }
    statements_.emplace(sql, statement);
    return statement;
  }

  void Bind(sqlite3_stmt* statement, int index, const Value& value) {
    int status = SQLITE_OK;
    if (std::holds_alternative<std::nullptr_t>(value)) {
      status = sqlite3_bind_null(statement, index);
    } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
      status = sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&value)) {
      if (!IsStorableText(*text)) throw StoreError("a text to store is not UTF-8 without NUL");
      status = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_TRANSIENT,
                                   SQLITE_UTF8);
    } else {
      const std::string& bytes = std::get<Blob>(value).bytes;
      status = sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    }
    if (status != SQLITE_OK) Fail(status);
  }

  [[noreturn]] void Fail(int status) {
    if ((status & 0xFF) == SQLITE_BUSY)
      throw StoreError("the database stays locked by another writer");
    throw StoreError(std::string("database: ") + sqlite3_errmsg(db_));
  }

  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path) {
  return std::make_unique<SqliteConnection>(path);
}

void BackupSqlite(Connection& source, const std::string& target) {
  auto* from = dynamic_cast<SqliteConnection*>(&source);
  if (!from) throw StoreError("only a SQLite store is backed up by the board");
  // Written beside the target under a name of its own, then renamed over it
  // whole: a reader of `target` sees the old copy or the new one.
  const std::filesystem::path final_path(target);
  const std::filesystem::path aside =
      final_path.parent_path() /
      std::string(".").append(final_path.filename().string()).append(".partial");
  std::filesystem::remove(aside);
  // The copy holds what the store holds: its owner's alone.
  const int created = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (created < 0)
    throw StoreError("can't write the backup " + aside.string() + ": " + std::strerror(errno));
  ::close(created);
  sqlite3* to = nullptr;
  if (sqlite3_open_v2(aside.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string why = to ? sqlite3_errmsg(to) : "out of memory";
    sqlite3_close(to);
    throw StoreError("can't write the backup " + aside.string() + ": " + why);
  }
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from->db(), "main");
  int status = SQLITE_ERROR;
  if (backup) {
    // All pages in one step: the copy is of one moment of the database.
    while ((status = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || status == SQLITE_LOCKED)
      sqlite3_sleep(50);
    sqlite3_backup_finish(backup);
  }
  const std::string why = sqlite3_errmsg(to);
  // The copy needs no log of its own: one file.
  if (status == SQLITE_DONE)
    sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(to);
  if (status != SQLITE_DONE) {
    std::filesystem::remove(aside);
    throw StoreError("the backup failed: " + why);
  }
  const int fd = ::open(aside.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  if (fd >= 0) ::close(fd);
  std::error_code error;
  if (synced) std::filesystem::rename(aside, final_path, error);
  if (!synced || error) {
    std::filesystem::remove(aside);
    throw StoreError("can't put the backup at " + target);
  }
  const std::string folder =
      final_path.parent_path().empty() ? "." : final_path.parent_path().string();
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace moonform::board::store::sql
