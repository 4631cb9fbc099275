// SPDX-License-Identifier: GPL-2.0-or-later
#include "board/notify/notify.h"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace moonform::board::notify {

namespace {

// Builds webhook messages, signs and posts them, and retries them from a background thread. The
// thread claims one due delivery from the store, turns it into a body, posts it through libcurl,
// lets the status choose delivered, failed or pending, and writes that back before it claims the
// next. Signing and deciding work from their arguments alone; the stop and wake flags pass between
// threads under one mutex. A test message takes the same posting path on its caller's thread and
// leaves the store alone. The JSON is put together by hand, so its text values must go through the
// escaper below.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (b < 0x20) {
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 15]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string Iso8601(store::Time at) {
  const std::time_t t = at.time_since_epoch().count();
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::string Link(const Setup& setup, std::int64_t id) {
  std::string base = setup.board_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/board/applications/" + std::to_string(id);
}

// A chat's line: plain words, the handle in it as given (the chats escape
// nothing of a JSON string; their markup is harmless in a notice).
std::string ChatBody(const Setup& setup, const std::string& line) {
  // Any format but kDiscord gets Slack's key here, so callers rule out kStandard first.
  return std::string("{") + (setup.format == Format::kDiscord ? "\"content\":" : "\"text\":") +
         JsonText(line) + "}";
}

std::optional<std::int64_t> RetryAfterOf(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most nine digits reach stoll, so it cannot overflow. A longer run becomes 999999999
    // seconds, which on a 429 lands past Decide's three-day limit.
    if (value.size() > 9) return std::int64_t{999999999};
    return std::stoll(std::string(value));
  }
  // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
  const std::time_t when = curl_getdate(std::string(value).c_str(), nullptr);
  if (when < 0) return std::nullopt;
  // A date already past gives 0, which keeps -1 free to mean "no Retry-After" in the Answer.
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(when - std::time(nullptr)));
}

struct Exchange {
  std::optional<std::int64_t> retry_after;
  std::size_t body_bytes = 0;
};

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  const std::size_t bytes = size * count;
  const std::string_view line(data, bytes);
  constexpr std::string_view kName = "retry-after:";
  // Header names ignore case, so the name is lowered first. For "Retry-After: 120" the first 12
  // characters match, and " 120" with its line end goes to the parser, which trims both sides.
  if (line.size() > kName.size()) {
    std::string name(line.substr(0, kName.size()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kName)
      static_cast<Exchange*>(user)->retry_after = RetryAfterOf(line.substr(kName.size()));
  }
  return bytes;
}

// The receiver's body is not read, only counted (and cut off when large).
std::size_t OnBody(char*, std::size_t size, std::size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  exchange->body_bytes += size * count;
  // Returning 0 makes libcurl stop with CURLE_WRITE_ERROR once the running total passes 65536
  // bytes. Post expects that error and keeps the status it already has.
  return exchange->body_bytes > 64 * 1024 ? 0 : size * count;
}

}  // namespace

Library::Library() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
}
Library::~Library() {
  curl_global_cleanup();
}

std::optional<std::string> SecretFromFile(std::string_view text) {
  // One line break at most is dropped, an LF and then a CR before it; spaces or further blank
  // lines stay part of the secret.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  constexpr std::string_view kPrefix = "whsec_";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::string(text);
  const std::string_view encoded = text.substr(kPrefix.size());
  // Base64 decodes to fewer bytes than it has characters (44 with padding give 32), so a buffer of
  // the encoded size is enough until `length` cuts it.
  std::string key(encoded.size(), '\0');
  std::size_t length = 0;
  // No end pointer is passed, so libsodium fails on characters left over after the base64 instead
  // of ignoring them.
  if (encoded.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(key.data()), key.size(), encoded.data(),
                        encoded.size(), nullptr, &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length == 0) {
    return std::nullopt;
  }
  key.resize(length);
  return key;
}

std::string Body(const Setup& setup, const store::ApplicationSummary& a) {
  const std::string link = Link(setup, a.id);
  if (setup.format != Format::kStandard) {
    return ChatBody(setup, "New application: " + a.handle + " for " + a.role + " - " + link);
  }
  // The timestamp is the time of receipt, not of sending, so a retry of the same application
  // repeats the same body. The sending time travels in the webhook-timestamp header.
  return "{\"type\":\"application.received\",\"timestamp\":" + JsonText(Iso8601(a.received)) +
         ",\"data\":{\"id\":" + std::to_string(a.id) + ",\"handle\":" + JsonText(a.handle) +
         ",\"role\":" + JsonText(a.role) + ",\"received\":" + JsonText(Iso8601(a.received)) +
         ",\"url\":" + JsonText(link) + "}}";
}

std::string TestBody(const Setup& setup, store::Time at) {
  std::string base = setup.board_url;
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (setup.format != Format::kStandard) {
    return ChatBody(setup,
                    "A test from the board at " + base + "/board: its notifications arrive.");
  }
  return "{\"type\":\"board.test\",\"timestamp\":" + JsonText(Iso8601(at)) +
         ",\"data\":{\"url\":" + JsonText(base + "/board") + "}}";
}

std::string Signature(std::string_view secret, std::string_view id, std::int64_t timestamp,
                      std::string_view body) {
  const std::string stamp = std::to_string(timestamp);
  crypto_auth_hmacsha256_state state;
  // The multi-part calls take a key of any length, which a raw file secret needs; the one-shot
  // call wants exactly 32 bytes.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()),
                              secret.size());
  const auto feed = [&](std::string_view part) {
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                                  part.size());
  };
  // The parts are hashed as one run of bytes: id "m1", time 100 and body "{}" sign as "m1.100.{}".
  // The receiver rebuilds that text from the headers and the body, so Post must send the very
  // values signed here.
  feed(id);
  feed(".");
  feed(stamp);
  feed(".");
  feed(body);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_final(&state, mac);
  char encoded[sodium_base64_ENCODED_LEN(crypto_auth_hmacsha256_BYTES,
                                         sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(encoded, sizeof encoded, mac, sizeof mac, sodium_base64_VARIANT_ORIGINAL);
  return std::string("v1,") + encoded;
}

Answer Post(const Setup& setup, std::string_view id, std::int64_t timestamp,
            std::string_view body) {
  Answer answer;
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    answer.error = "libcurl could not start";
    return answer;
  }
  struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void Add(const std::string& line) {
      // On failure curl_slist_append returns null and leaves the old list intact; storing that
      // null would leak it.
      if (curl_slist* more = curl_slist_append(list, line.c_str())) list = more;
    }
  } headers;
  headers.Add("Content-Type: application/json");
  headers.Add("User-Agent: moonform-board");
  headers.Add("webhook-id: " + std::string(id));
  headers.Add("webhook-timestamp: " + std::to_string(timestamp));
  headers.Add("webhook-signature: " + Signature(setup.secret, id, timestamp, body));
  headers.Add("Expect:");
  Exchange exchange;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, setup.webhook.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect therefore comes back as its 3xx status, which Decide takes as final.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.list);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, and a string_view need not end in a NUL, so `body`
  // must outlive the perform call and its size must be set.
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  const CURLcode done = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  answer.status = static_cast<int>(status);
  // A write error with a status is OnBody's cut-off, so a 200 with a huge page still counts as
  // 200. Other errors, such as a timeout halfway through the body, wipe the status and lead to a
  // retry.
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && status > 0)) {
    answer.status = 0;
    // curl's words name the host at most, never the path.
    answer.error = error[0] ? error : curl_easy_strerror(done);
  }
  answer.retry_after = exchange.retry_after.value_or(-1);
  return answer;
}

Decision Decide(const Answer& answer, const store::Delivery& delivery, std::chrono::seconds retry,
                store::Time now, double jitter) {
  Decision decision;
  const int status = answer.status;
  decision.detail =
      status ? "HTTP " + std::to_string(status) : "no answer: " + answer.error.substr(0, 200);
  if (status >= 200 && status < 300) {
    decision.state = store::DeliveryState::kDelivered;
    return decision;
  }
  if (status != 0 && status != 429 && status < 500) {
    decision.state = store::DeliveryState::kFailed;
    return decision;
  }
  // Doubling from `retry`, at most an hour apart; within 25% either way.
  const std::int64_t step = std::min<std::int64_t>(delivery.attempts - 1, 20);
  // With `retry` 30 s, attempt 3 gives 30 * 4 = 120 s, and attempt 8 gives 3840, cut to 3600.
  // Bounding the exponent at 20 keeps the power small however high the count goes.
  const double base = std::min(
      3600.0, static_cast<double>(retry.count()) * std::pow(2.0, static_cast<double>(step)));
  // A base of 120 s spreads from 90 to 150 s. The hour's cap comes before the jitter, so a delay
  // can reach 4500 s.
  auto delay = static_cast<std::int64_t>(std::llround(base * (0.75 + 0.5 * jitter)));
  // Retry-After can lengthen the delay but not shorten it, and the hour's cap does not bind it.
  if (status == 429 && answer.retry_after > delay) delay = answer.retry_after;
  delay = std::max<std::int64_t>(delay, 1);
  // The clock counts whole seconds (`now` is this second's start): one more,
  // so that the next try comes at least `delay` after this one.
  decision.next_at = now + std::chrono::seconds(delay + 1);
  // This tests the next try's time, not the present one, so a 429 asking for a wait of several
  // days ends the delivery now.
  if (decision.next_at > delivery.created + kGiveUpAfter) {
    decision.state = store::DeliveryState::kFailed;
    decision.detail = "gave up after 3 days: " + decision.detail;
    return decision;
  }
  decision.state = store::DeliveryState::kPending;
  return decision;
}

// The thread must stay the last member: members are built in the order they are declared, and Run
// uses the mutex and flags at once. The repository is held by reference and must outlive the
// notifier.
Notifier::Notifier(Setup setup, store::Repository& repository, std::function<store::Time()> now,
                   std::function<void(std::string_view)> log)
    : setup_(std::move(setup)),
      repository_(repository),
      now_(std::move(now)),
      log_(std::move(log)),
      thread_([this] { Run(); }) {}

Notifier::~Notifier() {
  {
    // Setting the flag under the mutex keeps it from changing between the thread's test and its
    // sleep, which would lose the notice.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  woken_.notify_all();
  thread_.join();
}

void Notifier::Wake() {
  {
    std::lock_guard lock(mutex_);
    wake_ = true;
  }
  woken_.notify_all();
}

// Blocks the caller for as long as the exchange takes. The clock and log functions are also used
// by the sending thread, so they must bear calls from two threads at once.
std::string Notifier::SendTest() {
  const store::Time at = now_();
  const std::string id = "msg_test_" + std::to_string(at.time_since_epoch().count());
  const Answer answer = Post(setup_, id, at.time_since_epoch().count(), TestBody(setup_, at));
  std::string said = answer.status ? "HTTP " + std::to_string(answer.status)
                                   : "no answer: " + answer.error.substr(0, 200);
  log_("notify: test: " + said);
  if (answer.status >= 200 && answer.status < 300) return "delivered (" + said + ")";
  return "not delivered (" + said + ")";
}

void Notifier::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
    }
    // Stays false when an exception comes, so a failing store is tried again after the wait below,
    // not in a tight loop.
    bool sent = false;
    try {
      sent = DeliverOne();
    } catch (const store::StoreError& error) {
      log_(std::string("notify: store: ") + error.what());
    } catch (const std::exception& error) {
      // Whatever else went wrong ends this attempt, not the board.
      log_(std::string("notify: unexpected: ") + error.what());
    }
    if (sent) continue;  // more may be due
    std::unique_lock lock(mutex_);
    // A Wake that came while DeliverOne ran has left its flag set, so the wait ends at once. The
    // one-second limit finds retries that come due with no Wake.
    woken_.wait_for(lock, std::chrono::seconds(1), [&] { return stop_ || wake_; });
    wake_ = false;
  }
}

bool Notifier::DeliverOne() {
  const std::optional<store::Delivery> delivery = repository_.ClaimDelivery(now_(), kLease);
  if (!delivery) return false;
  // Each attempt takes a new stamp, so a retry carries the stored message id with a fresh
  // timestamp and signature.
  const store::Time at = now_();
  const std::string body = Body(setup_, delivery->application);
  const Answer answer = Post(setup_, delivery->message_id, at.time_since_epoch().count(), body);
  const double jitter = static_cast<double>(randombytes_uniform(1001)) / 1000.0;
  // The clock is read again because Post may have taken many seconds, and the delay counts from
  // the attempt's end.
  const Decision decision = Decide(answer, *delivery, setup_.retry, now_(), jitter);
  repository_.FinishDelivery(delivery->id, decision.state, decision.detail, now_(),
                             decision.next_at);
  std::string line = "notify: application " + std::to_string(delivery->application.id) +
                     " attempt " + std::to_string(delivery->attempts) + ": " + decision.detail;
  if (decision.state == store::DeliveryState::kDelivered) line += ", delivered";
  if (decision.state == store::DeliveryState::kFailed) line += ", failed";
  if (decision.state == store::DeliveryState::kPending)
    line += ", again in " + std::to_string((decision.next_at - now_()).count()) + " s";
  log_(line);
  return true;
}

std::string ShownWebhook(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  const std::size_t end = url.find_first_of("/?#", scheme + 3);
  std::string_view origin = url.substr(0, end);
  // Drops a user name and password before the host. The path was cut off first, so an '@' in it
  // cannot be mistaken for theirs.
  if (const std::size_t at = origin.rfind('@'); at != std::string_view::npos && at > scheme)
    return std::string(origin.substr(0, scheme + 3)) + std::string(origin.substr(at + 1));
  return std::string(origin);
}

}  // namespace moonform::board::notify
