// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/site/site.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "board/http/server.h"
#include "board/site/glyph_sprite.h"
#include "board/site/html.h"
#include "pc/cp437.h"

namespace moonform::board::site {

namespace {

using http::Request;
using http::Response;
using store::Time;

// Answers the board's HTTP requests: the show's public page and form, the submission API and the
// members' pages. Handle settles the client's address and passes the request to Route, which
// matches the path and answers the public routes in a first switch. Whatever is left needs a
// session, and a POST also the right origin, form type and CSRF token, before a second switch
// serves it. Pages builds the HTML and the cookies, while lasting state goes through the
// repository. These numbers must follow the order in which BoardRouter adds its routes, since a
// match is cast straight to RouteId.
enum RouteId : int {
  kShowPage,
  kForm,
  kSubmit,
  kSubmitPreflight,
  kApiList,
  kHealth,
  kList,
  kLoginPage,
  kLogin,
  kLogout,
  kApplication,
  kDownload,
  kVote,
  kNote,
  kStatus,
  kDelete,
  kStylesheet,
  kGlyphs,
  kSettings,
  kSendTest,
};

// The values a submission may send in X-Moonform-Source. The text of the 400 reply repeats this
// list and has to change with it. A submission without the header is stored as "unknown", which a
// client can't send itself.
constexpr std::string_view kSources[] = {"page", "window", "terminal", "door", "headless"};
constexpr std::size_t kMaxNoteBytes = 2000;
constexpr std::int64_t kPageSize = 50;
// Also gives the Retry-After of a login refused for too many failures: 15 minutes are 900 seconds.
constexpr auto kLoginWindow = std::chrono::minutes(15);
// The base names. Over https, Pages puts __Host- before them, a prefix browsers accept only on a
// cookie with Secure, Path=/ and no Domain.
constexpr std::string_view kSessionCookie = "moonform-session";
constexpr std::string_view kLoginCookie = "moonform-login";

// The board pages' headers: no script at all, no framing, no sniffing, no
// referrer leaving the board.
void Harden(Response& response) {
  // Under default-src 'none' the two 'self' sources are what let the stylesheet and the glyph
  // sprite load; inline styles stay blocked, so the pages must style through classes. The
  // same-origin referrer policy keeps the Referer on the board's own posts, which same_origin
  // falls back to when a request has no Origin.
  response
      .With("Content-Security-Policy",
            "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
            "frame-ancestors 'none'; base-uri 'none'")
      .With("X-Content-Type-Options", "nosniff")
      .With("X-Frame-Options", "DENY")
      .With("Referrer-Policy", "same-origin")
      .With("Cache-Control", "no-store");
}

// The body must already be JSON: callers pass their strings through JsonEscape first. With
// no-store, replies that depend on a session or a limit don't stay in a cache.
Response Json(int status, std::string body) {
  Response response = http::Reply(status, "application/json", std::move(body) + "\n");
  response.With("X-Content-Type-Options", "nosniff").With("Cache-Control", "no-store");
  return response;
}

Response JsonError(int status, std::string_view message) {
  return Json(status, "{\"error\":\"" + JsonEscape(message) + "\"}");
}

// Status 303 makes the browser fetch the location with GET even after a POST, so reloading the
// page it lands on doesn't send the form again. The body is built first because the location is
// then moved into the header.
Response Redirect(std::string location) {
  Response response = http::Reply(303, "text/plain; charset=utf-8", "See " + location + "\n");
  response.With("Location", std::move(location));
  Harden(response);
  return response;
}

// Splits the time into its UTC day and the rest since midnight. Rounding down with floor, not
// toward zero, keeps that rest from being negative for times before 1970. Seconds are dropped:
// 09:05:59 shows as 09:05.
std::string TimeText(Time at) {
  const auto day = std::chrono::floor<std::chrono::days>(at);
  const std::chrono::year_month_day date(day);
  const std::chrono::hh_mm_ss clock(at - day);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02ld:%02ld UTC", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()));
  return text;
}

// Goes by what follows the last dot, in lower case only: "app.min.js" is JavaScript, while
// "LOGO.PNG" and a name without a dot become application/octet-stream. The files are sent with
// nosniff, so a browser won't correct a wrong type and a new kind of page file needs its line
// here.
std::string TypeOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  const std::string_view ext = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js" || ext == "mjs") return "text/javascript; charset=utf-8";
  if (ext == "wasm") return "application/wasm";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "ico") return "image/x-icon";
  if (ext == "json" || ext == "webmanifest") return "application/json";
  if (ext == "txt") return "text/plain; charset=utf-8";
  return "application/octet-stream";
}

// Both bounds are included. Session and login tokens are checked with 64 and 64, idempotency keys
// with 16 and 128, page numbers with 1 and 6.
bool TokenText(std::string_view text, std::size_t low, std::size_t high) {
  if (text.size() < low || text.size() > high) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    // The cast is needed because isalnum is undefined for negative values, which a plain char of
    // 0x80 and above can have.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
  });
}

// The media type of a Content-Type header, in lower case, without its
// parameters.
std::string MediaType(std::string_view header) {
  // Without a semicolon find gives npos and substr takes the whole header. "Text/HTML ;
  // charset=utf-8" becomes "text/html", and a missing value stays empty and so matches no expected
  // type.
  std::string type(header.substr(0, header.find(';')));
  while (!type.empty() && type.back() == ' ') type.pop_back();
  for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return type;
}

// Borrows the parser of listen addresses, which wants a port, so port 0 is added. Text with a
// colon is taken for IPv6 and put in brackets: "::1" is tried as "[::1]:0".
bool NumericAddress(std::string_view text) {
  std::string why;
  const std::string candidate = text.find(':') != std::string_view::npos
                                    ? "[" + std::string(text) + "]:0"
                                    : std::string(text) + ":0";
  return http::ParseListenAddress(candidate, &why).has_value();
}

// Compares exact text, so another spelling of the same address or origin in the settings doesn't
// match.
bool Listed(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// A path that takes two methods needs a row for each. The numbers matched by {id} come back in the
// match's ids, where Route reads the application's number.
http::Router BoardRouter() {
  http::Router router;
  // Each in RouteId's order: the numbers the router gives are the ids.
  const std::pair<const char*, const char*> routes[] = {
      {"GET", "/"},
      {"GET", "/form"},
      {"POST", "/api/v1/applications"},
      {"OPTIONS", "/api/v1/applications"},
      {"GET", "/api/v1/applications"},
      {"GET", "/healthz"},
      {"GET", "/board"},
      {"GET", "/board/login"},
      {"POST", "/board/login"},
      {"POST", "/board/logout"},
      {"GET", "/board/applications/{id}"},
      {"GET", "/board/applications/{id}/file"},
      {"POST", "/board/applications/{id}/vote"},
      {"POST", "/board/applications/{id}/note"},
      {"POST", "/board/applications/{id}/status"},
      {"POST", "/board/applications/{id}/delete"},
      {"GET", "/board/style.css"},
      {"GET", "/board/glyphs.bmp"},
      {"GET", "/board/settings"},
      {"POST", "/board/settings/test"},
  };
  for (const auto& [method, pattern] : routes) router.Add(method, pattern);
  return router;
}

// Lays out the TOML text, one zero byte, then the raw logo. TOML allows no NUL in its text, so a
// reader can split at the first zero even though the logo may hold more of them. Without a logo
// the zero is the last byte.
std::string FormDownload(const Form& form, std::string_view form_toml) {
  std::string body(form_toml);
  body.push_back('\0');
  body.append(reinterpret_cast<const char*>(form.logo.data()), form.logo.size());
  return body;
}

// Puts the meta element right after "<head>", whose length is the 6 below, and so tells the page
// where to send applications. Only that exact tag is found: with "<HEAD>" or attributes in it the
// page goes out unchanged.
std::string BoardPage(std::string_view index_html) {
  constexpr std::string_view kMeta =
      "\n<meta name=\"moonform-board\" content=\"/api/v1/applications\">";
  std::string page(index_html);
  const std::size_t head = page.find("<head>");
  if (head == std::string::npos) return page;
  page.insert(head + 6, kMeta);
  return page;
}

// Takes 1 to 32 bytes that don't start with a dot or a hyphen. Login relies on it before a name
// reaches the repository or becomes part of an event key.
bool ValidMemberName(std::string_view name) {
  if (name.empty() || name.size() > 32 || name.front() == '.' || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
  });
}

// What one request has found out about itself.
struct Site::Context {
  std::string address;  // the client's, through the trusted proxies
  // Empty until find_session has run and found a valid session; public routes that don't call it
  // leave it so.
  std::optional<store::Session> session;
  // The cookie's value, kept only together with a session: logout and a new login need it to
  // delete that session.
  std::string session_token;
  std::vector<std::int64_t> ids;
};

// A null notifier turns notifications off: new applications are then stored without the notify
// mark, nothing is woken and the settings page says that none are sent.
Site::Site(SiteSetup setup, store::Repository& repository, accounts::PasswordHasher& hasher,
           std::function<store::Time()> now, notify::Notifier* notifier)
    : setup_(std::move(setup)),
      repository_(repository),
      hasher_(hasher),
      now_(std::move(now)),
      notifier_(notifier) {
  router_ = BoardRouter();
  // Hashed once at the start. A login under an unknown name is verified against this, so that it
  // costs a hash like a login with a wrong password.
  dummy_hash_ = hasher_.Hash("not the password of anyone at all").value_or("");
  // Built once and served as it is, with the glyph rules at the end. The screen's 656px are 80
  // cells of 8px plus 8px of padding on either side, as border-box counts the padding in; a change
  // of the row length in GlyphRows needs a new width here.
  stylesheet_ =
      "*{box-sizing:border-box}\n"
      "body{font-family:system-ui,sans-serif;margin:0 auto;max-width:72rem;padding:0.5rem 1rem;"
      "background:#fdfdfb;color:#1a1a1a;line-height:1.4}\n"
      "header{display:flex;flex-wrap:wrap;gap:1rem;align-items:center;"
      "justify-content:space-between;border-bottom:2px solid #00a;padding-bottom:0.5rem}\n"
      "header a{color:#00a;font-weight:bold}\n"
      "a{color:#0645ad}\n"
      "table{border-collapse:collapse;margin:0.5rem 0}\n"
      "th,td{border:1px solid #bbb;padding:0.25rem 0.5rem;text-align:left;vertical-align:top}\n"
      "th{background:#eee}\n"
      ".wide{overflow-x:auto;max-width:100%}\n"
      ".layout{display:flex;flex-wrap:wrap;gap:1.5rem;align-items:flex-start}\n"
      ".screen{background:#000;padding:8px;width:656px;max-width:100%;overflow-x:auto}\n"
      ".row{height:16px;white-space:nowrap;line-height:0}\n"
      ".g{display:inline-block;width:8px;height:16px;background-image:url(/board/glyphs.bmp);"
      "image-rendering:pixelated}\n"
      ".message{padding:0.5rem;border:2px solid #a00;background:#fee}\n"
      ".notice{padding:0.5rem;border:2px solid #00a;background:#eef}\n"
      "form.inline{display:inline}\n"
      "label{display:block;margin:0.5rem 0 0.2rem}\n"
      "input,select,textarea,button{font:inherit;padding:0.3rem}\n"
      "button{cursor:pointer}\n"
      "textarea{width:100%;max-width:40rem}\n"
      "pre.text{white-space:pre-wrap}\n"
      ".counts{display:flex;flex-wrap:wrap;gap:1rem;list-style:none;padding:0}\n" +
      GlyphClasses();
}

// Walks the forwarded list from right to left, as each proxy adds its entry at the end. With peer
// P and proxy Q listed as trusted, the list "A, B, Q" gives B; A is not read, since the client
// could have written it. The result is the address that the submission and login limits count by.
http::Response Site::Handle(const http::Request& request) {
  Context context;
  context.address = request.peer;
  // Through proxies the board trusts, the client is the last address the
  // proxies did not add themselves.
  if (Listed(setup_.settings.trusted_proxies, request.peer) &&
      request.HasHeader("x-forwarded-for")) {
    std::string_view list = request.Header("x-forwarded-for");
    while (!list.empty()) {
      const std::size_t comma = list.rfind(',');
      std::string_view item = comma == std::string_view::npos ? list : list.substr(comma + 1);
      list = comma == std::string_view::npos ? std::string_view{} : list.substr(0, comma);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      if (!NumericAddress(item)) break;  // a broken list: the proxy's own address stands
      // Stored before the test below, so when all entries are trusted proxies the leftmost one
      // stands.
      context.address = std::string(item);
      if (!Listed(setup_.settings.trusted_proxies, item)) break;
    }
  }
  return Route(request, context);
}

namespace {

// The pieces of the board's pages.
class Pages {
 public:
  Pages(const settings::Settings& settings, const Form& form) : settings_(settings), form_(form) {}

  // The name changes with https, so once the public URL moves from http to https the old cookie is
  // no longer looked for and members have to log in again.
  std::string SessionCookieName() const {
    return settings_.Https() ? "__Host-" + std::string(kSessionCookie)
                             : std::string(kSessionCookie);
  }
  std::string LoginCookieName() const {
    return settings_.Https() ? "__Host-" + std::string(kLoginCookie) : std::string(kLoginCookie);
  }
  // The value goes in unescaped, so callers pass a token or nothing. A max_age of 0 makes the
  // browser drop the cookie. SameSite=Lax still sends it when a member follows a link to the board
  // from elsewhere, but not with a form posted from another site.
  std::string Cookie(std::string_view name, std::string_view value, long max_age) const {
    std::string cookie = std::string(name) + "=" + std::string(value) +
                         "; Path=/; HttpOnly; SameSite=Lax; Max-Age=" + std::to_string(max_age);
    if (settings_.Https()) cookie += "; Secure";
    return cookie;
  }

  // A role's name as the menu shows it, from its header line.
  std::string RoleName(std::string_view header) const {
    // The form holds its headers in code page 437 and the argument is UTF-8, so each is converted
    // before comparing. A role that the form no longer has shows its stored header instead.
    for (const FormRole& role : form_.roles) {
      if (pc::Cp437ToUtf8(role.header) == header) return role.word.text;
    }
    return std::string(header);
  }

  // The title is escaped here but the body goes in as it is, so callers must escape each value
  // they put into it. With a session the header gets the settings link and the logout form with
  // its CSRF token; null draws the page as for a visitor.
  Response Page(int status, std::string_view title, std::string_view body,
                const store::Session* session) const {
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        Escape(title) + " - " + Escape(Title()) +
        "</title>\n"
        "<link rel=\"stylesheet\" href=\"/board/style.css\">\n</head>\n<body>\n<header>\n"
        "<a href=\"/board\">" +
        Escape(Title()) + " board</a>\n";
    if (session) {
      html +=
          "<a href=\"/board/settings\">Settings</a>\n"
          "<form class=\"inline\" method=\"post\" action=\"/board/logout\">"
          "<input type=\"hidden\" name=\"csrf\" value=\"" +
          Escape(session->csrf_token) + "\"><span>" + Escape(session->member) +
          "</span> <button type=\"submit\">Log out</button></form>\n";
    }
    html += "</header>\n<main>\n";
    html += body;
    html += "</main>\n</body>\n</html>\n";
    Response response = http::Reply(status, "text/html; charset=utf-8", std::move(html));
    Harden(response);
    return response;
  }

  std::string Title() const { return form_.title.empty() ? "moonform" : form_.title; }

  static std::string Hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + Escape(name) + "\" value=\"" + Escape(value) + "\">";
  }

 private:
  // References, not copies: a Pages must not outlive the settings and the form it was made from.
  // Route makes a new one from setup_ for each request.
  const settings::Settings& settings_;
  const Form& form_;
};

}  // namespace

// The application's notification, when it has one: a line of its page.
std::string Site::DeliveryLine(std::int64_t application) {
  const std::optional<store::DeliveryStatus> d = repository_.DeliveryOf(application);
  // Without a delivery on record the empty string leaves the application's page without this line.
  if (!d) return "";
  std::string line = "<p>Notification: ";
  switch (d->state) {
    case store::DeliveryState::kDelivered:
      line += "delivered " + TimeText(d->updated);
      break;
    case store::DeliveryState::kFailed:
      line += "<strong>failed</strong> after " + std::to_string(d->attempts) + " attempts (" +
              Escape(d->detail) + ")";
      break;
    case store::DeliveryState::kPending:
      // Before the first attempt there is no earlier answer to show, so the next time and the last
      // detail appear only from the first retry on.
      line += d->attempts == 0 ? std::string("waiting to be sent")
                               : "waiting for the next attempt, " + TimeText(d->next_at) +
                                     " (the last: " + Escape(d->detail) + ")";
      break;
  }
  return line + ".</p>\n";
}

// A case in the first switch has to make its own checks; one in the second can count on a session
// and, for a POST, on the checks made between the two. A route that shows or changes members' data
// therefore belongs in the second unless it calls find_session itself, as the API's list does.
http::Response Site::Route(const http::Request& request, Context& context) {
  const Pages pages(setup_.settings, setup_.form);
  const settings::Settings& settings = setup_.settings;
  if (request.path.size() + request.query.size() > http::kMaxTarget) {
    return http::Reply(414, "text/plain; charset=utf-8", "The address is too long.\n");
  }

  const http::Router::Match match = router_.Find(request.method, request.path);
  if (match.kind == http::Router::Match::Kind::kNotFound) {
    // The show's page: its files, each a name at the top.
    if (request.method == "GET" && request.path.size() > 1 &&
        request.path.find('/', 1) == std::string::npos) {
      const auto file = setup_.page_files.find(request.path.substr(1));
      // Files are looked up by exact name in page_files, not on the disk. The name index.html is
      // left out because that page has to go through BoardPage, which happens only at "/"; asked
      // for by name it gives a 404.
      if (file != setup_.page_files.end() && file->first != "index.html") {
        Response response = http::Reply(200, TypeOf(file->first), file->second);
        response.With("X-Content-Type-Options", "nosniff").With("Referrer-Policy", "same-origin");
        return response;
      }
    }
    // Addresses under /api/ get their errors as JSON and the others as a page; the 405 below is
    // split the same way.
    if (request.path.rfind("/api/", 0) == 0) return JsonError(404, "no such address");
    return pages.Page(404, "Not found", "<h1>Not found</h1>\n<p>There is nothing here.</p>\n",
                      nullptr);
  }
  if (match.kind == http::Router::Match::Kind::kMethodNotAllowed) {
    Response response = request.path.rfind("/api/", 0) == 0
                            ? JsonError(405, "this address does not take " + request.method)
                            : pages.Page(405, "Not allowed",
                                         "<h1>Not allowed</h1>\n<p>This address does not take "
                                         "that method.</p>\n",
                                         nullptr);
    // HTTP requires a 405 to name the methods that the address does take.
    response.With("Allow", match.allow);
    return response;
  }
  context.ids = match.ids;
  // Read once, so that the limits, the session check and the stored times of one request agree.
  const Time now = now_();
  // The defaults give 12 hours and 168 hours. The absolute one is also the session cookie's
  // Max-Age, 604800 seconds.
  const store::SessionPolicy policy{std::chrono::hours(settings.session_idle_hours),
                                    std::chrono::hours(24 * settings.session_days)};

  // The member behind a board request, when there is one.
  const auto find_session = [&] {
    const auto token = http::CookieValue(request.Header("cookie"), pages.SessionCookieName());
    // A cookie that isn't exactly 64 token characters is dropped without asking the repository.
    // The token is kept only if it found a session.
    if (token && TokenText(*token, 64, 64)) {
      context.session = repository_.FindSession(*token, now, policy);
      if (context.session) context.session_token = *token;
    }
  };
  // Whether a change comes from the board's own pages: not cross-site, from
  // the board's origin, and (with a session) carrying its CSRF token.
  const auto same_origin = [&]() -> bool {
    // Browsers that don't send Sec-Fetch-Site pass on to the next tests. An Origin header decides
    // alone; without one the Referer must start with the origin and a slash, as without the slash
    // a longer host name beginning with the board's would match too. A request with neither header
    // is refused. The CSRF token is compared separately, after this.
    if (request.Header("sec-fetch-site") == "cross-site") return false;
    const std::string origin = settings.PublicOrigin();
    if (request.HasHeader("origin")) return request.Header("origin") == origin;
    const std::string_view referer = request.Header("referer");
    return referer.rfind(origin + "/", 0) == 0;
  };
  const auto refused = [&](std::string_view why) {
    return pages.Page(403, "Refused",
                      "<h1>Refused</h1>\n<p class=\"message\">" + Escape(why) +
                          "</p>\n<p><a href=\"/board\">Back to the board</a></p>\n",
                      nullptr);
  };

  switch (static_cast<RouteId>(match.route)) {
    case kShowPage: {
      const auto index = setup_.page_files.find("index.html");
      if (index == setup_.page_files.end()) {
        return pages.Page(200, "Welcome",
                          "<h1>" + Escape(pages.Title()) +
                              "</h1>\n<p>This board receives "
                              "applications at <code>/api/v1/applications</code>. Its members "
                              "review them on <a href=\"/board\">the board</a>.</p>\n",
                          nullptr);
      }
      Response response = http::Reply(200, "text/html; charset=utf-8", BoardPage(index->second));
      // The policy of Harden would block the scripts and WebAssembly that a show's page may bring,
      // so here only framing is forbidden.
      response.With("X-Content-Type-Options", "nosniff")
          .With("Referrer-Policy", "same-origin")
          .With("Content-Security-Policy", "frame-ancestors 'none'");
      return response;
    }
    case kForm: {
      Response response =
          http::Reply(200, "application/octet-stream", FormDownload(setup_.form, setup_.form_toml));
      // A browser may keep the form but has to ask again before using it, so applicants don't fill
      // in an old form from the cache.
      response.With("Cache-Control", "no-cache");
      response.With("X-Content-Type-Options", "nosniff");
      return response;
    }
    case kHealth: {
      // Asks the database too, so a monitor sees 503 while the process runs but its store doesn't
      // answer.
      const bool up = repository_.Ping();
      return http::Reply(up ? 200 : 503, "text/plain; charset=utf-8",
                         up ? "ok\n" : "the database does not answer\n");
    }
    case kSubmitPreflight:
    case kSubmit: {
      // Pages hosted elsewhere may submit when listed; the board's own page
      // sends its own origin or none.
      std::optional<std::string> allow_origin;
      // There are three cases: no Origin, or the board's own, leaves allow_origin empty and adds
      // no CORS headers; a listed origin is echoed back; any other gets a 403 without those
      // headers, so the page there can't read even the reply.
      if (request.HasHeader("origin")) {
        const std::string origin(request.Header("origin"));
        if (origin != settings.PublicOrigin()) {
          if (!Listed(settings.allowed_origins, origin)) {
            return JsonError(403, "this board takes no applications from pages at that origin");
          }
          allow_origin = origin;
        }
      }
      // Wraps each reply from here on, errors included, because a page on another origin can read
      // a reply only with this header. Vary tells caches that the reply depends on the Origin
      // sent.
      const auto cors = [&](Response response) {
        if (allow_origin) {
          response.With("Access-Control-Allow-Origin", *allow_origin).With("Vary", "Origin");
        }
        return response;
      };
      // Browsers send this request first because the content type and the extra headers of a
      // submission go beyond what a page may send elsewhere unasked. A header that submissions
      // start to use must join the list below. The answer may be reused for 600 seconds. A 204 has
      // no body, so the headers that describe one are cleared.
      if (match.route == kSubmitPreflight) {
        Response response = http::Reply(204, "text/plain", "");
        response.headers.clear();
        response.With("Access-Control-Allow-Methods", "POST")
            .With("Access-Control-Allow-Headers",
                  "Content-Type, Idempotency-Key, X-Moonform-Source")
            .With("Access-Control-Max-Age", "600");
        return cors(std::move(response));
      }
      // The checks from here to the parsing run before the insert that counts the limits, so a
      // file refused by them uses up none of the sender's allowance.
      if (MediaType(request.Header("content-type")) != "application/octet-stream") {
        return cors(JsonError(415, "send the application file as application/octet-stream"));
      }
      if (request.body.size() > static_cast<std::size_t>(settings.max_body_bytes)) {
        return cors(JsonError(413, "the file is larger than this board takes"));
      }
      // Names one submission: sent again with the same key, say after a lost reply, it gets the
      // stored application's id and status 200 instead of being stored twice.
      const std::string_view key = request.Header("idempotency-key");
      if (!TokenText(key, 16, 128)) {
        return cors(JsonError(400,
                              "send an Idempotency-Key header: 16 to 128 letters, digits, - or _, "
                              "made once per application"));
      }
      std::string source = "unknown";
      if (request.HasHeader("x-moonform-source")) {
        const std::string_view sent = request.Header("x-moonform-source");
        if (std::find(std::begin(kSources), std::end(kSources), sent) == std::end(kSources)) {
          return cors(JsonError(
              400, "X-Moonform-Source must be one of page, window, terminal, door, headless"));
        }
        source = std::string(sent);
      }
      const ApplicationReading reading = ReadApplication(setup_.form, request.body);
      if (!reading.content) {
        // The fallback makes sure that the reply has a line and an expected text even when the
        // reader gave no fault.
        const ApplicationFault fault =
            reading.fault.value_or(ApplicationFault{1, "an application"});
        return cors(Json(422,
                         "{\"error\":\"this is not an application of this board's form\","
                         "\"line\":" +
                             std::to_string(fault.line) + ",\"expected\":\"" +
                             JsonEscape(fault.expected) + "\"}"));
      }
      store::NewApplication application;
      application.idempotency_key = std::string(key);
      application.bytes = request.body;
      application.handle = reading.content->handle;
      application.role = reading.content->role_header;
      for (const ApplicationAnswer& answer : reading.content->answers) {
        application.answers.push_back({answer.label, answer.answer});
      }
      application.source = source;
      application.received = now;
      // Title and digest are stored with each application because the board's form may change
      // later; the application's page shows the title kept here, not the present one.
      application.form_title = setup_.identity.title;
      application.form_digest = setup_.identity.digest;
      application.notify = notifier_ != nullptr;
      // The limits are counted in the insert's own transaction: one commit a
      // submission, and a retry of a stored key counts nothing.
      const store::InsertResult stored = repository_.InsertApplication(
          application, {{"submit:" + context.address, settings.submissions_per_address_per_hour,
                         std::chrono::hours(1)},
                        {"submit:*", settings.submissions_per_hour, std::chrono::hours(1)}});
      // Two limits apply, one for the client's address and one, "submit:*", for the whole board,
      // so that many addresses together still meet a bound. The defaults are 10 and 1000 an hour.
      if (!stored.limit.allowed) {
        // At least 1, since retry_at can be no later than now and a Retry-After of 0 would send
        // the client straight back.
        const auto wait = std::max<std::int64_t>(1, (stored.limit.retry_at - now).count());
        Response response = cors(JsonError(429, "too many applications; try again later"));
        response.With("Retry-After", std::to_string(wait));
        return response;
      }
      // Comes after the insert, so the new application is stored by the time the notifier looks. A
      // retry with a known key has nothing new to announce.
      if (notifier_ && !stored.existing) notifier_->Wake();
      const std::string address =
          settings.PublicUrl() + "/board/applications/" + std::to_string(stored.id);
      // Status 201 means stored now, 200 stored earlier under the same key; the id and the address
      // are given either way.
      Response response =
          cors(Json(stored.existing ? 200 : 201, "{\"id\":" + std::to_string(stored.id) +
                                                     ",\"url\":\"" + JsonEscape(address) + "\"}"));
      response.With("Location", address);
      return response;
    }
    case kApiList: {
      find_session();
      // A 401 in JSON rather than a redirect, since a script would follow the redirect and get a
      // login page in place of its data.
      if (!context.session) return JsonError(401, "log in on the board first");
      const store::ApplicationList list = repository_.ListApplications({});
      std::string body = "{\"applications\":[";
      for (std::size_t i = 0; i < list.applications.size(); ++i) {
        const store::ApplicationSummary& a = list.applications[i];
        // The comma goes before each item but the first, so an empty list still gives a valid [].
        body += (i ? "," : "") + std::string("{\"id\":") + std::to_string(a.id) + ",\"handle\":\"" +
                JsonEscape(a.handle) + "\",\"role\":\"" + JsonEscape(a.role) + "\",\"status\":\"" +
                std::string(store::StatusName(a.status)) + "\"}";
      }
      body += "],\"total\":" + std::to_string(list.total) + "}";
      return Json(200, std::move(body));
    }
    case kStylesheet: {
      Response response = http::Reply(200, "text/css; charset=utf-8", stylesheet_);
      // Browsers may keep showing the old styles for up to an hour after an update.
      response.With("X-Content-Type-Options", "nosniff").With("Cache-Control", "max-age=3600");
      return response;
    }
    case kGlyphs: {
      Response response = http::Reply(200, "image/bmp", std::string(kGlyphSprite));
      response.With("X-Content-Type-Options", "nosniff").With("Cache-Control", "max-age=3600");
      return response;
    }
    case kLoginPage: {
      find_session();
      if (context.session) return Redirect("/board");
      // Before login there is no session and so no CSRF token. Instead one random token goes into
      // both the hidden field and a cookie, and the login must bring back the two alike; another
      // site can't read the cookie to fill in the field. It lasts an hour.
      const std::string login_token = accounts::RandomToken();
      std::string body = "<h1>Log in</h1>\n";
      if (repository_.ListMembers().empty()) {
        body +=
            "<p class=\"notice\">This board has no member yet: add one with: "
            "<code>moonform-board member add NAME</code></p>\n";
      }
      body +=
          "<form method=\"post\" action=\"/board/login\">\n" +
          Pages::Hidden("login_token", login_token) +
          "\n<label for=\"name\">Name</label>\n"
          "<input id=\"name\" name=\"name\" autocomplete=\"username\" required maxlength=\"32\">\n"
          "<label for=\"password\">Password</label>\n"
          "<input id=\"password\" name=\"password\" type=\"password\" "
          "autocomplete=\"current-password\" required maxlength=\"1024\">\n"
          "<p><button type=\"submit\">Log in</button></p>\n</form>\n";
      Response response = pages.Page(200, "Log in", body, nullptr);
      response.With("Set-Cookie", pages.Cookie(pages.LoginCookieName(), login_token, 3600));
      return response;
    }
    case kLogin: {
      if (!same_origin()) return refused("This form may only be sent from the board's own page.");
      const auto fields = http::ParseFormFields(request.body);
      const auto cookie = http::CookieValue(request.Header("cookie"), pages.LoginCookieName());
      const std::string_view sent_token =
          fields ? FieldValue(*fields, "login_token").value_or("") : std::string_view{};
      // The cookie's length is checked before the comparison, since an empty cookie and a missing
      // field would otherwise count as equal.
      if (!fields || !cookie || !TokenText(*cookie, 64, 64) ||
          !accounts::ConstantTimeEqual(*cookie, sent_token)) {
        return refused("The login form has expired; open the login page again.");
      }
      const std::string name(FieldValue(*fields, "name").value_or(""));
      const std::string_view password = FieldValue(*fields, "password").value_or("");
      // Draws the form again with a new token and cookie, so the member can try once more without
      // opening the login page anew.
      const auto again = [&](int status, std::string_view message) {
        const std::string login_token = accounts::RandomToken();
        Response response = pages.Page(
            status, "Log in",
            "<h1>Log in</h1>\n<p class=\"message\" role=\"alert\">" + Escape(message) +
                "</p>\n<form method=\"post\" action=\"/board/login\">\n" +
                Pages::Hidden("login_token", login_token) +
                "\n<label for=\"name\">Name</label>\n<input id=\"name\" name=\"name\" "
                "autocomplete=\"username\" required maxlength=\"32\">\n<label "
                "for=\"password\">Password</label>\n<input id=\"password\" name=\"password\" "
                "type=\"password\" autocomplete=\"current-password\" required "
                "maxlength=\"1024\">\n<p><button type=\"submit\">Log in</button></p>\n</form>\n",
            nullptr);
        response.With("Set-Cookie", pages.Cookie(pages.LoginCookieName(), login_token, 3600));
        return response;
      };
      // An invalid name is not looked up, but its failure still counts, under the one key ending
      // in "?". That character can't occur in a valid name, so the key meets no member's, and
      // made-up names of odd characters don't each create a key.
      const bool valid_name = ValidMemberName(name);
      const std::string account_key = "login-fail:member:" + (valid_name ? name : "?");
      const std::string address_key = "login-fail:address:" + context.address;
      // Failed logins slow an account and an address down: over the limit,
      // the password isn't even tried until the oldest failure is 15
      // minutes old.
      if (repository_.CountEvents(account_key, kLoginWindow, now) >=
              settings.failed_logins_per_account ||
          repository_.CountEvents(address_key, kLoginWindow, now) >=
              settings.failed_logins_per_address) {
        // Refused before any hash is computed, and even the right password is turned away. With
        // the default of 5 for an account, five failures within the window stop the sixth try. A
        // try refused here records no event, so repeating it doesn't lengthen the wait.
        Response response =
            again(429, "Too many failed logins; wait a quarter of an hour and try again.");
        response.With("Retry-After", std::to_string(std::chrono::seconds(kLoginWindow).count()));
        return response;
      }
      const std::optional<store::Member> member =
          valid_name ? repository_.GetMember(name) : std::nullopt;
      // For an unknown name the comma operator verifies against the dummy hash, throws the result
      // away and gives false. Without that work the quicker reply would show which names exist.
      const bool right = member ? hasher_.Verify(member->password_hash, password)
                                : (hasher_.Verify(dummy_hash_, password), false);
      if (!right) {
        // Both keys get the failure: many passwords tried on one name meet the account's limit,
        // and many names tried from one address meet the address's. A later successful login
        // doesn't clear them; they count until they leave the window.
        repository_.RecordEvent(account_key, now);
        repository_.RecordEvent(address_key, now);
        return again(401, "Wrong name or password.");
      }
      // A new session at every login; one the browser held before ends.
      find_session();
      if (context.session) repository_.DeleteSession(context.session_token);
      const std::optional<store::NewSession> session = repository_.CreateSession(member->name, now);
      if (!session) return again(401, "Wrong name or password.");  // removed meanwhile
      Response response = Redirect("/board");
      const auto seconds = std::chrono::seconds(policy.absolute).count();
      // The cookie lives for the absolute limit; the idle limit isn't in it and is applied through
      // the policy given to FindSession.
      response.With("Set-Cookie", pages.Cookie(pages.SessionCookieName(), session->token, seconds));
      // The login token has been used, so the browser is told to drop it.
      response.With("Set-Cookie", pages.Cookie(pages.LoginCookieName(), "", 0));
      return response;
    }
    default:
      break;
  }

  // Everything below is for members.
  find_session();
  // The address asked for isn't kept, so after logging in the member lands on the list.
  if (!context.session) return Redirect("/board/login");
  const store::Session& session = *context.session;
  std::optional<std::vector<http::Field>> fields;
  // The members' routes that change something are all POST, so this block covers them together. A
  // GET route in the switch below must change nothing, as it passes none of these checks.
  if (request.method == "POST") {
    if (!same_origin()) return refused("Changes may only be sent from the board's own pages.");
    if (MediaType(request.Header("content-type")) != "application/x-www-form-urlencoded") {
      return refused("The board takes its forms as a browser sends them.");
    }
    fields = http::ParseFormFields(request.body);
    const std::string_view csrf =
        fields ? FieldValue(*fields, "csrf").value_or("") : std::string_view{};
    // Past this point fields holds a value for any POST, which is why the cases below use it
    // without checking.
    if (!fields || !accounts::ConstantTimeEqual(csrf, session.csrf_token)) {
      return refused("The page was too old or not the board's; open it again and repeat.");
    }
  }
  // Only routes with {id} use id and back; for the others id is 0 and back leads nowhere.
  const std::int64_t id = context.ids.empty() ? 0 : context.ids.front();
  const std::string back = "/board/applications/" + std::to_string(id);

  switch (static_cast<RouteId>(match.route)) {
    case kLogout: {
      // Ending the session in the repository is what logs the member out: a copy of the cookie
      // stops working too, whatever the browser does with its own.
      repository_.DeleteSession(context.session_token);
      Response response = Redirect("/board/login");
      response.With("Set-Cookie", pages.Cookie(pages.SessionCookieName(), "", 0));
      return response;
    }
    case kList: {
      const auto query = http::ParseFormFields(request.query);
      store::ListFilter filter;
      filter.limit = kPageSize;
      if (query) {
        // The "every role" and "every status" options send an empty value, which has to mean no
        // filter rather than a role with an empty name.
        if (const auto role = FieldValue(*query, "role"); role && !role->empty()) {
          filter.role = std::string(*role);
        }
        if (const auto status = FieldValue(*query, "status"); status && !status->empty()) {
          filter.status = store::StatusNamed(*status);
        }
        if (const auto page = FieldValue(*query, "page")) {
          // Six digits at most, so stoll can neither overflow nor throw: page 999999 gives the
          // offset 49999900. Page 3 gives 100. A 0 or other text leaves the offset as it is, at
          // the first page.
          const std::optional<std::int64_t> number =
              TokenText(*page, 1, 6) && std::all_of(page->begin(), page->end(), ::isdigit)
                  ? std::optional<std::int64_t>(std::stoll(std::string(*page)))
                  : std::nullopt;
          if (number && *number > 0) filter.offset = (*number - 1) * kPageSize;
        }
      }
      const store::ApplicationList list = repository_.ListApplications(filter);
      std::string body = "<h1>Applications</h1>\n<ul class=\"counts\" aria-label=\"By status\">\n";
      for (const store::Status status : store::kStatuses) {
        // The counts are indexed by the status's own number, so a new status needs its place in
        // that array as well.
        body += "<li>" + Escape(store::StatusName(status)) + ": <strong>" +
                std::to_string(list.counts[static_cast<int>(status)]) + "</strong></li>\n";
      }
      body +=
          "</ul>\n<form method=\"get\" action=\"/board\">\n<label for=\"role\">Role</label>\n"
          "<select id=\"role\" name=\"role\"><option value=\"\">every role</option>\n";
      for (const FormRole& role : setup_.form.roles) {
        const std::string header = pc::Cp437ToUtf8(role.header);
        // The value sent is the header in UTF-8, the form in which applications are filtered; the
        // visible text is the role's word.
        body += "<option value=\"" + Escape(header) + "\"" +
                (filter.role == header ? " selected" : "") + ">" + Escape(role.word.text) +
                "</option>\n";
      }
      body +=
          "</select>\n<label for=\"status\">Status</label>\n<select id=\"status\" "
          "name=\"status\"><option value=\"\">every status</option>\n";
      for (const store::Status status : store::kStatuses) {
        const std::string name(store::StatusName(status));
        body += "<option value=\"" + name + "\"" + (filter.status == status ? " selected" : "") +
                ">" + name + "</option>\n";
      }
      body += "</select>\n<p><button type=\"submit\">Show</button></p>\n</form>\n";
      if (list.applications.empty()) {
        body += "<p>No application yet.</p>\n";
      } else {
        body +=
            "<div class=\"wide\"><table>\n<caption>Newest first</caption>\n<thead><tr>"
            "<th scope=\"col\">Handle</th><th scope=\"col\">Role</th><th "
            "scope=\"col\">Status</th><th scope=\"col\">Sent from</th><th "
            "scope=\"col\">Received</th></tr></thead>\n<tbody>\n";
        for (const store::ApplicationSummary& a : list.applications) {
          body += "<tr><td><a href=\"/board/applications/" + std::to_string(a.id) + "\">" +
                  Escape(a.handle.empty() ? "(no handle)" : a.handle) + "</a></td><td>" +
                  Escape(pages.RoleName(a.role)) + "</td><td>" +
                  Escape(store::StatusName(a.status)) + "</td><td>" + Escape(a.source) +
                  "</td><td>" + TimeText(a.received) + "</td></tr>\n";
        }
        body += "</tbody>\n</table></div>\n";
        // The position of the last row shown. With 120 applications, page 2 has offset 50 and ends
        // at 100, so both links appear; page 3 ends at 120 and has only "Newer". The offset test
        // keeps that link on a last page.
        const std::int64_t shown_to =
            filter.offset + static_cast<std::int64_t>(list.applications.size());
        if (shown_to < list.total || filter.offset > 0) {
          const std::int64_t page = filter.offset / kPageSize + 1;
          std::string keep;
          if (filter.role) keep += "&amp;role=" + Escape(*filter.role);
          if (filter.status)
            keep += "&amp;status=" + std::string(store::StatusName(*filter.status));
          body += "<nav aria-label=\"Pages\"><p>";
          if (page > 1) {
            body += "<a href=\"/board?page=" + std::to_string(page - 1) + keep + "\">Newer</a> ";
          }
          if (shown_to < list.total) {
            body += "<a href=\"/board?page=" + std::to_string(page + 1) + keep + "\">Older</a>";
          }
          body += "</p></nav>\n";
        }
      }
      return pages.Page(200, "Applications", body, &session);
    }
    case kApplication:
    case kDownload: {
      const std::optional<store::Application> application = repository_.GetApplication(id);
      if (!application) {
        return pages.Page(404, "Not found",
                          "<h1>Not found</h1>\n<p>There is no such application (it may have "
                          "been deleted).</p>\n<p><a href=\"/board\">Back to the list</a></p>\n",
                          &session);
      }
      const store::ApplicationSummary& summary = application->summary;
      if (match.route == kDownload) {
        std::string name;
        // Keeps letters and digits only, so no quote or line break from an applicant gets into the
        // header. For application 7, "Neo 99!" gives Neo_99_-7.APP. The cut at 8 counts bytes.
        for (const char c : summary.handle.substr(0, 8)) {
          name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
        }
        if (name.empty()) name = "application";
        Response response = http::Reply(200, "application/octet-stream", application->bytes);
        response.With("Content-Disposition",
                      "attachment; filename=\"" + name + "-" + std::to_string(id) + ".APP\"");
        Harden(response);
        return response;
      }
      const std::string handle = summary.handle.empty() ? "(no handle)" : summary.handle;
      // One hidden field, reused by each form on this page, since the token belongs to the session
      // and not to a form.
      const std::string csrf = Pages::Hidden("csrf", session.csrf_token);
      // To a screen reader the glyph cells are a single picture, so the same bytes follow as text
      // converted from code page 437.
      std::string body =
          "<h1>" + Escape(handle) + "</h1>\n<p>" + Escape(pages.RoleName(summary.role)) +
          ", received " + TimeText(summary.received) + ", sent from: " + Escape(summary.source) +
          ". Form: " + Escape(application->form_title) + ".</p>\n" + DeliveryLine(id) +
          "<div class=\"layout\">\n<section aria-labelledby=\"file\">\n"
          "<h2 id=\"file\">The file</h2>\n<div class=\"screen\" role=\"img\" "
          "aria-label=\"The application file as a PC shows it; its text is "
          "below\">\n" +
          GlyphRows(application->bytes) +
          "</div>\n<details><summary>The file as text</summary><pre "
          "class=\"text\">" +
          Escape(pc::Cp437ToUtf8(application->bytes)) + "</pre></details>\n<p><a href=\"" + back +
          "/file\">Download the file</a></p>\n</section>\n"
          "<section aria-labelledby=\"answers\">\n<h2 id=\"answers\">Answers</h2>\n"
          "<table>\n<thead><tr><th scope=\"col\">Question</th><th "
          "scope=\"col\">Answer</th></tr></thead>\n<tbody>\n";
      for (const store::Answer& answer : application->answers) {
        body += "<tr><th scope=\"row\">" + Escape(answer.label) + "</th><td>" +
                Escape(answer.answer) + "</td></tr>\n";
      }
      body += "</tbody>\n</table>\n</section>\n</div>\n";

      const std::vector<store::VoteEntry> votes = repository_.Votes(id);
      // Indexed by the vote's number: the line below reads 0 as for, 1 as against and 2 as
      // abstaining, so the order of that enum matters here.
      int tally[3] = {};
      for (const store::VoteEntry& vote : votes) ++tally[static_cast<int>(vote.vote)];
      body += "<section aria-labelledby=\"votes\">\n<h2 id=\"votes\">Votes</h2>\n<p>For: <strong>" +
              std::to_string(tally[0]) + "</strong>, against: <strong>" + std::to_string(tally[1]) +
              "</strong>, abstaining: <strong>" + std::to_string(tally[2]) + "</strong></p>\n";
      if (!votes.empty()) {
        body +=
            "<table>\n<thead><tr><th scope=\"col\">Member</th><th scope=\"col\">Vote</th><th "
            "scope=\"col\">When</th></tr></thead>\n<tbody>\n";
        for (const store::VoteEntry& vote : votes) {
          body += "<tr><td>" + Escape(vote.member) + "</td><td>" +
                  Escape(store::VoteName(vote.vote)) + "</td><td>" + TimeText(vote.at) +
                  "</td></tr>\n";
        }
        body += "</tbody>\n</table>\n";
      }
      // The pressed button sends its own value as "vote", so one form serves all three choices.
      body += "<form method=\"post\" action=\"" + back + "/vote\">" + csrf +
              "<button type=\"submit\" name=\"vote\" value=\"for\">Vote for</button> "
              "<button type=\"submit\" name=\"vote\" value=\"against\">Vote against</button> "
              "<button type=\"submit\" name=\"vote\" value=\"abstain\">Abstain</button></form>\n"
              "</section>\n";

      body += "<section aria-labelledby=\"status\">\n<h2 id=\"status\">Status</h2>\n<p>" +
              Escape(store::StatusName(summary.status));
      // While no member has set the status there is no name to show, and the time is left out with
      // it.
      if (!application->status_by.empty()) {
        body +=
            ", set by " + Escape(application->status_by) + " " + TimeText(application->status_at);
      }
      body += "</p>\n<form method=\"post\" action=\"" + back + "/status\">" + csrf +
              "<label for=\"new-status\">New status</label><select id=\"new-status\" "
              "name=\"status\">";
      for (const store::Status status : store::kStatuses) {
        const std::string name(store::StatusName(status));
        body += "<option value=\"" + name + "\"" + (status == summary.status ? " selected" : "") +
                ">" + name + "</option>";
      }
      body += "</select> <button type=\"submit\">Set</button></form>\n</section>\n";

      body += "<section aria-labelledby=\"notes\">\n<h2 id=\"notes\">Notes</h2>\n";
      for (const store::Note& note : repository_.Notes(id)) {
        body += "<article><p><strong>" + Escape(note.member) + "</strong>, " + TimeText(note.at) +
                "</p><pre class=\"text\">" + Escape(note.text) + "</pre></article>\n";
      }
      body += "<form method=\"post\" action=\"" + back + "/note\">" + csrf +
              "<label for=\"note\">A note for the other members</label><textarea id=\"note\" "
              "name=\"text\" rows=\"3\" maxlength=\"" +
              std::to_string(kMaxNoteBytes) +
              "\" required></textarea><p><button type=\"submit\">Add the note</button></p>"
              "</form>\n</section>\n";

      body +=
          "<section aria-labelledby=\"audit\">\n<h2 id=\"audit\">Changes</h2>\n<table>\n"
          "<thead><tr><th scope=\"col\">When</th><th scope=\"col\">Who</th><th "
          "scope=\"col\">What</th></tr></thead>\n<tbody>\n";
      for (const store::AuditEntry& entry : repository_.Audit(id)) {
        // An entry without a member's name is shown as the applicant's own doing.
        body += "<tr><td>" + TimeText(entry.at) + "</td><td>" +
                Escape(entry.member.empty() ? "(the applicant)" : entry.member) + "</td><td>" +
                Escape(entry.action) + (entry.detail.empty() ? "" : ": " + Escape(entry.detail)) +
                "</td></tr>\n";
      }
      body += "</tbody>\n</table>\n</section>\n";

      body +=
          "<section aria-labelledby=\"forget\">\n<h2 id=\"forget\">Delete</h2>\n<p>Deleting "
          "removes the application, its votes and notes for good (an applicant may ask "
          "to be forgotten).</p>\n<form method=\"post\" action=\"" +
          back + "/delete\">" + csrf +
          "<label><input type=\"checkbox\" name=\"confirm\" value=\"yes\" required> Yes, "
          "delete it</label><p><button type=\"submit\">Delete the application</button></p>"
          "</form>\n</section>\n";
      return pages.Page(200, handle, body, &session);
    }
    case kSettings:
    case kSendTest: {
      const std::string csrf = Pages::Hidden("csrf", session.csrf_token);
      std::string body =
          "<h1>Settings</h1>\n<section aria-labelledby=\"notify\">\n"
          "<h2 id=\"notify\">Notifications</h2>\n";
      // Ends the test route as well, so below this point notifier_ is not null.
      if (!notifier_) {
        body +=
            "<p>No notifications are sent: the board's settings have no <code>[notify]</code> "
            "webhook.</p>\n</section>\n";
        return pages.Page(200, "Settings", body, &session);
      }
      if (match.route == kSendTest) {
        // The reply waits for the test's outcome, whose wording completes this sentence. It is
        // shown here without a redirect, so reloading the page sends the test once more.
        body += "<p class=\"notice\" role=\"status\">The test was " +
                Escape(notifier_->SendTest()) + ".</p>\n";
      }
      const notify::Setup& n = notifier_->setup();
      // The address goes through ShownWebhook because a webhook's URL can carry the token that
      // lets one post to the chat.
      body += "<p>Each new application is announced to " + Escape(notify::ShownWebhook(n.webhook)) +
              " (" +
              (n.format == notify::Format::kDiscord ? "Discord's"
               : n.format == notify::Format::kSlack ? "Slack's"
                                                    : "the board's own signed") +
              " message).</p>\n<form method=\"post\" action=\"/board/settings/test\">" + csrf +
              "<p><button type=\"submit\">Send a test</button></p></form>\n";
      const std::vector<store::DeliveryStatus> failed = repository_.FailedDeliveries(50);
      body += "<h3>Not delivered</h3>\n";
      if (failed.empty()) {
        body += "<p>None.</p>\n";
      } else {
        body +=
            "<div class=\"wide\"><table>\n<tr><th scope=\"col\">Application</th>"
            "<th scope=\"col\">Attempts</th><th scope=\"col\">Last answer</th>"
            "<th scope=\"col\">When</th></tr>\n";
        for (const store::DeliveryStatus& d : failed) {
          body += "<tr><td><a href=\"/board/applications/" + std::to_string(d.application_id) +
                  "\">" + std::to_string(d.application_id) + "</a></td><td>" +
                  std::to_string(d.attempts) + "</td><td>" + Escape(d.detail) + "</td><td>" +
                  TimeText(d.updated) + "</td></tr>\n";
        }
        body += "</table></div>\n";
      }
      body += "</section>\n";
      return pages.Page(200, "Settings", body, &session);
    }
    case kVote: {
      const auto vote = store::VoteNamed(FieldValue(*fields, "vote").value_or(""));
      if (!vote) return refused("A vote is for, against or abstain.");
      // When SetVote reports false the member goes to the list instead of back to the application;
      // the status and note cases do the same.
      if (!repository_.SetVote(id, session.member, *vote, now)) return Redirect("/board");
      return Redirect(back);
    }
    case kStatus: {
      const auto status = store::StatusNamed(FieldValue(*fields, "status").value_or(""));
      // The message spells out the status names, so it has to follow any change of them.
      if (!status) return refused("A status is new, voting, accepted or declined.");
      if (!repository_.SetStatus(id, *status, session.member, now)) return Redirect("/board");
      return Redirect(back);
    }
    case kNote: {
      std::string text(FieldValue(*fields, "text").value_or(""));
      // Browsers send the line ends of a form as CR LF. The CRs go before the check below, which
      // would otherwise refuse each note of more than one line.
      text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
      const bool clean = std::none_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes of 0x80 and above could be negative and so fall below 0x20, and
        // a note with an accented letter would be refused.
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\n' && b != '\t') || b == 0x7F;
      });
      if (text.empty() || text.size() > kMaxNoteBytes || !clean) {
        return refused("A note is 1 to 2000 characters of plain text.");
      }
      if (!repository_.AddNote(id, session.member, text, now)) return Redirect("/board");
      return Redirect(back);
    }
    case kDelete: {
      // The checkbox's required attribute binds only browsers, so the box is checked again here. A
      // missing field is unequal to "yes" as well.
      if (FieldValue(*fields, "confirm") != "yes") {
        return refused("Tick the box to confirm the deletion.");
      }
      repository_.DeleteApplication(id, session.member, now);
      // Leads to the list, since the application's own page would now answer 404.
      return Redirect("/board");
    }
    default:
      // Reached only by a route that has a RouteId but no case in either switch.
      return pages.Page(404, "Not found", "<h1>Not found</h1>\n", &session);
  }
}

}  // namespace moonform::board::site
