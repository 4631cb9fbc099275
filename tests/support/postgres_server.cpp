// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/postgres_server.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "support/process.h"

namespace moonform::testing {
namespace {

// The newest installed server's programs (Debian puts each major version in
// /usr/lib/postgresql/N/bin).
std::optional<std::filesystem::path> ServerPrograms() {
  std::optional<std::filesystem::path> best;
  int best_version = -1;
  std::error_code error;
  // With the error-code overload a missing folder gives an empty range instead of an exception, so
  // the loop is skipped and the result stays empty.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string name = entry.path().filename().string();
    const int version = std::atoi(name.c_str());
    // Versions compare as numbers, so 16 beats 9, which text order would get wrong. A version
    // folder without initdb (client programs only, say) is passed over.
    if (version > best_version && std::filesystem::exists(entry.path() / "bin" / "initdb")) {
      best_version = version;
      best = entry.path() / "bin";
    }
  }
  return best;
}

// The last 600 bytes of a log, for a failure message: of 1000 bytes, those from offset 400 on. A
// log that can't be opened gives "".
std::string Tail(const std::filesystem::path& log) {
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Whether every folder on the way to `path` lets any user through: the
// server, running as nobody, must reach its own folder in it.
bool EnterableByAll(const std::filesystem::path& path) {
  std::error_code error;
  // Climbs from the folder itself to the root: for /tmp/a it checks /tmp/a, /tmp and /. One folder
  // without the others' execute bit is enough to refuse.
  for (std::filesystem::path p = std::filesystem::absolute(path, error); !error;
       p = p.parent_path()) {
    const auto perms = std::filesystem::status(p, error).permissions();
    if (error || (perms & std::filesystem::perms::others_exec) == std::filesystem::perms::none)
      return false;
    if (p == p.root_path()) return true;
  }
  return false;
}

bool Alive(pid_t pid) {
  // Signal 0 delivers nothing and only asks whether the process exists; EPERM means it does but
  // belongs to another user. The test for pid > 0 matters because kill takes 0 and negative
  // numbers as process groups, and `pid_` is -1 until a server runs.
  return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

}  // namespace

// Works in steps: find the programs, make the folder, hand it to nobody when root, run initdb,
// start the server, read its pid. Each step that fails fills `why` and returns null.
std::unique_ptr<PostgresServer> PostgresServer::Start(std::string* why) {
  const auto bin = ServerPrograms();
  if (!bin) {
    *why = "no PostgreSQL server under /usr/lib/postgresql (Debian's postgresql package)";
    return nullptr;
  }
  // Owned from here on, so every early return runs the destructor, which cleans up as much as has
  // been made. The constructor is private, hence `new` and not make_unique.
  std::unique_ptr<PostgresServer> server(new PostgresServer());
  server->bin_ = *bin;
  // A temporary folder only its owner may enter is passed over for /tmp when
  // the server is to run as nobody.
  std::filesystem::path parent = std::filesystem::temp_directory_path();
  // Only root needs this check: any other user runs the server as itself and owns the folder made
  // below.
  if (::geteuid() == 0 && !EnterableByAll(parent)) parent = "/tmp";
  std::string pattern = (parent / "moonform-pg-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` then holds the real path. The folder is open
  // to its owner alone.
  if (!::mkdtemp(pattern.data())) {
    *why = "can't make a folder for PostgreSQL";
    return nullptr;
  }
  // Set only once the folder exists, so the destructor never removes a path that wasn't made here.
  server->folder_ = pattern;
  const std::filesystem::path log = server->folder_ / "server.log";

  // As root, everything the server touches belongs to nobody, and its
  // programs run as nobody.
  std::vector<std::string> as_user;
  if (::geteuid() == 0) {
    const passwd* nobody = ::getpwnam("nobody");
    // mkdtemp made the folder for root alone; without the chown nobody could not enter it.
    if (!nobody || ::chown(server->folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      *why = "can't give the PostgreSQL folder to nobody";
      return nullptr;
    }
    // A prefix for each command line. It stays empty for an ordinary user, whose commands then run
    // as they are.
    as_user = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
               "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
  }
  // Runs one server program and returns its exit code, or -1 when it is still going after 120 s
  // and had to be stopped. Callers test for anything but 0, which covers both.
  const auto run = [&](std::vector<std::string> argv) {
    argv.insert(argv.begin(), as_user.begin(), as_user.end());
    Child child = Child::Start(argv, Environment({"LC_ALL=C"}), server->folder_.string(),
                               log.string() + ".cmd", log.string() + ".cmd");
    const std::optional<int> code = child.Wait(std::chrono::seconds(120));
    if (!code) child.Stop();
    return code.value_or(-1);
  };
  const std::string data = (server->folder_ / "data").string();
  // "board" becomes the cluster's superuser, the name `Url` and `CreateDatabase` connect with;
  // "trust" asks for no password. Flushing to disk is skipped since the cluster is thrown away
  // with the object.
  if (run({(server->bin_ / "initdb").string(), "-D", data, "-U", "board", "-A", "trust", "-E",
           "UTF8", "--locale=C", "--no-sync"}) != 0) {
    *why = "initdb failed: " + Tail(log.string() + ".cmd");
    return nullptr;  // the destructor of `server` removes the folder
  }
  const std::string options = "-c listen_addresses='' -k " + server->folder_.string();
  // -w holds pg_ctl back until the server accepts connections, so the pid file read below has been
  // written by then.
  if (run({(server->bin_ / "pg_ctl").string(), "-D", data, "-o", options, "-l", log.string(), "-w",
           "-t", "120", "start"}) != 0) {
    *why = "the server did not start: " + Tail(log);
    return nullptr;
  }
  // The postmaster's pid is the first line of its pid file.
  std::ifstream pid_file(server->folder_ / "data" / "postmaster.pid");
  // If the file can't be read, `pid_` ends as -1 or 0, and `Alive` refuses both.
  pid_file >> server->pid_;
  if (!Alive(server->pid_)) {
    *why = "the server has no process: " + Tail(log);
    return nullptr;
  }
  return server;
}

// Goes from the gentlest way to the hardest: pg_ctl, SIGQUIT, up to 30 s of waiting, SIGKILL. The
// folder goes last, since pg_ctl needs the data folder to find the server.
PostgresServer::~PostgresServer() {
  if (Alive(pid_)) {
    std::vector<std::string> argv;
    // pg_ctl refuses to run as root, so it gets the same prefix as in `Start`.
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (nobody)
        argv = {"setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
    }
    // An immediate stop skips the closing checkpoint, which would only save data about to be
    // deleted.
    argv.insert(argv.end(), {(bin_ / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m",
                             "immediate", "-w", "stop"});
    Child child = Child::Start(argv, Environment({}), folder_.string());
    if (!child.Wait(std::chrono::seconds(60))) child.Stop();
    // Whatever pg_ctl did, the postmaster is gone before its folder is.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // SIGQUIT asks a postmaster for the same immediate shutdown as pg_ctl's mode.
    if (Alive(pid_)) ::kill(pid_, SIGQUIT);
    while (Alive(pid_) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Alive(pid_)) ::kill(pid_, SIGKILL);
  }
  std::error_code error;
  // `folder_` is empty when `Start` failed before making it. The error-code overload keeps a
  // failed removal from throwing out of a destructor.
  if (!folder_.empty()) std::filesystem::remove_all(folder_, error);
}

std::string PostgresServer::Url(const std::string& name) const {
  return "postgresql:///" + name + "?host=" + folder_.string() + "&user=board";
}

std::string PostgresServer::CreateDatabase(const std::string& name) {
  // These characters need no escaping in the URL, and a name can't start with "-" and be read as
  // an option. The cast is needed because isalnum is undefined for negative values.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return "";
  const std::filesystem::path out = folder_ / "createdb.out";
  // No setpriv prefix here: createdb is an ordinary client that root may run, and the trust
  // setting admits it as board.
  Child child =
      Child::Start({(bin_ / "createdb").string(), "-h", folder_.string(), "-U", "board", name},
                   Environment({}), "", out.string(), out.string());
  const std::optional<int> code = child.Wait(std::chrono::seconds(60));
  if (!code) child.Stop();
  // An empty `code` (timed out) does not equal 0, so it gives "" like a failed command, for
  // instance when the database already exists.
  return code == 0 ? Url(name) : "";
}

}  // namespace moonform::testing
