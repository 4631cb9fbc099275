// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The store's own view of a database connection, which SQLite and PostgreSQL
// each give: a statement of the program's, its values bound, its rows.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace moonform::board::store::sql {

// Bytes stored as they are (a BLOB, a bytea), not as text.
struct Blob {
  std::string bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Blob>;

// A statement's rows, every value as its bytes (numbers in decimal, a
// BLOB's or bytea's bytes as stored), none for NULL; and how many rows it
// changed.
struct Result {
  std::vector<std::vector<std::optional<std::string>>> rows;
  std::int64_t changed = 0;

  bool empty() const { return rows.empty(); }
  std::int64_t Int(std::size_t row, std::size_t column) const;
  std::string Text(std::size_t row, std::size_t column) const;  // "" for NULL
};

// Which statements a database speaks where the two differ.
enum class Dialect : std::uint8_t { kSqlite, kPostgres };

class Connection {
 public:
  virtual ~Connection() = default;
  // Runs `sql`, one of the program's constant statements, with `params`
  // bound to its `$1`, `$2`, ... (numbered in order of first use). Each is
  // prepared once per connection and kept. Throws StoreError.
  virtual Result Run(const char* sql, const std::vector<Value>& params = {}) = 0;
  // False once the connection is lost; the pool then drops it (asked when
  // a connection is given back and before an idle one is taken again).
  virtual bool Usable() = 0;
};

// Connections shared by threads: each operation takes one for itself and
// gives it back. At most `size` exist; a thread waits for one when all are
// taken.
class Pool {
 public:
  using Factory = std::function<std::unique_ptr<Connection>()>;
  Pool(Factory factory, int size);

  class Lease {
   public:
    Lease(Pool& pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ~Lease() { pool_.Return(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection* operator->() const { return connection_.get(); }
    Connection& operator*() const { return *connection_; }

   private:
    Pool& pool_;
    std::unique_ptr<Connection> connection_;
  };

  Lease Take();

 private:
  void Return(std::unique_ptr<Connection> connection);

  Factory factory_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  int size_;
  int open_ = 0;  // idle and taken
};

// A transaction on one connection: begun at once (a writing one on SQLite
// as BEGIN IMMEDIATE, so that it holds the write lock from its start and
// never fails half-way under another writer), rolled back unless committed.
class Transaction {
 public:
  // `queue`, when given, is held from before the transaction begins to
  // after it ends.
  Transaction(Connection& connection, Dialect dialect, bool write, std::mutex* queue = nullptr);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void Commit();

 private:
  std::unique_lock<std::mutex> queued_;  // released after the members below
  Connection& connection_;
  bool open_ = true;
};

// Whether `text` is UTF-8 without a NUL: what a TEXT column of either
// database holds alike (PostgreSQL refuses the rest; libpq would cut a value
// at its first NUL).
bool IsStorableText(std::string_view text);

std::unique_ptr<Connection> OpenSqlite(const std::string& path);
// `database` a postgresql:// URL without a password; `password` the one read
// from its own file, or empty.
std::unique_ptr<Connection> OpenPostgres(const std::string& database, const std::string& password);

// SQLite's online backup of the database at `source` into `target`.
void BackupSqlite(Connection& source, const std::string& target);

}  // namespace moonform::board::store::sql
