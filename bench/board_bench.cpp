// SPDX-License-Identifier: GPL-2.0-or-later
// The board under load: 64 clients on loopback (16 from each of four
// addresses, each on a connection of its own, one request after the other)
// post applications for three seconds, to a board on SQLite and on
// PostgreSQL; beside it in the same run the two floors: the same HTTP server
// answering a fixed 201 with no store, and a loop that writes the same bytes
// with one fdatasync each on the same disk. Goals: at least half the lower
// floor, p99 under 50 ms, the board under 60 MB. And with 1000 slow
// connections open from one address and 200 from others, a new submission
// from yet another address answered within a second.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/http/server.h"
#include "support/files.h"
#include "support/loopback.h"
#include "support/postgres_server.h"
#include "support/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using moonform::testing::Child;
using moonform::testing::Environment;
using moonform::testing::ReadFile;

constexpr int kClients = 64;
constexpr auto kDuration = std::chrono::seconds(3);

const std::string& Application() {
  static const std::string file = ReadFile(MOONFORM_FIXTURES "/appfile/Night_Ow.APP");
  return file;
}

int Connect(const std::string& source, int port) {
  return moonform::testing::ConnectFrom(source, port);
}

// One POST on an open connection; its status (0 when the connection broke).
int Post(int fd, const std::string& key) {
  const std::string& body = Application();
  const std::string request =
      "POST /api/v1/applications HTTP/1.1\r\nHost: bench\r\n"
      "Content-Type: application/octet-stream\r\nIdempotency-Key: " +
      key + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return 0;
  }
  std::string got;
  char buffer[4096];
  std::size_t header_end = std::string::npos;
  std::size_t length = 0;
  while (header_end == std::string::npos || got.size() < header_end + 4 + length) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return 0;
    got.append(buffer, static_cast<std::size_t>(n));
    if (header_end == std::string::npos &&
        (header_end = got.find("\r\n\r\n")) != std::string::npos) {
      const std::size_t at = got.find("Content-Length: ");
      length = at == std::string::npos ? 0 : std::strtoul(got.c_str() + at + 16, nullptr, 10);
    }
  }
  return got.size() > 12 ? std::atoi(got.c_str() + 9) : 0;
}

struct Load {
  double per_second = 0;
  double p99_ms = 0;
  long refused = 0;
};

// 64 clients for kDuration; every answer must be `status`.
Load RunLoad(int port, int status, const std::string& run) {
  std::vector<std::vector<double>> latencies(kClients);
  std::atomic<long> refused{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const std::string source = "127.0.0." + std::to_string(1 + c % 4);
      int fd = Connect(source, port);
      for (long i = 0; !stop && fd >= 0; ++i) {
        const auto start = Clock::now();
        const int got =
            Post(fd, run + "-" + std::to_string(c) + "-" + std::to_string(i) + "-bench-key");
        latencies[static_cast<std::size_t>(c)].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (got != status) {
          ++refused;
          ::close(fd);
          fd = Connect(source, port);
        }
      }
      if (fd >= 0) ::close(fd);
    });
  }
  const auto begin = Clock::now();
  std::this_thread::sleep_for(kDuration);
  stop = true;
  for (std::thread& client : clients) client.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  std::vector<double> all;
  for (const auto& one : latencies) all.insert(all.end(), one.begin(), one.end());
  std::sort(all.begin(), all.end());
  Load load;
  load.refused = refused;
  load.per_second = static_cast<double>(all.size() - static_cast<std::size_t>(refused)) / seconds;
  load.p99_ms = all.empty() ? 0 : all[all.size() * 99 / 100];
  return load;
}

// The HTTP library's own floor: a fixed 201, nothing stored.
double HttpFloor() {
  moonform::board::http::Limits limits;
  limits.connections_per_address = 64;
  moonform::board::http::Server server(
      {"127.0.0.1", 0, false}, limits,
      [](const moonform::board::http::Request&) {
        return moonform::board::http::Reply(201, "application/json", "{\"id\":1}\n");
      },
      nullptr);
  const Load load = RunLoad(server.port(), 201, "floor");
  server.Stop(std::chrono::seconds(1));
  return load.per_second;
}

// The disk's floor: the same bytes written with one fdatasync each.
double SyncFloor(const std::filesystem::path& folder) {
  const std::string path = (folder / "sync-floor").string();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  long writes = 0;
  const auto begin = Clock::now();
  while (Clock::now() - begin < kDuration) {
    if (::write(fd, Application().data(), Application().size()) < 0 || ::fdatasync(fd) != 0) break;
    ++writes;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  ::close(fd);
  std::filesystem::remove(path);
  return static_cast<double>(writes) / seconds;
}

// A board process of the benchmark's own.
class BoardProcess {
 public:
  BoardProcess(const std::filesystem::path& folder, std::vector<std::string> env)
      : log_(folder / "board.log") {
    env.push_back("MOONFORM_BOARD_DATA=" + folder.string());
    env.push_back("MOONFORM_BOARD_LISTEN=127.0.0.1:0");
    env.push_back("MOONFORM_BOARD_SUBMISSIONS_PER_ADDRESS_PER_HOUR=100000");
    env.push_back("MOONFORM_BOARD_SUBMISSIONS_PER_HOUR=10000000");
    child_ = Child::Start({MOONFORM_BOARD_BINARY, "serve"}, Environment(env), "", "/dev/null",
                          log_.string());
    const std::string marker = "listening on 127.0.0.1:";
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end && port_ == 0) {
      const std::string log = ReadFile(log_);
      const std::size_t at = log.find(marker);
      if (at != std::string::npos && log.find(',', at) != std::string::npos) {
        port_ = std::atoi(log.c_str() + at + marker.size());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  ~BoardProcess() { child_.Stop(); }
  int port() const { return port_; }
  // The most memory the process has held (VmHWM), in MB.
  double PeakMb() const {
    std::ifstream status("/proc/" + std::to_string(child_.pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
  }

 private:
  std::filesystem::path log_;
  Child child_;
  int port_ = 0;
};

struct Folder {
  std::filesystem::path path;
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "moonform-board-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

void Submissions(benchmark::State& state, bool postgres) {
  Folder folder;
  std::unique_ptr<moonform::testing::PostgresServer> server;
  std::vector<std::string> env;
  if (postgres) {
    std::string why;
    server = moonform::testing::PostgresServer::Start(&why);
    const std::string url = server ? server->CreateDatabase("bench") : "";
    if (url.empty()) {
      state.SkipWithError(("no PostgreSQL server: " + why).c_str());
      return;
    }
    env.push_back("MOONFORM_BOARD_DATABASE=" + url);
  }
  for (auto _ : state) {
    const double http_floor = HttpFloor();
    const double sync_floor = SyncFloor(folder.path);
    BoardProcess board(folder.path, env);
    if (board.port() == 0) {
      state.SkipWithError("the board did not start");
      return;
    }
    const Load load = RunLoad(board.port(), 201, postgres ? "pg" : "sqlite");
    const double lower = std::min(http_floor, sync_floor);
    state.counters["per_s"] = load.per_second;
    state.counters["p99_ms"] = load.p99_ms;
    state.counters["refused"] = static_cast<double>(load.refused);
    state.counters["floor_http_per_s"] = http_floor;
    state.counters["floor_fdatasync_per_s"] = sync_floor;
    state.counters["x_lower_floor"] = load.per_second / lower;
    state.counters["goal_x_lower_floor"] = 0.5;
    state.counters["goal_p99_ms"] = 50;
    state.counters["board_mb"] = board.PeakMb();
    state.counters["goal_board_mb"] = 60;
  }
}
BENCHMARK_CAPTURE(Submissions, sqlite, false)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Submissions, postgresql, true)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// 1000 slow connections from one address and 200 from others (each sends
// half a request line and nothing more), then one submission from yet
// another address.
void SlowConnections(benchmark::State& state) {
  Folder folder;
  for (auto _ : state) {
    BoardProcess board(folder.path, {"MOONFORM_BOARD_CONNECTION_TIMEOUT_SECONDS=60"});
    if (board.port() == 0) {
      state.SkipWithError("the board did not start");
      return;
    }
    std::vector<int> slow;
    for (int i = 0; i < 1200; ++i) {
      const std::string source = i < 1000 ? "127.0.0.1" : "127.0.1." + std::to_string(1 + i % 200);
      const int fd = Connect(source, board.port());
      if (fd >= 0) {
        ::send(fd, "POST /api/v1/appl", 17, MSG_NOSIGNAL);
        slow.push_back(fd);
      }
    }
    const auto start = Clock::now();
    const int fd = Connect("127.0.2.1", board.port());
    const int status = fd >= 0 ? Post(fd, "slow-bench-new-key-0001") : 0;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (fd >= 0) ::close(fd);
    for (const int one : slow) ::close(one);
    state.counters["new_submission_ms"] = ms;
    state.counters["goal_ms"] = 1000;
    state.counters["status"] = status;
    state.counters["slow_open"] = static_cast<double>(slow.size());
  }
}
BENCHMARK(SlowConnections)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
