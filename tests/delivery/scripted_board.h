// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// A loopback HTTP listener that answers as a test scripts it: a board that
// refuses, fails, is slow or redirects on purpose, and keeps every request it
// was sent.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace moonform::testing {

// One answer: its status, its headers (beside Content-Length) and body; or
// none at all, the connection held open until the listener stops.
struct ScriptedReply {
  int status = 201;
  std::vector<std::string> headers;
  std::string body;
  bool hang = false;
};

struct ReceivedRequest {
  std::string request_line;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

class ScriptedBoard {
 public:
  // Listens on `host` (a loopback address) on a port of its own; answers the
  // n-th request with `replies[n]`, and every one after the last with the
  // last.
  ScriptedBoard(std::vector<ScriptedReply> replies, const std::string& host = "127.0.0.1");
  ~ScriptedBoard();
  ScriptedBoard(const ScriptedBoard&) = delete;
  ScriptedBoard& operator=(const ScriptedBoard&) = delete;

  int port() const { return port_; }
  std::string Url() const {
    return "http://" + host_ + ":" + std::to_string(port_) + "/api/v1/applications";
  }
  std::vector<ReceivedRequest> Requests() const;
  // Waits until `count` requests came (within `timeout`).
  bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

 private:
  void Serve();
  void Answer(int fd);

  std::vector<ScriptedReply> replies_;
  std::string host_;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

// A loopback port nothing listens on (one that was bound and let go).
int UnusedPort();

}  // namespace moonform::testing
