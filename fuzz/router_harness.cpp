// SPDX-License-Identifier: GPL-2.0-or-later
#include "router_harness.h"

#include <set>
#include <string_view>
#include <vector>

#include "board/http/router.h"
#include "board/site/site.h"

namespace moonform::fuzz {

namespace {

using board::http::Router;

// Cuts the first line off `rest` and returns it without its line feed. When no line feed is left,
// the part is all of the remaining text and `rest` becomes empty, so further calls return empty
// parts: "GET\n/a" gives "GET", then "/a", then "".
std::string_view Take(std::string_view& rest) {
  const std::size_t end = rest.find('\n');
  const std::string_view part = rest.substr(0, end);
  // `npos + 1` wraps to 0 and would hand the same text out again, hence the separate case.
  rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  return part;
}

// Judges only a path that was found; every other kind of match passes here.
std::string CheckPath(std::string_view path, const Router::Match& match) {
  if (match.kind != Router::Match::Kind::kFound) return "";
  for (const char c : path) {
    // Bytes from 0x80 up fail on either kind of `char`: where it is signed they are negative and
    // caught by the first test, otherwise by the second.
    if (c <= 0x20 || c >= 0x7F) return "a path with a control byte or a blank was routed";
  }
  // The `ends_with` tests catch a dot segment at the very end, which has no slash after it; the
  // size test lets the root path "/" through.
  if (path.find("//") != std::string_view::npos || path.find("/./") != std::string_view::npos ||
      path.find("/../") != std::string_view::npos || (path.size() > 1 && path.back() == '/') ||
      path.ends_with("/.") || path.ends_with("/..")) {
    return "a path with an empty or dot segment was routed";
  }
  for (const std::int64_t id : match.ids) {
    if (id <= 0) return "an id below 1 was routed";
    const std::string digits = std::to_string(id);
    // `to_string` writes no leading zeros, so "/007" routed as 7 fails: "/7" is not in it.
    if (path.find("/" + digits) == std::string_view::npos) return "an id not spelled in the path";
  }
  return "";
}

}  // namespace

std::string CheckRouterInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string_view method = Take(rest);
  const std::string_view path = Take(rest);
  const std::string_view query = Take(rest);
  const std::string_view cookie = Take(rest);
  const std::string_view body = rest;

  // Built on the first input and kept for all later ones.
  static const Router router = board::site::BoardRouter();
  const Router::Match match = router.Find(method, path);
  if (std::string broken = CheckPath(path, match); !broken.empty()) return broken;
  if (match.kind == Router::Match::Kind::kMethodNotAllowed) {
    if (match.allow.empty()) return "a refused method without an Allow list";
    // A substring hit is only a first sieve: "GE" is inside "GET" but equals no entry below. A
    // method with a comma or a blank could span two entries, so it is left out.
    if (match.allow.find(std::string(method)) != std::string::npos && !method.empty() &&
        method.find(',') == std::string_view::npos && method.find(' ') == std::string_view::npos) {
      // The method named in Allow must be found, not refused.
      for (std::string_view listed = match.allow; !listed.empty();) {
        const std::size_t comma = listed.find(", ");
        const std::string_view one = listed.substr(0, comma);
        if (one == method) return "a method in the Allow list was refused";
        listed = comma == std::string_view::npos ? std::string_view{} : listed.substr(comma + 2);
      }
    }
    // Puts each listed method back through `Find` with the same path; one that isn't found there
    // breaks the promise.
    for (std::string_view listed = match.allow; !listed.empty();) {
      const std::size_t comma = listed.find(", ");
      const std::string_view one = listed.substr(0, comma);
      if (router.Find(one, path).kind != Router::Match::Kind::kFound) {
        return "the Allow list names a method the path doesn't take";
      }
      listed = comma == std::string_view::npos ? std::string_view{} : listed.substr(comma + 2);
    }
  }

  for (const bool plus : {false, true}) {
    const auto decoded = board::http::PercentDecode(query, plus);
    if (decoded && decoded->size() > query.size()) return "a decoded text grew";
  }
  for (const std::string_view form : {query, body}) {
    const auto fields = board::http::ParseFormFields(form);
    // A form the parser refuses is a valid outcome, so only accepted fields are checked.
    if (!fields) continue;
    std::set<std::string> names;
    for (const auto& field : *fields) {
      if (field.name.empty()) return "a form field without a name";
      // `insert` reports false in `second` when the name is already in the set.
      if (!names.insert(field.name).second) return "a form field twice";
      if (field.value.size() > form.size()) return "a field longer than its form";
    }
    if (fields->size() > 32) return "more fields than the bound";
  }
  // In a Cookie header ';' separates the pairs, so a value holding one has run into the next
  // cookie.
  const auto value = board::http::CookieValue(cookie, "moonform-session");
  if (value && value->find(';') != std::string::npos) return "a cookie's value holds a ';'";
  return "";
}

}  // namespace moonform::fuzz
