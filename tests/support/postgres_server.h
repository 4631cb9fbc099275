// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A PostgreSQL server of a test's own: a fresh cluster in a temporary folder,
// listening on a Unix socket in that folder only (no TCP port), its
// databases reached by URL. As root the cluster belongs to `nobody`, since
// initdb and the server refuse to run as root.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

namespace moonform::testing {

class PostgresServer {
 public:
  // A started server, or none with the reason in `why` (PostgreSQL's
  // programs not installed, initdb or the start failed: its log's end).
  static std::unique_ptr<PostgresServer> Start(std::string* why);
  // Stops the server at once (pg_ctl -m immediate, then its postmaster by
  // its pid if need be) and removes its folder.
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // Makes the database `name` (letters, digits, underscores) and returns its
  // URL; "" when it could not.
  std::string CreateDatabase(const std::string& name);
  // The URL of database `name` over the server's socket.
  std::string Url(const std::string& name) const;
  // The server's main process.
  pid_t pid() const { return pid_; }
  const std::filesystem::path& folder() const { return folder_; }

 private:
  PostgresServer() = default;

  std::filesystem::path bin_;
  std::filesystem::path folder_;  // the socket's, holding data/ and the log
  pid_t pid_ = -1;
};

// A server of the test's own with one database made in it: `url` is that
// database's, empty (and `why` says why) when no server could start.
struct PostgresDatabase {
  std::unique_ptr<PostgresServer> server;
  std::string why;
  std::string url;
  explicit PostgresDatabase(const std::string& database) {
    server = PostgresServer::Start(&why);
    if (server) url = server->CreateDatabase(database);
  }
};

}  // namespace moonform::testing
