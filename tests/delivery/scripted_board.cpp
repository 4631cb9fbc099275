// SPDX-License-Identifier: GPL-2.0-or-later
#include "scripted_board.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace moonform::testing {
namespace {

// Serves scripted HTTP answers from one background thread, which takes a connection, reads one
// request, records it, replies and closes before it accepts the next. Test threads read the record
// through Requests and WaitForRequests, under the mutex the serving thread holds while adding to
// it. A pipe ends the thread: the destructor writes one byte that is never read, so it stays
// readable and wakes whichever poll the thread reaches next.
int BoundSocket(const std::string& host, int* port) {
  // Close-on-exec keeps programs started by a test from inheriting the socket and holding the port
  // open.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one.
  address.sin_port = 0;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
      ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("bind " + host);
  }
  socklen_t size = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  *port = ntohs(address.sin_port);
  return fd;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 0x7F can be, hence the
  // unsigned cast.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int UnusedPort() {
  int port = 0;
  const int fd = BoundSocket("127.0.0.1", &port);
  ::close(fd);
  return port;
}

ScriptedBoard::ScriptedBoard(std::vector<ScriptedReply> replies, const std::string& host)
    : replies_(std::move(replies)), host_(host) {
  listen_fd_ = BoundSocket(host, &port_);
  if (::listen(listen_fd_, 16) != 0 || ::pipe2(stop_pipe_, O_CLOEXEC) != 0)
    throw std::runtime_error("listen");
  // Started last, since Serve uses the descriptors and the replies at once. A client that connects
  // before the first accept waits in the listen queue.
  thread_ = std::thread([this] { Serve(); });
}

ScriptedBoard::~ScriptedBoard() {
  const char byte = 0;
  // Without this byte the join below could wait forever, so a failed write aborts. The descriptors
  // are closed only after the join, as the thread polls them until then.
  if (::write(stop_pipe_[1], &byte, 1) != 1) std::abort();
  thread_.join();
  ::close(listen_fd_);
  ::close(stop_pipe_[0]);
  ::close(stop_pipe_[1]);
}

std::vector<ReceivedRequest> ScriptedBoard::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool ScriptedBoard::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate covers requests that came before the call as well as spurious wake-ups; a
  // timeout gives false.
  return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

void ScriptedBoard::Serve() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    // Checked before accept, so a stop wins over a connection that is ready at the same moment.
    if (fds[1].revents != 0) return;
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The connection is closed here whichever way Answer returns, so its early returns need no
    // clean-up.
    Answer(fd);
    ::close(fd);
  }
}

// Reads one request (its head, then Content-Length bytes), keeps it and
// answers it as scripted. One request a connection.
void ScriptedBoard::Answer(int fd) {
  std::string data;
  std::size_t head_end = std::string::npos;
  std::size_t length = 0;
  char buffer[8192];
  for (;;) {
    // The 4 is the blank line's "\r\n\r\n": a head ending at 100 with Content-Length 20 needs 124
    // bytes. Without that header the length stays 0 and the request ends with its head.
    if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    // A client silent for 30 seconds is dropped, and its unfinished request is not recorded.
    if (::poll(fds, 2, 30000) <= 0 || fds[1].revents != 0) return;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    data.append(buffer, static_cast<std::size_t>(n));
    // Searches all the data again after each read, because the blank line may be split between two
    // reads.
    if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
      const std::string head = Lower(data.substr(0, head_end));
      const std::size_t at = head.find("\r\ncontent-length:");
      // 17 is the length of "\r\ncontent-length:"; strtoul skips the blank after it and stops at
      // the line end.
      if (at != std::string::npos) length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
  }
  ReceivedRequest request;
  std::size_t line_start = 0;
  for (bool first = true; line_start < head_end; first = false) {
    std::size_t line_end = data.find("\r\n", line_start);
    if (line_end > head_end) line_end = head_end;
    const std::string line = data.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    if (first) {
      request.request_line = line;
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    // For a value of blanks only, the search gives npos and erase empties the string.
    value.erase(0, value.find_first_not_of(' '));
    request.headers[Lower(line.substr(0, colon))] = value;
  }
  request.body = data.substr(head_end + 4, length);
  ScriptedReply reply;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The size before the push is this request's index: with two replies, requests 0, 1 and 2 get
    // replies 0, 1 and 1. The script must hold at least one reply.
    reply = replies_[std::min(requests_.size(), replies_.size() - 1)];
    requests_.push_back(std::move(request));
  }
  // Signalled before any answer goes out, so a test can act while the client is still waiting for
  // its reply.
  arrived_.notify_all();
  if (reply.hang) {
    // No answer until the client gives up (or the listener stops).
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      // Further bytes from the client are read and dropped; a closed connection reads as 0 and
      // ends the wait.
      if (fds[1].revents != 0 || ::read(fd, buffer, sizeof buffer) <= 0) return;
    }
  }
  std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
  for (const std::string& header : reply.headers) out += header + "\r\n";
  out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
  out += reply.body;
  std::size_t sent = 0;
  while (sent < out.size()) {
    // write may take only part of the answer, so the loop goes on from what was sent.
    const ssize_t n = ::write(fd, out.data() + sent, out.size() - sent);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace moonform::testing
