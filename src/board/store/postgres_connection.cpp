// SPDX-License-Identifier: GPL-2.0-or-later
// The PostgreSQL side of the store's connections (libpq).
#include <libpq-fe.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "board/store/repository.h"
#include "board/store/sql_connection.h"

namespace moonform::board::store::sql {
namespace {

constexpr Oid kByteaOid = 17;

struct ResultDeleter {
  void operator()(PGresult* result) const { PQclear(result); }
};
using ResultPtr = std::unique_ptr<PGresult, ResultDeleter>;

// libpq's messages end in a line end and may run over several lines: the
// first line is the one a log shows.
std::string FirstLine(const char* message) {
  std::string text = message ? message : "";
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  return text;
}

class PostgresConnection : public Connection {
 public:
  PostgresConnection(const std::string& database, const std::string& password) {
    // The URL's own settings win over the connect timeout given here; the
    // password comes from its file only (the URL has none, see OpenRepository).
    const char* keywords[] = {"connect_timeout", "dbname", "password", "application_name", nullptr};
    const char* values[] = {"10", database.c_str(), password.empty() ? nullptr : password.c_str(),
                            "moonform-board", nullptr};
    if (password.empty()) {
      keywords[2] = "application_name";
      values[2] = "moonform-board";
      keywords[3] = nullptr;
      values[3] = nullptr;
    }
    connection_ = PQconnectdbParams(keywords, values, 1);
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
      const std::string why =
          connection_ ? FirstLine(PQerrorMessage(connection_)) : std::string("out of memory");
      PQfinish(connection_);
      throw StoreError("can't connect to PostgreSQL: " + why);
    }
    // Notices (a table that exists already) are no business of the log.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
  }
  ~PostgresConnection() override { PQfinish(connection_); }

  Result Run(const char* sql, const std::vector<Value>& params) override {
    const std::string& name = Prepared(sql);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size());
    std::vector<int> formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& value = params[i];
      if (std::holds_alternative<std::nullptr_t>(value)) {
        values[i] = nullptr;
      } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
        texts[i] = std::to_string(*number);
        values[i] = texts[i].c_str();
      } else if (const auto* text = std::get_if<std::string>(&value)) {
        if (!IsStorableText(*text)) throw StoreError("a text to store is not UTF-8 without NUL");
        values[i] = text->c_str();
      } else {
        // Bytes go in binary, exactly, NULs and all.
        const std::string& bytes = std::get<Blob>(value).bytes;
        values[i] = bytes.data();
        lengths[i] = static_cast<int>(bytes.size());
        formats[i] = 1;
      }
    }
    ResultPtr result(PQexecPrepared(connection_, name.c_str(), static_cast<int>(params.size()),
                                    values.data(), lengths.data(), formats.data(), 0));
    Check(result.get());
    Result out;
    const int rows = PQntuples(result.get());
    const int columns = PQnfields(result.get());
    out.rows.reserve(static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      auto& row = out.rows.emplace_back();
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(result.get(), r, c)) {
          row.emplace_back();
          continue;
        }
        const char* text = PQgetvalue(result.get(), r, c);
        if (PQftype(result.get(), c) == kByteaOid) {
          std::size_t size = 0;
          unsigned char* bytes =
              PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
          if (!bytes) throw StoreError("out of memory reading from PostgreSQL");
          row.emplace_back(std::string(reinterpret_cast<const char*>(bytes), size));
          PQfreemem(bytes);
        } else {
          row.emplace_back(
              std::string(text, static_cast<std::size_t>(PQgetlength(result.get(), r, c))));
        }
      }
    }
    const char* changed = PQcmdTuples(result.get());
    out.changed = changed && *changed ? std::stoll(changed) : 0;
    return out;
  }

  // Reads what the server sent unasked (libpq's socket never blocks): a
  // server that ended the connection (restarted, or an administrator's
  // pg_terminate_backend) has sent its last message and closed it; the
  // first read takes the message, the second finds the end, and the
  // connection is then bad.
  bool Usable() override {
    for (int read = 0; read < 2 && PQstatus(connection_) == CONNECTION_OK; ++read)
      if (PQconsumeInput(connection_) != 1) return false;
    return PQstatus(connection_) == CONNECTION_OK;
  }

 private:
  const std::string& Prepared(const char* sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    std::string name = "s";
    name += std::to_string(statements_.size() + 1);
    ResultPtr result(PQprepare(connection_, name.c_str(), sql, 0, nullptr));
    Check(result.get());
    return statements_.emplace(sql, std::move(name)).first->second;
  }

  void Check(PGresult* result) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    if (!result) throw StoreError("PostgreSQL: " + FirstLine(PQerrorMessage(connection_)));
    const char* message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    throw StoreError("PostgreSQL: " + FirstLine(message ? message : PQerrorMessage(connection_)));
  }

  PGconn* connection_ = nullptr;
  std::unordered_map<const char*, std::string> statements_;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& database, const std::string& password) {
  return std::make_unique<PostgresConnection>(database, password);
}

}  // namespace moonform::board::store::sql
