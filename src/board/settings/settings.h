// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moonform::board::settings {

// The board's settings: one TOML file, each key overridable by the
// environment variable MOONFORM_BOARD_<KEY> (the key in capitals; a list
// as its items joined by commas). Nothing here is a secret: the database's
// password only ever comes from the file `database_password_file` names.
struct Settings {
  std::string form;  // the form file; "" is the show's own form
  std::string listen = "127.0.0.1:8080";
  std::filesystem::path data = ".";  // the SQLite file's folder
  std::string database;              // "" (SQLite in `data`) or postgresql://...
  std::string database_password_file;
  std::string public_url;  // "" is http:// and `listen`
  std::vector<std::string> allowed_origins;
  std::vector<std::string> trusted_proxies;
  std::string page;  // the folder of the show's web page ("": none served)

  std::int64_t max_body_bytes = 64 * 1024;
  std::int64_t submissions_per_address_per_hour = 10;
  std::int64_t submissions_per_hour = 1000;
  std::int64_t failed_logins_per_account = 5;   // within 15 minutes
  std::int64_t failed_logins_per_address = 20;  // within 15 minutes
  std::int64_t threads = 4;
  std::int64_t connections = 512;
  std::int64_t connections_per_address = 16;
  std::int64_t connection_timeout_seconds = 15;
  std::int64_t session_idle_hours = 12;
  std::int64_t session_days = 7;

  // [notify]: where each new application is announced (a webhook URL; ""
  // is none), the file that holds the signing secret, the message's shape
  // ("" is the board's own summary, "discord", "slack") and the first
  // retry's delay. The URL may carry a chat's token, so it is shown by its
  // host alone.
  std::string notify_webhook;
  std::string notify_secret_file;
  std::string notify_format;
  std::int64_t notify_retry_seconds = 30;

  // `public_url` as set, or the one `listen` gives.
  std::string PublicUrl() const;
  // Whether the board is reached through https (cookies then Secure, __Host-).
  bool Https() const;
  // public_url's origin: "https://board.example.org".
  std::string PublicOrigin() const;
};

// A fault in the settings: where (a file and its line, or an environment
// variable with line 0), and what to do about it.
struct SettingsFault {
  std::string where;
  int line = 0;
  std::string what;
};
// "FILE:LINE: WHAT" (or "WHERE: WHAT").
std::string FaultLine(const SettingsFault& fault);

struct SettingsResult {
  std::optional<Settings> settings;
  std::vector<SettingsFault> faults;
};

// Reads `path` (a missing file is a fault unless `optional` is set), then
// the environment's overrides from `environment` (NAME -> VALUE), and checks
// every value.
SettingsResult ReadSettings(const std::filesystem::path& path, bool optional,
                            const std::map<std::string, std::string>& environment);

// The variables of this process's environment that start MOONFORM_BOARD_.
std::map<std::string, std::string> BoardEnvironment(char** environ);

// The largest settings file read.
inline constexpr std::size_t kMaxSettingsBytes = 256 * 1024;

}  // namespace moonform::board::settings
