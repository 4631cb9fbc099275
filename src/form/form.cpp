// SPDX-License-Identifier: GPL-2.0-or-later
#include "form/form.h"

#include <algorithm>

namespace moonform {

// Puts the application file's name into form texts and judges whether a string can be a board's
// address. The text filler scans once from left to right and never rescans what it inserted, so a
// file name that itself holds the marker can't cause a loop. The address check cuts the string
// into scheme, host and port, returns the message for the first rule broken, and asks the loopback
// helpers only about plain http hosts.
std::string FillInFileName(std::string_view text, std::string_view file_name) {
  constexpr std::string_view kFile = "{file}";
  std::string out;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text.substr(pos, kFile.size()) == kFile) {
      out += file_name;
      pos += kFile.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

namespace {

// The limit of three digits keeps the caller's sum at 999 or less, so it can't overflow.
bool IsDigits(std::string_view s) {
  if (s.empty() || s.size() > 3) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// 127.x.x.x in dotted decimal, each part 0..255.
bool IsLoopbackIpv4(std::string_view host) {
  int parts = 0;
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t end = std::min(host.find('.', start), host.size());
    const std::string_view part = host.substr(start, end - start);
    if (!IsDigits(part)) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255 || (parts == 0 && value != 127)) return false;
    ++parts;
    start = end + 1;
  }
  return parts == 4;
}

bool HostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

}  // namespace

std::string SubmitUrlProblem(std::string_view url) {
  if (url.size() > kMaxSubmitUrl)
    return "the address is longer than " + std::to_string(kMaxSubmitUrl) + " characters";
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 127)
      return "the address holds a blank, a control or a non-ASCII character";
  }
  bool https = false;
  std::string_view rest;
  if (url.starts_with("https://")) {
    https = true;
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return "the address starts with https:// (or http:// to this machine alone)";
  }
  if (url.find('#') != std::string_view::npos) return "the address has no #fragment";
  // Only the part before the path or query is searched for an @, so one further along is allowed.
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  if (authority.find('@') != std::string_view::npos)
    return "the address names no user or password (nothing before an @)";
  std::string_view host = authority;
  std::string_view port;
  // A bracketed host has colons of its own, so it is cut at its bracket: "[::1]:8080" gives host
  // "[::1]" and port ":8080".
  if (host.starts_with('[')) {
    const std::size_t close = host.find(']');
    if (close == std::string_view::npos) return "the address's [IPv6 host] is not closed";
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && !port.starts_with(':')) return "the address's host is followed by junk";
  } else if (const std::size_t colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  if (!port.empty()) {
    const std::string_view digits = port.substr(1);
    // `port` still has its colon here, so a bare ":" leaves no digits and is refused. More than
    // five digits clear `good` before the loop, which then adds nothing to `value`.
    bool good = !digits.empty() && digits.size() <= 5;
    long value = 0;
    for (char c : digits) {
      good = good && c >= '0' && c <= '9';
      if (good) value = value * 10 + (c - '0');
    }
    if (!good || value < 1 || value > 65535) return "the address's port is 1 to 65535";
  }
  if (host.empty()) return "the address names no host";
  if (host.starts_with('[')) {
    // The host holds at least both brackets here, so the subtraction can't wrap below zero.
    const std::string_view inside = host.substr(1, host.size() - 2);
    const bool ipv6 = inside.find(':') != std::string_view::npos &&
                      std::all_of(inside.begin(), inside.end(), [](char c) {
                        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                               (c >= 'A' && c <= 'F') || c == ':' || c == '.';
                      });
    if (!ipv6) return "the address's [host] is an IPv6 address";
  } else {
    for (char c : host)
      if (!HostCharacter(c)) return "the address's host is letters, digits, - and . alone";
  }
  if (https) return "";
  // Host names ignore case, so "LocalHost" must match too.
  std::string lower(host);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "localhost" || lower == "[::1]" || IsLoopbackIpv4(lower)) return "";
  return "http:// goes only to this machine (localhost, 127.0.0.1 or [::1]); use https:// for "
         "a board elsewhere";
}

}  // namespace moonform
