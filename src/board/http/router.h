// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace moonform::board::http {

// The board's routes: a method and a path pattern each, whose segments are
// literal text or `{id}`, a decimal number of 1 to 18 digits with no leading
// zero (so every id fits an int64 and has one spelling). Paths are matched
// as sent, byte for byte: no decoding, no "." or ".." segments, no empty
// segment, nothing outside printable ASCII; anything else matches no route.
class Router {
 public:
  // Adds a route; its number is the order it was added in (from 0).
  int Add(std::string method, std::string_view pattern);

  struct Match {
    enum class Kind : std::uint8_t { kFound, kNotFound, kMethodNotAllowed };
    Kind kind = Kind::kNotFound;
    int route = -1;                 // kFound: the route's number
    std::vector<std::int64_t> ids;  // kFound: the `{id}` segments, in order
    std::string allow;              // kMethodNotAllowed: "GET, POST"
  };
  Match Find(std::string_view method, std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{id}" for a number
  };
  std::vector<Route> routes_;
};

// The longest path and query the board looks at; a longer one is 414.
inline constexpr std::size_t kMaxTarget = 2048;

// `%XX` and (in forms) `+` decoded; none when an escape is broken.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space);

// The fields of an `application/x-www-form-urlencoded` body or a query, in
// order; none when it is malformed, holds more than `max_fields` fields or a
// name twice.
struct Field {
  std::string name;
  std::string value;
};
std::optional<std::vector<Field>> ParseFormFields(std::string_view body,
                                                  std::size_t max_fields = 32);
// The value of `name` among `fields`, or none.
std::optional<std::string_view> FieldValue(const std::vector<Field>& fields, std::string_view name);

// The value of the cookie `name` in a `Cookie` header, or none (also when
// it is there twice: a cookie set by another path or a sibling host could
// otherwise shadow it).
std::optional<std::string> CookieValue(std::string_view header, std::string_view name);

}  // namespace moonform::board::http
