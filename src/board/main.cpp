// SPDX-License-Identifier: GPL-2.0-or-later
// moonform-board: the group's board. Hosts the show's page, receives the
// application files it sends and lets the group's members decide on them.
//
//   moonform-board serve [--config FILE]
//   moonform-board member add NAME | member remove NAME | member list
//   moonform-board export DIR
//   moonform-board backup FILE
//   moonform-board check-config [--config FILE]
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "board/accounts/secrets.h"
#include "board/application/application_file.h"
#include "board/http/server.h"
#include "board/notify/notify.h"
#include "board/settings/settings.h"
#include "board/site/site.h"
#include "board/store/repository.h"
#include "form/form.h"
#include "formfile/form_file.h"
#include "posix/atomic_file.h"
#include "quoting/shown.h"

// Reads the command line, loads the settings, form, page and notification secret into one `Loaded`
// value, and hands that to the chosen command, whose result becomes the exit code. `Serve` joins
// the store, the HTTP server, the site and the notifier, then keeps the main thread in a loop that
// waits for an ending signal and prunes the store between waits. The member, export and backup
// commands open the same store with one connection, do their work and return. The order inside
// `Serve` matters: signals are blocked before threads start, the site is published once the port
// is known, and the server stops before the notifier goes.
extern char** environ;

namespace moonform::board {
namespace {

// The exit codes of sysexits.h.
constexpr int kExitUsage = 64;
// For input that is well formed as a command but refused: a member name, a password, a name
// already taken or one not found.
constexpr int kExitData = 65;
constexpr int kExitUnavailable = 69;
constexpr int kExitSoftware = 70;
constexpr int kExitCantCreate = 73;
// Returned when `Load` gives none; the faults are on standard error by then.
constexpr int kExitConfig = 78;

constexpr const char* kDefaultConfig = "/etc/moonform-board/board.toml";
// 64 MiB. A page file of exactly this size is still taken; a larger one is passed over without a
// message.
constexpr std::size_t kMaxPageFileBytes = 64u << 20;
// 128 MiB for the page files together, since they are all held in memory.
constexpr std::size_t kMaxPageBytes = 128u << 20;
constexpr auto kStopGrace = std::chrono::seconds(10);
// Both the time between prunings and the longest single wait for a signal in `Serve`.
constexpr auto kPruneEvery = std::chrono::minutes(5);

constexpr const char* kUsage =
    "usage: moonform-board COMMAND [--config FILE]\n"
    "\n"
    "  serve                 run the board (HTTP), until SIGTERM or SIGINT\n"
    "  member add NAME       add a member; the password is typed twice at a\n"
    "                        terminal, or read as one line from standard input\n"
    "  member remove NAME    remove a member and end their sessions\n"
    "  member list           list the members\n"
    "  export DIR            every application's file and an index.csv into DIR\n"
    "  backup FILE           a consistent copy of the SQLite store while it serves\n"
    "  check-config          read the settings and the form, say what would be served\n"
    "\n"
    "  --config FILE         the settings (default /etc/moonform-board/board.toml;\n"
    "                        each key can be set by MOONFORM_BOARD_<KEY> too)\n"
    "  --help, --version\n";

// One writer of the log at a time; lines never carry a secret.
class Log {
 public:
  // Called from the server's log callback, the notifier's and the main thread. The lock covers the
  // whole chain of insertions, so two lines cannot mix.
  void Line(std::string_view text) {
    const std::lock_guard lock(mutex_);
    std::cerr << "moonform-board: " << text << "\n" << std::flush;
  }

 private:
  std::mutex mutex_;
};

// Whole seconds of the wall clock. `Serve` also passes this function itself to the site and the
// notifier, so both read time the same way.
store::Time Now() {
  return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

// The settings are held twice, here and in `setup.settings`. `Serve` rewrites `listen` only in its
// own copy of `setup`, so this value keeps what was configured.
struct Loaded {
  settings::Settings settings;
  site::SiteSetup setup;
  std::optional<notify::Setup> notify;  // with a [notify] webhook
};

constexpr std::size_t kMaxSecretBytes = 4096;

// Returns the code it was given, so a caller can print and leave in one statement: `return
// Fail(...)`.
int Fail(int code, std::string_view text) {
  std::cerr << "moonform-board: " << text << "\n";
  return code;
}

// The settings, the form and the page: everything read before a store is
// opened. Faults are printed; none then.
std::optional<Loaded> Load(const std::optional<std::string>& config, bool with_page) {
  const std::string path = config.value_or(kDefaultConfig);
  // The second argument is true only when no --config was given, which lets the reader tell the
  // default path from one the user named.
  const settings::SettingsResult read =
      settings::ReadSettings(path, !config, settings::BoardEnvironment(environ));
  // Every fault is printed before giving up, so a settings file can be mended in one go.
  if (!read.settings) {
    for (const settings::SettingsFault& fault : read.faults) {
      std::cerr << "moonform-board: " << settings::FaultLine(fault) << "\n";
    }
    return {};
  }
  Loaded loaded;
  loaded.settings = *read.settings;
  site::SiteSetup& setup = loaded.setup;
  setup.settings = loaded.settings;
  // Without a form file there are no bytes on disk to identify, so the generated TOML serves both
  // as the text and as the input of the identity.
  if (loaded.settings.form.empty()) {
    setup.form = BuiltinForm();
    setup.form_toml = formfile::FormToToml(setup.form, "logo.png");
    setup.identity = IdentifyForm(setup.form, setup.form_toml);
  } else {
    formfile::FormResult form = formfile::LoadFormFile(loaded.settings.form);
    if (!form.form) {
      std::cerr << formfile::ProblemLines(loaded.settings.form, form.problems);
      std::cerr << "moonform-board: the form named by `form` has faults; mend it (moonform "
                   "--check-form FILE says the same) or leave `form` out for the show's own\n";
      return {};
    }
    setup.form = *form.form;
    // The identity is taken from the file's own bytes, while `form_toml` is written anew from the
    // parsed form. The two texts can differ, so one must not be swapped for the other.
    std::ifstream in(loaded.settings.form, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    setup.form_toml = formfile::FormToToml(setup.form, "logo.png");
    setup.identity = IdentifyForm(setup.form, bytes);
  }
  // This runs for every command that loads the settings, so an unreadable secret also ends `member
  // list` with the configuration exit code.
  if (!loaded.settings.notify_webhook.empty()) {
    const settings::Settings& s = loaded.settings;
    std::ifstream in(s.notify_secret_file, std::ios::binary);
    std::string text;
    if (in) {
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Reading through stream buffer iterators leaves the stream's state flags alone, so `in` still
    // tells here whether the file opened. A text of 4096 bytes is passed on; one of 4097 is
    // treated like an unreadable file.
    const std::optional<std::string> secret =
        in && text.size() <= kMaxSecretBytes ? notify::SecretFromFile(text) : std::nullopt;
    if (!secret) {
      std::cerr << "moonform-board: [notify] `secret_file` "
                << quoting::Shown(s.notify_secret_file, 200)
                << ": cannot read a secret there; write one line into it, e.g. whsec_ and the "
                   "base64 of 32 random bytes (openssl rand -base64 32)\n";
      return {};
    }
    notify::Setup setup_notify;
    setup_notify.webhook = s.notify_webhook;
    setup_notify.secret = *secret;
    // Anything but "discord" or "slack", the empty setting included, becomes the standard format.
    setup_notify.format = s.notify_format == "discord" ? notify::Format::kDiscord
                          : s.notify_format == "slack" ? notify::Format::kSlack
                                                       : notify::Format::kStandard;
    setup_notify.retry = std::chrono::seconds(s.notify_retry_seconds);
    loaded.notify = std::move(setup_notify);
  }
  // Only serve and check-config ask for the page, so a missing page folder does not stop the other
  // commands.
  if (with_page && !loaded.settings.page.empty()) {
    std::error_code error;
    std::size_t total = 0;
    // Only the folder's top level is read. If it cannot be opened, the loop makes no pass and
    // `error` stays set for the check after it.
    for (const auto& entry : std::filesystem::directory_iterator(loaded.settings.page, error)) {
      const std::string name = entry.path().filename().string();
      // The names become keys of `page_files`. "index.html" and "app-1.js" pass; ".env" and "my
      // page.html" are skipped.
      const bool safe = !name.empty() && name.front() != '.' &&
                        name.find_first_not_of(
                            "abcdefghijklmnopqrstuvwxyz"
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-") == std::string::npos;
      // `is_regular_file` follows links, so a link to a regular file would pass it; the separate
      // `is_symlink` test is what keeps links out.
      if (!safe || !entry.is_regular_file(error) || entry.is_symlink(error)) continue;
      const auto size = entry.file_size(error);
      // A file that does not fit is skipped and the loop goes on: with 100 MiB read, one of 40 MiB
      // is left out, and a later one of 20 MiB is still taken. The limit per file is tested before
      // the sum, so `total + size` cannot wrap.
      if (error || size > kMaxPageFileBytes || total + size > kMaxPageBytes) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Counts the bytes really read, which may differ from `size` if the file changed in between.
      total += bytes.size();
      setup.page_files.emplace(name, std::move(bytes));
    }
    // The page is refused as a whole without an index.html, also when that file was skipped by the
    // tests above.
    if (error || !setup.page_files.count("index.html")) {
      std::cerr << "moonform-board: `page` " << quoting::Shown(loaded.settings.page, 200)
                << ": no index.html there; name the folder of the built page (make web puts "
                   "it in build/web/site) or leave `page` out\n";
      return {};
    }
  }
  return loaded;
}

// Opens the store named by the settings. A password file that cannot be opened throws
// `StoreError`, which `Main` turns into the unavailable exit code.
std::unique_ptr<store::Repository> Open(const settings::Settings& settings, int connections) {
  store::StoreSettings where;
  where.database = settings.database;
  where.data = settings.data;
  where.connections = connections;
  if (!settings.database_password_file.empty()) {
    std::ifstream in(settings.database_password_file, std::ios::binary);
    if (!in) {
      throw store::StoreError("cannot read `database_password_file` " +
                              quoting::Shown(settings.database_password_file, 200));
    }
    // Only the first line counts, without its line ending. The carriage return is dropped so that
    // a file with CRLF endings gives the same password as one with LF.
    std::getline(in, where.password);
    if (!where.password.empty() && where.password.back() == '\r') where.password.pop_back();
  }
  return store::OpenRepository(where);
}

// The password of a new member: typed twice at a terminal, without echo, or
// one line from standard input.
std::optional<std::string> ReadPassword(const std::string& name, std::string* why) {
  // With a pipe or a file there is nobody to ask twice and no echo to turn off, so one line is
  // enough. An empty line is returned as an empty password; no length is checked in this function.
  if (!isatty(STDIN_FILENO)) {
    std::string line;
    if (!std::getline(std::cin, line)) {
      *why = "no password on standard input (give it as one line)";
      return {};
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // Kept so that the terminal can be put back exactly as it was, whatever flags it had.
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) {
    *why = "cannot turn the terminal's echo off";
    return {};
  }
  termios quiet = saved;
  quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
  // With echo off, the Enter key would not show either; ECHONL still echoes the newline, so the
  // second prompt starts on a line of its own.
  quiet.c_lflag |= ECHONL;
  std::string first;
  std::string second;
  std::cerr << "Password for " << name << " (at least " << accounts::kMinPasswordLength
            << " characters): " << std::flush;
  // TCSAFLUSH throws away input typed but not yet read, so keys pressed before the echo went off
  // do not become part of the password.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  const bool got_first = static_cast<bool>(std::getline(std::cin, first));
  std::cerr << "The same again: " << std::flush;
  // After a failed first read the second is not tried, and `got_second` alone then tells whether
  // both lines came.
  const bool got_second = got_first && static_cast<bool>(std::getline(std::cin, second));
  // Comes before the checks below, so each of their returns leaves the echo restored.
  tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  if (!got_second) {
    *why = "no password typed";
    return {};
  }
  if (first != second) {
    *why = "the two passwords differ; nothing was changed";
    return {};
  }
  return first;
}

// Runs until an ending signal and then returns 0. Errors while opening the store or starting the
// server are not caught here but reach `Main`.
int Serve(const Loaded& loaded) {
  const settings::Settings& settings = loaded.settings;
  Log log;
  // The signals that end the board wait for the main thread alone; every
  // thread started from here on inherits the mask.
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigaddset(&ending, SIGHUP);
  // The mask is also what `sigtimedwait` below relies on: an unblocked SIGTERM would take its
  // default action and end the process at once, without the orderly stop.
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
  // A write to a connection or pipe closed at the other end then fails with EPIPE instead of
  // ending the board.
  signal(SIGPIPE, SIG_IGN);

  std::string why;
  const auto address = http::ParseListenAddress(settings.listen, &why);
  const int threads = static_cast<int>(settings.threads);
  // A connection for each server thread, the pruning and the notifications.
  std::unique_ptr<store::Repository> repository = Open(settings, threads + 2);
  accounts::PasswordHasher hasher(2);
  http::Limits limits;
  limits.threads = threads;
  limits.connections = static_cast<unsigned>(settings.connections);
  limits.connections_per_address = static_cast<unsigned>(settings.connections_per_address);
  limits.timeout_seconds = static_cast<unsigned>(settings.connection_timeout_seconds);
  limits.max_body = static_cast<std::size_t>(settings.max_body_bytes);
  // The site is made once the port is known (a board on port 0, without a
  // public_url, is reached at the port it took); until then it is 503.
  std::unique_ptr<site::Site> site;
  // Set once, after the site is fully built. The atomic store and load make sure that a server
  // thread which sees the pointer also sees the finished object.
  std::atomic<site::Site*> ready{nullptr};
  // Declared after `log`, `site` and `ready`, which its callbacks use, and so destroyed before
  // them. Moving it above them would let a server thread reach objects already gone.
  http::Server server(
      *address, limits,
      [&ready](const http::Request& request) {
        site::Site* live = ready.load();
        if (!live) return http::Reply(503, "text/plain; charset=utf-8", "starting\n");
        return live->Handle(request);
      },
      [&log](std::string_view line) { log.Line(line); });
  // A copy, since `loaded` is const. Its `listen` gets the real port, with brackets put back for
  // IPv6: host "::1" and port 8080 give "[::1]:8080".
  site::SiteSetup setup = loaded.setup;
  const std::string host = address->ipv6 ? "[" + address->host + "]" : address->host;
  setup.settings.listen = host + ":" + std::to_string(server.port());
  // The notifications start once the public address is known (their links).
  std::unique_ptr<notify::Notifier> notifier;
  if (loaded.notify) {
    notify::Setup notify_setup = *loaded.notify;
    // Must follow the rewriting of `listen` and come before `setup` is moved into the site below.
    notify_setup.board_url = setup.settings.PublicUrl();
    notifier =
        std::make_unique<notify::Notifier>(std::move(notify_setup), *repository, Now,
                                           [&log](std::string_view line) { log.Line(line); });
  }
  // The site gets a plain pointer, null when no webhook is set; the notifier stays owned by this
  // function.
  site = std::make_unique<site::Site>(std::move(setup), *repository, hasher, Now, notifier.get());
  ready.store(site.get());

  // An empty `database` means the SQLite file in the data folder, so its path is shown instead.
  log.Line("store: " + std::string(repository->Kind()) + " " +
           (settings.database.empty()
                ? quoting::Shown((settings.data / store::kSqliteFileName).string(), 200)
                : quoting::Shown(store::ShownDatabase(settings.database), 200)));
  log.Line("form: " + quoting::Shown(loaded.setup.identity.title, 80) + " (" +
           loaded.setup.identity.digest.substr(0, 12) + ")");
  if (repository->ListMembers().empty()) {
    log.Line("this board has no member yet; add one with: moonform-board member add NAME");
  }
  if (loaded.notify) {
    log.Line("notify: " + quoting::Shown(notify::ShownWebhook(loaded.notify->webhook), 200) +
             (settings.notify_format.empty() ? "" : " (" + settings.notify_format + ")"));
  }
  log.Line("listening on " + host + ":" + std::to_string(server.port()) + ", public address " +
           quoting::Shown(site->settings().PublicUrl(), 200));

  // Starting at the present moment makes the first pass of the loop prune at once. The steady
  // clock keeps the schedule unmoved when the system time is changed.
  auto next_prune = std::chrono::steady_clock::now();
  const store::SessionPolicy policy{std::chrono::hours(settings.session_idle_hours),
                                    std::chrono::hours(24 * settings.session_days)};
  for (;;) {
    if (std::chrono::steady_clock::now() >= next_prune) {
      // A store error here is logged and the board keeps serving. If the sessions fail, the events
      // are not tried in this round either; both come again after the next interval.
      try {
        repository->PruneSessions(Now(), policy);
        repository->PruneEvents(Now() - std::chrono::hours(24));
      } catch (const store::StoreError& error) {
        log.Line(std::string("store: ") + quoting::Shown(error.what(), 300));
      }
      next_prune = std::chrono::steady_clock::now() + kPruneEvery;
    }
    // 300 seconds. On a timeout `sigtimedwait` returns -1, which matches no signal, and the loop
    // goes round to prune. If it was interrupted early, the deadline has not passed and it merely
    // waits again.
    const timespec wait{static_cast<time_t>(std::chrono::seconds(kPruneEvery).count()), 0};
    const int got = sigtimedwait(&ending, nullptr, &wait);
    if (got == SIGTERM || got == SIGINT || got == SIGHUP) {
      log.Line(std::string("stopping (") + sigabbrev_np(got) +
               "): no new connection; finishing the requests in flight");
      break;
    }
  }
  // The server goes first because requests may still use the notifier through the site; the
  // notifier is released only after this returns.
  server.Stop(kStopGrace);
  notifier.reset();  // after its current attempt
  log.Line("stopped");
  return 0;
}

// `args` is what followed "member" on the command line. `Main` has made sure it is not empty, so
// `args.at(0)` does not throw.
int MemberCommand(const Loaded& loaded, const std::vector<std::string>& args) {
  auto repository = Open(loaded.settings, 1);
  const std::string& action = args.at(0);
  if (action == "list" && args.size() == 1) {
    for (const store::Member& member : repository->ListMembers()) {
      std::cout << member.name << "\n";
    }
    return 0;
  }
  // Actions other than a bare "list" need exactly one name. "member list ann" passes this test and
  // is refused by the last return.
  if (args.size() != 2) return Fail(kExitUsage, "usage: moonform-board member add|remove NAME");
  const std::string& name = args[1];
  if (!site::ValidMemberName(name)) {
    return Fail(kExitData,
                "a member's name is 1 to 32 letters, digits, '.', '_' or '-' (not first: . -)");
  }
  if (action == "add") {
    std::string why;
    const auto password = ReadPassword(name, &why);
    if (!password) return Fail(kExitData, why);
    accounts::PasswordHasher hasher(1);
    // The store receives only this hash, not the password. None is reported as a wrong length.
    const auto hash = hasher.Hash(*password);
    if (!hash) {
      return Fail(kExitData, "a password has " + std::to_string(accounts::kMinPasswordLength) +
                                 " to " + std::to_string(accounts::kMaxPasswordLength) +
                                 " characters; nothing was changed");
    }
    // A false result means the name is taken; the existing member is then reported, not replaced.
    if (!repository->AddMember(name, *hash, Now())) {
      return Fail(kExitData, "there is a member " + name + " already");
    }
    std::cerr << "moonform-board: added the member " << name << "\n";
    return 0;
  }
  if (action == "remove") {
    if (!repository->RemoveMember(name)) return Fail(kExitData, "there is no member " + name);
    std::cerr << "moonform-board: removed the member " << name << " and ended their sessions\n";
    return 0;
  }
  return Fail(kExitUsage, "usage: moonform-board member add|remove NAME, member list");
}

// A CSV field: quoted, with its quotes doubled; one a spreadsheet would take
// for a formula starts with a quote mark.
std::string CsvField(std::string_view text) {
  std::string out = "\"";
  // The text =1+2 becomes "'=1+2" in the file. `strchr` also finds the terminating zero of its
  // list, so a field that begins with a zero byte gets the mark too.
  if (!text.empty() && std::strchr("=+-@\t\r", text.front()) != nullptr) out += "'";
  // A line break inside a field turns into a space, two for CR LF, so that every record stays on
  // one line of the index.
  for (const char c : text) {
    if (c == '"')
      out += "\"\"";
    else if (c == '\r' || c == '\n')
      out += ' ';
    else
      out.push_back(c);
  }
  return out + "\"";
}

std::string Iso(store::Time at) {
  // Flooring to days leaves the time since midnight as the rest: 90061 seconds after the epoch are
  // day 1 and 3661 seconds, printed as 01:01:01. Truncation would give a negative rest for times
  // before the epoch.
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(at - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  return text;
}

// Writes the application files first and index.csv last. After a failure the files already written
// stay in the folder, but this run writes no index.
int Export(const Loaded& loaded, const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // The error code is tested, not the function's result, because that is false for a folder that
  // already exists, which is fine here.
  if (error) return Fail(kExitCantCreate, "cannot make the folder " + quoting::Shown(dir, 200));
  auto repository = Open(loaded.settings, 1);
  std::string index = "id,handle,role,status,received,file\r\n";
  int count = 0;
  std::string failure;
  repository->ForEachApplication([&](const store::Application& application) {
    // The callback returns nothing and so cannot end the walk; after the first failure the
    // remaining applications are passed over and the first reason is kept.
    if (!failure.empty()) return;
    const store::ApplicationSummary& summary = application.summary;
    // The id makes each name unique; the handle's first characters, made
    // safe, make it readable.
    std::string name = std::to_string(summary.id) + "-";
    // Takes at most eight bytes, not letters: id 12 with the handle "night-owl-7" gives
    // "12-night_ow.APP". The cast is needed because `isalnum` is undefined for negative char
    // values.
    for (const char c : summary.handle.substr(0, 8)) {
      name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
    }
    name += ".APP";
    const auto* data = reinterpret_cast<const std::uint8_t*>(application.bytes.data());
    if (!posix::WriteFileWhole((std::filesystem::path(dir) / name).string(),
                               {data, application.bytes.size()}, &failure)) {
      return;
    }
    // The row is added only once its file is written. Handle and role are free text and go through
    // `CsvField`; the file name is built above from characters that need no quoting.
    index += std::to_string(summary.id) + "," + CsvField(summary.handle) + "," +
             CsvField(summary.role) + "," + std::string(store::StatusName(summary.status)) + "," +
             Iso(summary.received) + "," + name + "\r\n";
    ++count;
  });
  if (!failure.empty()) return Fail(kExitCantCreate, failure);
  const auto* data = reinterpret_cast<const std::uint8_t*>(index.data());
  if (!posix::WriteFileWhole((std::filesystem::path(dir) / "index.csv").string(),
                             {data, index.size()}, &failure)) {
    return Fail(kExitCantCreate, failure);
  }
  std::cerr << "moonform-board: exported " << count << " applications and index.csv into "
            << quoting::Shown(dir, 200) << "\n";
  return 0;
}

// Opens neither the store nor a socket. Faults in the settings, form, secret or page have already
// ended the run in `Load`, so this only prints and returns 0; a port 0 is therefore shown as
// configured.
int CheckConfig(const Loaded& loaded) {
  const settings::Settings& s = loaded.settings;
  std::cout << "listen: " << s.listen << "\n"
            << "public address: " << quoting::Shown(s.PublicUrl(), 200) << "\n"
            << "store: "
            << (s.database.empty()
                    ? "SQLite " + quoting::Shown((s.data / store::kSqliteFileName).string(), 200)
                    : quoting::Shown(store::ShownDatabase(s.database), 200))
            << "\n"
            << "form: " << quoting::Shown(loaded.setup.identity.title, 80)
            << (s.form.empty() ? " (the show's own)" : " from " + quoting::Shown(s.form, 200))
            << ", digest " << loaded.setup.identity.digest << "\n"
            << "page: "
            << (s.page.empty() ? std::string("none (a short welcome at /)")
                               : quoting::Shown(s.page, 200) + " (" +
                                     std::to_string(loaded.setup.page_files.size()) + " files)")
            << "\n"
            << "submissions: at most " << s.submissions_per_address_per_hour
            << " an hour from one address, " << s.submissions_per_hour << " an hour in all, "
            << s.max_body_bytes << " bytes each\n"
            << "connections: " << s.connections << " in all, " << s.connections_per_address
            << " from one address, closed after " << s.connection_timeout_seconds << " s idle; "
            << s.threads << " threads\n";
  std::cout << "allowed origins:";
  for (const std::string& origin : s.allowed_origins)
    std::cout << " " << quoting::Shown(origin, 200);
  std::cout << (s.allowed_origins.empty() ? " none\n" : "\n");
  std::cout << "notify: "
            << (loaded.notify ? quoting::Shown(notify::ShownWebhook(loaded.notify->webhook), 200) +
                                    (s.notify_format.empty() ? "" : " (" + s.notify_format + ")") +
                                    ", signed with the secret in " +
                                    quoting::Shown(s.notify_secret_file, 200) + ", retried from " +
                                    std::to_string(s.notify_retry_seconds) + " s for 3 days"
                              : std::string("none"))
            << "\n";
  std::cout << "trusted proxies:";
  for (const std::string& proxy : s.trusted_proxies) std::cout << " " << proxy;
  std::cout << (s.trusted_proxies.empty() ? " none\n" : "\n");
  return 0;
}

// Options may stand before or after the command, since everything else is collected in order into
// `args`. When --config is given twice, the last one wins.
int Main(int argc, char** argv) {
  std::vector<std::string> args;
  std::optional<std::string> config;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "moonform-board " << MOONFORM_BOARD_VERSION << "\n";
      return 0;
    }
    if (arg == "--config") {
      if (i + 1 >= argc) return Fail(kExitUsage, "--config needs a FILE");
      config = argv[++i];
    } else if (arg.rfind("--config=", 0) == 0) {
      // 9 is the length of "--config=". With nothing after it the path is empty but still set, so
      // the default file is not used instead.
      config = arg.substr(9);
    } else if (arg.rfind("--", 0) == 0) {
      std::cerr << kUsage;
      return Fail(kExitUsage, "unknown option " + quoting::Shown(arg, 80));
    } else {
      args.push_back(arg);
    }
  }
  if (args.empty()) {
    std::cerr << kUsage;
    return kExitUsage;
  }
  const std::string command = args.front();
  args.erase(args.begin());
  // The number of arguments is settled here, before anything is loaded; the later `args.front()`
  // calls depend on it.
  const bool known =
      (command == "serve" && args.empty()) || (command == "check-config" && args.empty()) ||
      (command == "member" && !args.empty()) || (command == "export" && args.size() == 1) ||
      (command == "backup" && args.size() == 1);
  if (!known) {
    std::cerr << kUsage;
    return Fail(kExitUsage, "unknown command or wrong arguments: " + quoting::Shown(command, 80));
  }
  const std::optional<Loaded> loaded =
      Load(config, command == "serve" || command == "check-config");
  if (!loaded) return kExitConfig;
  // The two specific errors must be caught before `std::exception`, their base; the other way
  // round, both would end with the software exit code.
  try {
    if (command == "check-config") return CheckConfig(*loaded);
    if (command == "serve") return Serve(*loaded);
    if (command == "member") return MemberCommand(*loaded, args);
    if (command == "export") return Export(*loaded, args.front());
    // Only backup is left at this point, as `known` admits no other command.
    auto repository = Open(loaded->settings, 1);
    repository->Backup(args.front());
    std::cerr << "moonform-board: backed up the store into " << quoting::Shown(args.front(), 200)
              << "\n";
    return 0;
  } catch (const store::StoreError& error) {
    return Fail(kExitUnavailable, std::string("store: ") + quoting::Shown(error.what(), 300));
  } catch (const http::ServerError& error) {
    return Fail(kExitUnavailable, error.what());
  } catch (const std::exception& error) {
    return Fail(kExitSoftware, std::string("unexpected: ") + quoting::Shown(error.what(), 300));
  }
}

}  // namespace
}  // namespace moonform::board

int main(int argc, char** argv) {
  // Built before `Main` starts any thread and destroyed after it has returned, so it outlives the
  // notifier that `Serve` creates.
  const moonform::board::notify::Library http_client;
  return moonform::board::Main(argc, argv);
}
