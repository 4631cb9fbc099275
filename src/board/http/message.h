// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace moonform::board::http {

// A request as the server hands it on: nothing in it has been checked but
// its size and HTTP's own syntax.
struct Request {
  std::string method;  // as sent: "GET", "POST", ...
  std::string path;    // without the query, not decoded
  std::string query;   // after '?', not decoded
  // Header names in lower case, in the order they came.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string peer;  // the connection's address: "127.0.0.1", "::1"

  // The first header of that (lower-case) name; "" when there is none.
  std::string_view Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  Response& With(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
  }
};

// A response of `status` whose body is `body` of type `type`.
Response Reply(int status, std::string type, std::string body);

}  // namespace moonform::board::http
