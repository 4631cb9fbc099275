// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "board/http/message.h"

struct MHD_Daemon;

namespace moonform::board::http {

// The server's limits. Each is set, none left to libmicrohttpd's defaults
// (which have no connection timeout and no limit per address).
struct Limits {
  int threads = 4;                                // the pool answering requests
  unsigned connections = 512;                     // open at once, in all
  unsigned connections_per_address = 16;          // open at once from one address
  unsigned timeout_seconds = 15;                  // a connection idle this long is closed
  std::size_t memory_per_connection = 32 * 1024;  // headers and buffers
  std::size_t max_body = 64 * 1024;               // a longer body is 413
};

// Where to listen: "127.0.0.1:8080", "[::1]:8080", "0.0.0.0:80"; the
// address must be numeric (no name is looked up). Port 0 takes a free one.
struct ListenAddress {
  std::string host;
  std::uint16_t port = 0;
  bool ipv6 = false;
};
// None, with the reason in `why`, when `text` is not one.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* why);

class ServerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Handler = std::function<Response(const Request&)>;
// One line per request: "METHOD PATH STATUS MSms", the path as a message
// shows a text from outside, never its query, headers or body.
using LogLine = std::function<void(std::string_view line)>;

// HTTP/1.1 on libmicrohttpd: one listening thread per pool thread (epoll
// where the system has it), `handler` called on those threads for every
// whole request, its body at most `max_body` bytes.
class Server {
 public:
  Server(const ListenAddress& address, const Limits& limits, Handler handler, LogLine log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // The port it listens on (the free one it took for port 0).
  std::uint16_t port() const { return port_; }

  // Stops accepting connections, lets the requests in flight finish (for
  // up to `grace`) and then closes everything.
  void Stop(std::chrono::milliseconds grace);

  // For libmicrohttpd's callbacks.
  struct State;

 private:
  std::unique_ptr<State> state_;
  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;
};

}  // namespace moonform::board::http
