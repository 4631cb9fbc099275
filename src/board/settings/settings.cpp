// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/settings/settings.h"

#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include "board/http/server.h"
#include "formfile/safe_toml.h"
#include "quoting/shown.h"

namespace moonform::board::settings {

namespace {

// Merges the board's settings from their defaults, a TOML file and environment variables, in that
// order, then checks the merged result. Tables of keys tie each name to its field and serve both
// the file and the environment. Faults are collected with the place each value came from, so one
// run can report many; an unreadable, oversized or unparsable file ends the run early. The
// settings are handed over only when no fault was recorded. Checks that span several fields must
// come after the environment's overrides, since they judge the final values.
constexpr std::string_view kEnvPrefix = "MOONFORM_BOARD_";

// Ties a key's name to its field through a member pointer, so that one loop can range-check and
// store every integer setting. Both bounds are allowed values.
struct IntegerKey {
  std::string_view name;
  std::int64_t Settings::*field;
  std::int64_t low;
  std::int64_t high;
};
// A row added here is accepted from the file and from the environment alike. The ranges are
// applied to values that are given; a default is not tested against them.
constexpr IntegerKey kIntegerKeys[] = {
    {"max_body_bytes", &Settings::max_body_bytes, 2048, 1024 * 1024},
    {"submissions_per_address_per_hour", &Settings::submissions_per_address_per_hour, 1, 100000},
    {"submissions_per_hour", &Settings::submissions_per_hour, 1, 10000000},
    {"failed_logins_per_account", &Settings::failed_logins_per_account, 1, 1000},
    {"failed_logins_per_address", &Settings::failed_logins_per_address, 1, 100000},
    {"threads", &Settings::threads, 1, 64},
    {"connections", &Settings::connections, 4, 10000},
    {"connections_per_address", &Settings::connections_per_address, 1, 10000},
    {"connection_timeout_seconds", &Settings::connection_timeout_seconds, 1, 600},
    {"session_idle_hours", &Settings::session_idle_hours, 1, 24 * 90},
    {"session_days", &Settings::session_days, 1, 365},
    {"notify_retry_seconds", &Settings::notify_retry_seconds, 1, 3600},
};

// The setter stores the text as it is. What the text may hold is checked near the end of
// ReadSettings, after the environment has had its say.
struct StringKey {
  std::string_view name;
  std::function<void(Settings&, std::string)> set;
};
const StringKey kStringKeys[] = {
    {"form", [](Settings& s, std::string v) { s.form = std::move(v); }},
    {"listen", [](Settings& s, std::string v) { s.listen = std::move(v); }},
    {"data", [](Settings& s, std::string v) { s.data = std::move(v); }},
    {"database", [](Settings& s, std::string v) { s.database = std::move(v); }},
    {"database_password_file",
     [](Settings& s, std::string v) { s.database_password_file = std::move(v); }},
    {"public_url", [](Settings& s, std::string v) { s.public_url = std::move(v); }},
    {"page", [](Settings& s, std::string v) { s.page = std::move(v); }},
    {"notify_webhook", [](Settings& s, std::string v) { s.notify_webhook = std::move(v); }},
    {"notify_secret_file", [](Settings& s, std::string v) { s.notify_secret_file = std::move(v); }},
    {"notify_format", [](Settings& s, std::string v) { s.notify_format = std::move(v); }},
};

// The keys of the [notify] table, each the key "notify_<name>" above (and
// MOONFORM_BOARD_NOTIFY_<NAME> in the environment).
constexpr std::string_view kNotifyTable = "notify";
// Joins the two spellings: `webhook` under [notify] is looked up as "notify_webhook", and a fault
// about an unknown key cuts the prefix off again.
constexpr std::string_view kNotifyPrefix = "notify_";

struct ListKey {
  std::string_view name;
  std::vector<std::string> Settings::*field;
};
constexpr ListKey kListKeys[] = {
    {"allowed_origins", &Settings::allowed_origins},
    {"trusted_proxies", &Settings::trusted_proxies},
};

std::string Upper(std::string_view key) {
  std::string out(key);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A text from the settings in a message: escaped and bounded.
std::string Quoted(std::string_view text) {
  // Appended, not "..." + text: GCC 12 at -O3 warns falsely of an overlap
  // (-Wrestrict) in the operator's insert.
  std::string quoted(1, '"');
  quoted.append(quoting::Shown(text, quoting::kMaxQuotedChars)).push_back('"');
  return quoted;
}

// Tabs and line breaks count as control characters here and are refused. Bytes from 0x80 up pass,
// so UTF-8 text is allowed, and so is an empty text.
bool Printable(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return true;
}

std::optional<std::int64_t> ParseInteger(std::string_view text) {
  // Eighteen digits stay below the 64-bit limit of about 9.2e18, so the sum below cannot overflow.
  // Signs and spaces are refused; leading zeros are not.
  if (text.empty() || text.size() > 18) return {};
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  return value;
}

std::vector<std::string> SplitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  // The "<=" lets an empty text or one ending in a comma take a last, empty turn. Empty items are
  // dropped: "a, ,b" gives "a" and "b", and an empty text gives an empty list.
  while (at <= text.size()) {
    const std::size_t comma = text.find(',', at);
    std::string_view item =
        text.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  return items;
}

// Where a value came from, for its fault.
struct Origin {
  std::string where;
  // 0 means that no line is known, and FaultLine then leaves the number out.
  int line = 0;
};

class Checker {
 public:
  // Keeps a reference to the caller's list, which must outlive the checker.
  explicit Checker(std::vector<SettingsFault>& faults) : faults_(faults) {}

  void Fault(const Origin& origin, std::string what) {
    faults_.push_back({origin.where, origin.line, std::move(what)});
  }

  // A URL's origin, "scheme://host[:port]", or none.
  static std::optional<std::string> OriginOf(std::string_view url) {
    // The scheme must be in lower case already, while the host is lowered on the way out. A path
    // is cut off at the first slash, but a query straight after the host gives none, because '?'
    // is not among the allowed characters.
    std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return {};
    const std::string_view scheme = url.substr(0, scheme_end);
    if (scheme != "http" && scheme != "https") return {};
    const std::string_view rest = url.substr(scheme_end + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view host = rest.substr(0, slash);
    if (host.empty() || host.find('@') != std::string_view::npos) return {};
    for (const char c : host) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
            c == '[' || c == ']')) {
        return {};
      }
    }
    std::string origin(scheme);
    origin += "://";
    for (const char c : host)
      origin.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return origin;
  }

 private:
  std::vector<SettingsFault>& faults_;
};

// Whether an origin ("http://127.0.0.1:9000") is this machine's loopback.
bool LoopbackOrigin(std::string_view origin) {
  // Expects a result of OriginOf, so "://" is there to be found. The IPv6 form must be tested
  // before the cut at the first colon, which would leave just "[" of it; for "localhost:9000" the
  // cut removes the port.
  std::string_view host = origin.substr(origin.find("://") + 3);
  if (host.rfind("[::1]", 0) == 0) return true;
  host = host.substr(0, host.find(':'));
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

std::string Describe(const IntegerKey& key) {
  return "a whole number from " + std::to_string(key.low) + " to " + std::to_string(key.high);
}

}  // namespace

std::string Settings::PublicUrl() const {
  // Without a public address the listen address stands in as plain http, so Https() is then false.
  if (!public_url.empty()) return public_url;
  return "http://" + listen;
}

bool Settings::Https() const {
  return PublicUrl().rfind("https://", 0) == 0;
}

std::string Settings::PublicOrigin() const {
  // An address that OriginOf refuses is returned whole, so the caller gets a text in either case.
  return Checker::OriginOf(PublicUrl()).value_or(PublicUrl());
}

std::string FaultLine(const SettingsFault& fault) {
  std::string line = fault.where;
  if (fault.line > 0) line.append(":").append(std::to_string(fault.line));
  return line.append(": ").append(fault.what);
}

std::map<std::string, std::string> BoardEnvironment(char** environ) {
  std::map<std::string, std::string> found;
  // Walks the usual null-terminated array; a null `environ` gives an empty map.
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    if (text.rfind(kEnvPrefix, 0) != 0) continue;
    // The first '=' splits name from value, so a value may hold more of them. If a name comes
    // twice, emplace keeps the first.
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    found.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return found;
}

SettingsResult ReadSettings(const std::filesystem::path& path, bool optional,
                            const std::map<std::string, std::string>& environment) {
  SettingsResult result;
  Settings settings;
  Checker check(result.faults);
  const std::string file = quoting::Shown(path.string(), 200);

  // The file, when there is one.
  std::string text;
  bool have_file = false;
  {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is passed over when `optional` is set, and the defaults and the
    // environment alone then make the settings.
    if (in) {
      have_file = true;
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (text.size() > kMaxSettingsBytes) {
        check.Fault({file, 0}, "the file is larger than " + std::to_string(kMaxSettingsBytes) +
                                   " bytes; it is not a settings file");
        return result;
      }
    } else if (!optional) {
      check.Fault({file, 0},
                  "cannot read the settings file; give an existing one with --config FILE");
      return result;
    }
  }
  // Each key's value and where it came from, the environment's last.
  std::map<std::string, Origin> origin_of;
  if (have_file) {
    formfile::FormProblem problem;
    const std::optional<toml::table> parsed = formfile::ParseTomlSafely(text, &problem);
    if (!parsed) {
      check.Fault({file, problem.line}, problem.what + "; the file must be TOML");
      return result;
    }
    const toml::table& root = *parsed;
    // One key's value: `name` is the table's key, "notify_" and its key in
    // [notify].
    const auto take = [&](const std::string& name, const toml::node& node, bool in_table) {
      const Origin at{file, static_cast<int>(node.source().begin.line)};
      // Recorded before the value is judged, so that the checks at the end can point to this line
      // too.
      origin_of[name] = at;
      bool known = false;
      // At the top level the long spelling is refused, which leaves one way to write each notify
      // setting in the file.
      if (!in_table && name.rfind(kNotifyPrefix, 0) == 0) {
        check.Fault(at, "unknown setting " + Quoted(name) + "; write it in the [notify] table");
        return;
      }
      for (const IntegerKey& integer : kIntegerKeys) {
        if (integer.name != name) continue;
        known = true;
        const auto value = node.value<std::int64_t>();
        // toml++ can convert other types, such as 8.0, to an integer; is_integer refuses those, so
        // the file must hold a true integer.
        if (!node.is_integer() || !value || *value < integer.low || *value > integer.high) {
          check.Fault(at, "`" + name + "` must be " + Describe(integer));
        } else {
          settings.*integer.field = *value;
        }
      }
      for (const StringKey& string : kStringKeys) {
        if (string.name != name) continue;
        known = true;
        if (!node.is_string()) {
          check.Fault(at, "`" + name + "` must be a text in quotes");
        } else {
          string.set(settings, std::string(*node.value<std::string_view>()));
        }
      }
      for (const ListKey& list : kListKeys) {
        if (list.name != name) continue;
        known = true;
        const toml::array* items = node.as_array();
        std::vector<std::string> values;
        // One item that is not a text spoils the whole list and the field keeps its earlier value.
        // An empty list is good.
        bool good = items != nullptr;
        if (items) {
          for (const toml::node& item : *items) {
            if (!item.is_string()) {
              good = false;
              break;
            }
            values.emplace_back(*item.value<std::string_view>());
          }
        }
        if (!good) {
          check.Fault(at, "`" + name + "` must be a list of texts, e.g. [\"https://a.example\"]");
        } else {
          settings.*list.field = std::move(values);
        }
      }
      if (!known) {
        check.Fault(at, "unknown setting " +
                            Quoted(in_table ? name.substr(kNotifyPrefix.size()) : name) +
                            (in_table ? " in [notify]" : "") +
                            "; see the manual page moonform-board(8) for the settings");
      }
    };
    for (const auto& [key, node] : root) {
      const std::string name(key.str());
      if (name == kNotifyTable) {
        const toml::table* table = node.as_table();
        // Reported here and skipped, so that `notify = "..."` does not also come out as an unknown
        // setting.
        if (!table) {
          check.Fault({file, static_cast<int>(node.source().begin.line)},
                      "`notify` must be a table: [notify] with webhook and secret_file below it");
          continue;
        }
        for (const auto& [inner, value] : *table)
          take(std::string(kNotifyPrefix) + std::string(inner.str()), value, true);
        continue;
      }
      take(name, node, false);
    }
  }

  // The environment's overrides.
  for (const auto& [variable, value] : environment) {
    // Tested again because the map is the caller's and may hold variables that BoardEnvironment
    // would have left out.
    if (variable.rfind(kEnvPrefix, 0) != 0) continue;
    const Origin at{"environment variable " + quoting::Shown(variable, 80), 0};
    bool known = false;
    for (const IntegerKey& integer : kIntegerKeys) {
      if (variable != std::string(kEnvPrefix) + Upper(integer.name)) continue;
      known = true;
      origin_of[std::string(integer.name)] = at;
      const auto number = ParseInteger(value);
      if (!number || *number < integer.low || *number > integer.high) {
        check.Fault(at, "must be " + Describe(integer));
      } else {
        // An override replaces the file's value but takes back no fault already recorded: `threads
        // = "4"` in the file still fails the run, whatever the variable says.
        settings.*integer.field = *number;
      }
    }
    for (const StringKey& string : kStringKeys) {
      if (variable != std::string(kEnvPrefix) + Upper(string.name)) continue;
      known = true;
      origin_of[std::string(string.name)] = at;
      string.set(settings, value);
    }
    for (const ListKey& list : kListKeys) {
      if (variable != std::string(kEnvPrefix) + Upper(list.name)) continue;
      known = true;
      origin_of[std::string(list.name)] = at;
      // The variable replaces the file's list and adds nothing to it, so an empty value clears the
      // list.
      settings.*list.field = SplitList(value);
    }
    if (!known) check.Fault(at, "is no setting of the board; unset it or correct its name");
  }

  // Each value checked, wherever it came from.
  const auto where = [&](std::string_view key) {
    // A key that neither source gave has its default, and its fault names the file without a line.
    const auto it = origin_of.find(std::string(key));
    return it == origin_of.end() ? Origin{file, 0} : it->second;
  };
  // Pointers into `settings`, so these checks see the merged values: a bad text in the file that
  // the environment replaced raises no fault here.
  const std::vector<std::pair<std::string_view, const std::string*>> texts = {
      {"form", &settings.form},
      {"listen", &settings.listen},
      {"database", &settings.database},
      {"database_password_file", &settings.database_password_file},
      {"public_url", &settings.public_url},
      {"page", &settings.page},
      {"notify_webhook", &settings.notify_webhook},
      {"notify_secret_file", &settings.notify_secret_file},
      {"notify_format", &settings.notify_format}};
  for (const auto& [name, value] : texts) {
    if (!Printable(*value) || value->size() > 4096) {
      check.Fault(where(name), "`" + std::string(name) +
                                   "` holds a control character or is too long; write it plainly");
    }
  }
  std::string why;
  if (!http::ParseListenAddress(settings.listen, &why)) {
    check.Fault(where("listen"), "`listen` " + Quoted(settings.listen) + ": " + why);
  }
  // A path after the host is accepted, since OriginOf cuts it off before it judges the rest.
  if (!settings.public_url.empty() && !Checker::OriginOf(settings.public_url)) {
    check.Fault(where("public_url"),
                "`public_url` must be the board's address as members open it, "
                "e.g. \"https://board.example.org\"");
  }
  if (!settings.database.empty() && settings.database.rfind("postgresql://", 0) != 0 &&
      settings.database.rfind("postgres://", 0) != 0) {
    check.Fault(where("database"),
                "`database` must be empty (SQLite in `data`) or a postgresql:// address");
  }
  for (const std::string& origin : settings.allowed_origins) {
    if (origin == "null") continue;
    const auto clean = Checker::OriginOf(origin);
    // The entry must equal its own origin exactly, so a trailing slash, a path or a capital in the
    // host is refused here instead of being corrected.
    if (!clean || *clean != origin) {
      check.Fault(where("allowed_origins"),
                  "`allowed_origins`: " + Quoted(origin) +
                      " is no origin; write scheme://host[:port] in lower case with no path, "
                      "or \"null\" for pages opened from files");
    }
  }
  for (const std::string& proxy : settings.trusted_proxies) {
    const std::string candidate =
        proxy.find(':') != std::string::npos ? "[" + proxy + "]:0" : proxy + ":0";
    if (!http::ParseListenAddress(candidate, &why)) {
      check.Fault(where("trusted_proxies"),
                  "`trusted_proxies`: " + Quoted(proxy) +
                      " is no numeric address; name each proxy by its address, e.g. \"127.0.0.1\"");
    }
  }
  if (settings.data.empty()) {
    check.Fault(where("data"),
                "`data` must name the board's folder, e.g. \"/var/lib/moonform-board\"");
  }
  if (!settings.notify_webhook.empty()) {
    const auto origin = Checker::OriginOf(settings.notify_webhook);
    const bool https = settings.notify_webhook.rfind("https://", 0) == 0;
    // `origin` is tested first because the loopback test reads it; an address with no valid origin
    // is a fault even with https.
    if (!origin || (!https && !LoopbackOrigin(*origin))) {
      check.Fault(where("notify_webhook"),
                  "[notify] `webhook` must be an https:// address (http:// only to this "
                  "machine's loopback), e.g. \"https://chat.example.org/hooks/...\"");
    }
    if (settings.notify_secret_file.empty()) {
      check.Fault(where("notify_webhook"),
                  "[notify] needs `secret_file`: the file that holds the secret the messages "
                  "are signed with");
    }
  }
  if (settings.notify_webhook.empty() &&
      (!settings.notify_secret_file.empty() || !settings.notify_format.empty())) {
    // One fault covers both leftovers. It points to the format when that is set, else to the
    // secret file, which must then be the one given.
    check.Fault(where(settings.notify_format.empty() ? "notify_secret_file" : "notify_format"),
                "[notify] has no `webhook`: give the address the notifications go to");
  }
  if (!settings.notify_format.empty() && settings.notify_format != "discord" &&
      settings.notify_format != "slack") {
    check.Fault(where("notify_format"),
                "[notify] `format` is \"discord\" or \"slack\", or left out for the board's "
                "own JSON summary");
  }
  // Each number can be within its own range and the pair still clash, such as 4 connections with
  // 10 per address. Both may come from different places; the fault names the per-address one.
  if (settings.connections_per_address > settings.connections) {
    check.Fault(where("connections_per_address"),
                "`connections_per_address` must not exceed `connections`");
  }
  // With any fault the merged values are dropped, so a caller cannot start on settings that are
  // half right.
  if (result.faults.empty()) result.settings = std::move(settings);
  return result;
}

}  // namespace moonform::board::settings
