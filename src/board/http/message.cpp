// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/http/message.h"

namespace moonform::board::http {

// Looks headers up by a linear, case-sensitive scan in which the first of several equal names
// wins, and builds replies that start with their Content-Type; HasHeader tells an empty header
// from an absent one.
std::string_view Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return {};
}

bool Request::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (header.first == name) return true;
  }
  return false;
}

Response Reply(int status, std::string type, std::string body) {
  Response response;
  response.status = status;
  response.body = std::move(body);
  response.headers.emplace_back("Content-Type", std::move(type));
  return response;
}

}  // namespace moonform::board::http
