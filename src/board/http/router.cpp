// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/http/router.h"

#include <utility>

namespace moonform::board::http {

namespace {

// Matches request paths to numbered routes and takes apart encoded text: escapes, form fields and
// cookies. Find vets the whole path first, then splits it with the same Segments that Add used on
// the pattern, so both sides compare piece by piece. Malformed input is reported by an empty
// result rather than an exception. The route table has no lock, so every Add must be done before
// threads share the router.
constexpr std::string_view kIdSegment = "{id}";
// The largest id, eighteen nines, is below the int64 maximum of about 9.22e18, so IdOf can
// multiply and add without an overflow check.
constexpr std::size_t kMaxIdDigits = 18;

// Skips the first character, which must be the leading slash. "/a/b" gives "a" and "b", "/a/"
// gives "a" and "", and "/" gives one empty segment, which is why callers treat the root apart.
// The views point into `path` and must not outlive it.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t end = path.find('/', at);
    const std::size_t stop = end == std::string_view::npos ? path.size() : end;
    segments.push_back(path.substr(at, stop - at));
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return segments;
}

// Printable ASCII, no dot segments, no empty segment but the root's.
bool CleanPath(std::string_view path) {
  if (path.empty() || path.front() != '/' || path.size() > kMaxTarget) return false;
  for (const char c : path) {
    // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fall
    // under the first test, as positive ones under the second.
    if (c <= 0x20 || c >= 0x7F) return false;
  }
  if (path == "/") return true;
  for (const std::string_view segment : Segments(path)) {
    if (segment.empty() || segment == "." || segment == "..") return false;
  }
  return true;
}

std::optional<std::int64_t> IdOf(std::string_view segment) {
  if (segment.empty() || segment.size() > kMaxIdDigits || segment.front() == '0') return {};
  std::int64_t value = 0;
  for (const char c : segment) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + (c - '0');
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

int Router::Add(std::string method, std::string_view pattern) {
  Route route{std::move(method), {}};
  // The root keeps an empty segment list, the same form Find gives the path "/".
  if (pattern != "/") {
    for (const std::string_view segment : Segments(pattern)) route.segments.emplace_back(segment);
  }
  routes_.push_back(std::move(route));
  return static_cast<int>(routes_.size()) - 1;
}

Router::Match Router::Find(std::string_view method, std::string_view path) const {
  Match match;
  if (!CleanPath(path)) return match;
  std::vector<std::string_view> segments;
  if (path != "/") segments = Segments(path);
  for (std::size_t r = 0; r < routes_.size(); ++r) {
    const Route& route = routes_[r];
    if (route.segments.size() != segments.size()) continue;
    std::vector<std::int64_t> ids;
    bool fits = true;
    for (std::size_t s = 0; s < segments.size() && fits; ++s) {
      if (route.segments[s] == kIdSegment) {
        const auto id = IdOf(segments[s]);
        if (id) {
          ids.push_back(*id);
        } else {
          fits = false;
        }
      } else {
        fits = route.segments[s] == segments[s];
      }
    }
    if (!fits) continue;
    // The first route added wins when several fit. One that fits the path but not the method
    // doesn't end the search, as a later route may take the method.
    if (route.method == method) {
      match.kind = Match::Kind::kFound;
      match.route = static_cast<int>(r);
      match.ids = std::move(ids);
      // Drops the methods gathered from earlier routes that fitted the path only.
      match.allow.clear();
      return match;
    }
    match.kind = Match::Kind::kMethodNotAllowed;
    // With GET and POST routes on one path, a PUT ends with "GET, POST"; a method already in the
    // list is not added again.
    if (match.allow.find(route.method) == std::string::npos) {
      match.allow += match.allow.empty() ? route.method : ", " + route.method;
    }
  }
  return match;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '%') {
      // Both digits must be there: "%4" fails, while "%41" gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= text.size()) return {};
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return {};
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<std::vector<Field>> ParseFormFields(std::string_view body, std::size_t max_fields) {
  std::vector<Field> fields;
  if (body.empty()) return fields;
  std::size_t at = 0;
  while (at <= body.size()) {
    const std::size_t end = body.find('&', at);
    const std::size_t stop = end == std::string_view::npos ? body.size() : end;
    const std::string_view pair = body.substr(at, stop - at);
    // Empty pairs are skipped, so "a=1&&b=2" has two fields. A pair without '=' is a name with an
    // empty value.
    if (!pair.empty()) {
      const std::size_t equals = pair.find('=');
      auto name = PercentDecode(pair.substr(0, equals), true);
      auto value = PercentDecode(
          equals == std::string_view::npos ? std::string_view{} : pair.substr(equals + 1), true);
      if (!name || !value || name->empty()) return {};
      // Compared after decoding, so "a=1&%61=2" counts as the same name twice.
      if (FieldValue(fields, *name)) return {};
      if (fields.size() == max_fields) return {};
      fields.push_back({std::move(*name), std::move(*value)});
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return fields;
}

std::optional<std::string_view> FieldValue(const std::vector<Field>& fields,
                                           std::string_view name) {
  for (const Field& field : fields) {
    // The view points into `fields` and lasts only as long as that field stays unchanged.
    if (field.name == name) return std::string_view(field.value);
  }
  return {};
}

std::optional<std::string> CookieValue(std::string_view header, std::string_view name) {
  std::optional<std::string> found;
  std::size_t at = 0;
  while (at <= header.size()) {
    const std::size_t end = header.find(';', at);
    const std::size_t stop = end == std::string_view::npos ? header.size() : end;
    const std::string_view pair = Trim(header.substr(at, stop - at));
    const std::size_t equals = pair.find('=');
    if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name) {
      // A second cookie of the name discards the first too, even when their values are equal.
      if (found) return {};
      // Only the first '=' separates, so "t=a=b" gives "a=b"; the value is not percent-decoded.
      found = std::string(Trim(pair.substr(equals + 1)));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return found;
}

}  // namespace moonform::board::http
