// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/http/server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "quoting/shown.h"

namespace moonform::board::http {

// Runs a handler behind a libmicrohttpd daemon with a pool of threads. OnRequest is called several
// times per request: first with the headers, then for each piece of the body, and last with no
// data, when the handler runs and its response is queued; OnCompleted then frees what was
// collected. The callbacks share this state. Its limits, handler and log are set before the daemon
// starts and only read afterwards, so the handler and log must bear concurrent calls; the count of
// requests is guarded by the mutex, and Stop waits on it.
struct Server::State {
  Limits limits;
  Handler handler;
  LogLine log;
  std::mutex mutex;
  std::condition_variable idle;
  int in_flight = 0;  // requests begun and not yet completed
};

namespace {

using Clock = std::chrono::steady_clock;

// What one request collects between libmicrohttpd's calls.
struct Exchange {
  Request request;
  Clock::time_point start = Clock::now();
  // Set once a response is decided, so that later calls for the request neither collect its body
  // nor run the handler.
  bool answered = false;
};

// A path as the log shows it: bounded, every control byte escaped.
constexpr std::size_t kLoggedPathChars = 200;

std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "";
  char host[NI_MAXHOST] = {};
  const sockaddr* address = info->client_addr;
  const socklen_t length =
      address->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  // NI_NUMERICHOST keeps this from asking a name server, which could stall the thread. A failure
  // leaves the peer empty and the request goes on.
  if (getnameinfo(address, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return "";
  return host;
}

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* request = static_cast<Request*>(cls);
  std::string name(key ? key : "");
  // Request::Header compares exactly, so names are lowered here. The cast matters because tolower
  // is undefined for negative values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  request->headers.emplace_back(std::move(name), value ? value : "");
  return MHD_YES;
}

// Rebuilds the query from the parsed arguments. A null value means the key had no '=', so "a=1&b"
// keeps its bare "b". An escaped "%26" is still escaped here and can't be taken for a separator.
MHD_Result CollectArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* query = static_cast<std::string*>(cls);
  if (!query->empty()) query->push_back('&');
  query->append(key ? key : "");
  if (value) {
    query->push_back('=');
    query->append(value);
  }
  return MHD_YES;
}

// Leaves every text as it was sent: the board decodes what it reads itself.
size_t KeepEscapes(void*, MHD_Connection*, char* text) {
  // The result is the text's length after unescaping; nothing was shortened.
  return std::strlen(text);
}

MHD_Result Send(MHD_Connection* connection, const Response& response) {
  // The body is copied because `response` is gone before libmicrohttpd has sent it.
  MHD_Response* reply = MHD_create_response_from_buffer(
      response.body.size(), const_cast<char*>(response.body.data()), MHD_RESPMEM_MUST_COPY);
  if (!reply) return MHD_NO;
  for (const auto& [name, value] : response.headers) {
    MHD_add_response_header(reply, name.c_str(), value.c_str());
  }
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(response.status), reply);
  // Gives up only this function's reference; a queued response is kept alive by the connection.
  MHD_destroy_response(reply);
  return queued;
}

void Log(Server::State& state, const Exchange& exchange, int status) {
  if (!state.log) return;
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - exchange.start);
  // The query is left out, so what it carries doesn't reach this log line.
  state.log(exchange.request.method + " " +
            quoting::Shown(exchange.request.path, kLoggedPathChars) + " " + std::to_string(status) +
            " " + std::to_string(ms.count()) + "ms");
}

MHD_Result Answer(Server::State& state, MHD_Connection* connection, Exchange& exchange,
                  Response response) {
  exchange.answered = true;
  Log(state, exchange, response.status);
  return Send(connection, response);
}

Response Plain(int status, std::string text) {
  return Reply(status, "text/plain; charset=utf-8", std::move(text) + "\n");
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char* upload_data, size_t* upload_size, void** context) {
  auto& state = *static_cast<Server::State*>(cls);
  auto* exchange = static_cast<Exchange*>(*context);
  if (!exchange) {
    // Owned through `*context` from here on, until OnCompleted deletes it.
    exchange = new Exchange;
    *context = exchange;
    {
      // Counted before any return below, because OnCompleted takes one off for every exchange.
      const std::lock_guard lock(state.mutex);
      ++state.in_flight;
    }
    Request& request = exchange->request;
    request.method = method ? method : "";
    request.path = url ? url : "";
    request.peer = PeerOf(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectHeader, &request);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, CollectArgument, &request.query);
    // libmicrohttpd has parsed the length itself; here it is only compared,
    // digit by digit, so no text of it can throw.
    const std::string_view length = request.Header("content-length");
    std::size_t declared = 0;
    bool huge = false;
    // Stops at the first digit after the cap is passed, so the number can't overflow. With a cap
    // of 1000, "99999" reaches 9999 and the fifth digit sets `huge`; "1001" runs to its end and is
    // caught by the comparison below. No header leaves 0.
    for (const char c : length) {
      if (c < '0' || c > '9' || declared > state.limits.max_body) {
        huge = c >= '0' && c <= '9';
        break;
      }
      declared = declared * 10 + static_cast<std::size_t>(c - '0');
    }
    if (huge || declared > state.limits.max_body) {
      return Answer(state, connection, *exchange, Plain(413, "The body is too large."));
    }
    // Returning without a response asks for the next call, with body data or the end of the
    // request.
    return MHD_YES;
  }
  if (exchange->answered) {
    *upload_size = 0;  // what follows a refusal is dropped
    return MHD_YES;
  }
  if (*upload_size != 0) {
    Request& request = exchange->request;
    // A body of exactly `max_body` bytes still passes.
    if (request.body.size() + *upload_size > state.limits.max_body) {
      // A body without a length that grows past the cap: the connection
      // goes, rather than reading on.
      Log(state, *exchange, 413);
      exchange->answered = true;
      return MHD_NO;
    }
    // Setting the size to 0 afterwards reports the piece as consumed; otherwise libmicrohttpd
    // would offer it again.
    request.body.append(upload_data, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  Response response;
  try {
    // Runs on a pool thread, so a slow handler also holds up the other connections that thread
    // serves.
    response = state.handler(exchange->request);
  } catch (const std::exception& error) {
    // Exceptions must not unwind into libmicrohttpd's C code. The detail goes to the log, and the
    // client gets a fixed text.
    if (state.log) state.log("error: " + quoting::Shown(error.what(), 300));
    response = Plain(500, "The board could not answer; try again later.");
  }
  return Answer(state, connection, *exchange, std::move(response));
}

void OnCompleted(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  auto& state = *static_cast<Server::State*>(cls);
  auto* exchange = static_cast<Exchange*>(*context);
  // A request can end before OnRequest ever saw it; it was not counted, so the count must stay as
  // it is.
  if (!exchange) return;
  delete exchange;
  *context = nullptr;
  const std::lock_guard lock(state.mutex);
  if (--state.in_flight == 0) state.idle.notify_all();
}

void OnError(void* cls, const char* format, va_list arguments) {
  auto& state = *static_cast<Server::State*>(cls);
  char text[512];
  // Longer messages are cut to 511 characters and still end in NUL.
  std::vsnprintf(text, sizeof text, format, arguments);
  std::string_view message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.remove_suffix(1);
  }
  const std::string line = "http: " + quoting::Shown(message, 300);
  if (state.log) state.log(line);
}

}  // namespace

// Writes `*why` only on failure, and then without checking the pointer, so it must not be null.
std::optional<ListenAddress> ParseListenAddress(std::string_view text, std::string* why) {
  ListenAddress address;
  std::string_view port;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
      *why = "an IPv6 address is written [ADDRESS]:PORT, e.g. [::1]:8080";
      return {};
    }
    // For "[::1]:8080" the bracket closes at 4, so the host is the 3 characters from 1 and the
    // port starts at 6.
    address.host = std::string(text.substr(1, close - 1));
    address.ipv6 = true;
    port = text.substr(close + 2);
  } else {
    // An IPv6 address without brackets, such as "::1:8080", splits at its last colon and then
    // fails the IPv4 check below.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
      *why = "write ADDRESS:PORT, e.g. 127.0.0.1:8080";
      return {};
    }
    address.host = std::string(text.substr(0, colon));
    port = text.substr(colon + 1);
  }
  unsigned char probe[sizeof(in6_addr)];
  if (inet_pton(address.ipv6 ? AF_INET6 : AF_INET, address.host.c_str(), probe) != 1) {
    *why = "the address must be a numeric IPv4 or IPv6 address, e.g. 127.0.0.1 or [::1]";
    return {};
  }
  // Five digits make at most 99999, so `value` can't overflow before its range check.
  if (port.empty() || port.size() > 5) {
    *why = "the port must be a number from 0 to 65535";
    return {};
  }
  unsigned value = 0;
  for (const char c : port) {
    if (c < '0' || c > '9') {
      *why = "the port must be a number from 0 to 65535";
      return {};
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) {
    *why = "the port must be a number from 0 to 65535";
    return {};
  }
  address.port = static_cast<std::uint16_t>(value);
  return address;
}

Server::Server(const ListenAddress& address, const Limits& limits, Handler handler, LogLine log)
    : state_(std::make_unique<State>()) {
  // Filled in before the daemon starts, since its threads and its error logger may use the state
  // at once.
  state_->limits = limits;
  state_->handler = std::move(handler);
  state_->log = std::move(log);

  // Large enough for either family, and zeroed so that the fields not set below are 0.
  sockaddr_storage storage{};
  if (address.ipv6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address.port);
    inet_pton(AF_INET6, address.host.c_str(), &in6->sin6_addr);
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&storage);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(address.port);
    inet_pton(AF_INET, address.host.c_str(), &in4->sin_addr);
  }
  // MHD_USE_ITC gives the threads a wake-up channel, which MHD_quiesce_daemon in Stop needs with a
  // thread pool.
  unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ITC | MHD_USE_ERROR_LOG;
  if (address.ipv6) flags |= MHD_USE_IPv6;
  // clang-format off
  daemon_ = MHD_start_daemon(
      flags, address.port, nullptr, nullptr, OnRequest, state_.get(),
      MHD_OPTION_EXTERNAL_LOGGER, OnError, state_.get(),  // first, so every message goes there
      MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&storage),
      MHD_OPTION_THREAD_POOL_SIZE, static_cast<unsigned>(limits.threads),
      MHD_OPTION_CONNECTION_LIMIT, limits.connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits.connections_per_address,
      MHD_OPTION_CONNECTION_TIMEOUT, limits.timeout_seconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits.memory_per_connection,
      MHD_OPTION_STRICT_FOR_CLIENT, 1,
      MHD_OPTION_UNESCAPE_CALLBACK, KeepEscapes, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, state_.get(),
      MHD_OPTION_END);
  // clang-format on
  if (!daemon_) {
    throw ServerError("cannot listen on " + address.host + ":" + std::to_string(address.port) +
                      " (is the port taken, or the address not this machine's?)");
  }
  // With port 0 the system picks a free one, so the bound port is read back.
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
  port_ = info ? info->port : address.port;
}

void Server::Stop(std::chrono::milliseconds grace) {
  if (!daemon_) return;
  // New connections end first, so the count can fall to zero. Quiescing hands the listening socket
  // to the caller, who has to close it.
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  if (listener != MHD_INVALID_SOCKET) close(listener);
  {
    // The lock must be released before MHD_stop_daemon, which joins the threads: OnCompleted takes
    // the same mutex and would deadlock with it.
    std::unique_lock lock(state_->mutex);
    state_->idle.wait_for(lock, grace, [this] { return state_->in_flight == 0; });
  }
  MHD_stop_daemon(daemon_);
  // Makes a second Stop, such as the destructor's, do nothing.
  daemon_ = nullptr;
}

Server::~Server() {
  // Without a grace period; the threads have ended before `state_`, which they use, is destroyed.
  Stop(std::chrono::milliseconds(0));
}

}  // namespace moonform::board::http
