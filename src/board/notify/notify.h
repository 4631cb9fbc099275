// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

// The board's notifications: on each new application, a signed JSON message
// to the group's webhook (its chat, a bot), sent from the store's delivery
// table by a thread of each board process, retried while the receiver is
// away, once an application however many processes run.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "board/store/repository.h"

namespace moonform::board::notify {

// libcurl's global state: made once, before any thread, by the program
// (it is not safe to make it from several threads), and ended at its end.
struct Library {
  Library();
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
};

// What the message looks like: the board's own summary, or the body that
// Discord's (`content`) or Slack's (`text`) incoming webhooks take.
enum class Format : std::uint8_t { kStandard, kDiscord, kSlack };

struct Setup {
  std::string webhook;  // the URL; it may carry a token (Discord's do): never logged
  std::string secret;   // the signing key's bytes
  Format format = Format::kStandard;
  // The first retry's delay; each next one doubles, up to an hour, jittered.
  std::chrono::seconds retry{30};
  std::string board_url;  // the board's public address, for the links
};

// The secret as its file holds it: "whsec_" and base64 (the form signing
// services hand out), or else the file's bytes themselves, a final line
// break dropped. None when the file is empty or its base64 is broken.
std::optional<std::string> SecretFromFile(std::string_view text);

// The message of one application (never its answers).
std::string Body(const Setup& setup, const store::ApplicationSummary& application);
// The message "send a test" posts.
std::string TestBody(const Setup& setup, store::Time at);

// "v1,<base64 of HMAC-SHA256 over id.timestamp.body>".
std::string Signature(std::string_view secret, std::string_view id, std::int64_t timestamp,
                      std::string_view body);

// One POST's outcome.
struct Answer {
  int status = 0;                 // the HTTP status; 0 when none came
  std::string error;              // why none came (curl's words), or ""
  std::int64_t retry_after = -1;  // Retry-After in seconds, when given
};

// POSTs `body` as JSON with the signature's headers: TLS verified against
// the system's certificates, connection timeout 5 s, the whole exchange
// 20 s, no redirect followed, http and https only.
Answer Post(const Setup& setup, std::string_view id, std::int64_t timestamp, std::string_view body);

// What follows an attempt.
struct Decision {
  store::DeliveryState state = store::DeliveryState::kPending;
  std::string detail;  // "HTTP 500", "no connection: ...", "gave up after 3 days: HTTP 500"
  store::Time next_at{};
};
// 2xx: delivered. 429 (not before its Retry-After), 5xx, a timeout or no
// connection: again after a delay growing with the attempts (`jitter` from
// 0 to 1 spreads it over its last quarter either way), until three days
// after the application; any other answer: failed for good.
Decision Decide(const Answer& answer, const store::Delivery& delivery, std::chrono::seconds retry,
                store::Time now, double jitter);

// How long the deliveries are tried.
inline constexpr std::chrono::hours kGiveUpAfter{72};
// How long a claimed delivery is kept from the other processes (well above
// the longest exchange).
inline constexpr std::chrono::seconds kLease{120};

// The thread that sends: it looks for due deliveries when woken (a new
// application) and every second, sends each, records the outcome, and logs
// one line an attempt (the application's id and the outcome, never the
// URL or the secret).
class Notifier {
 public:
  Notifier(Setup setup, store::Repository& repository, std::function<store::Time()> now,
           std::function<void(std::string_view)> log);
  ~Notifier();  // stops the thread after its current attempt
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  void Wake();
  // Sends the test message now; what came back, in words.
  std::string SendTest();
  const Setup& setup() const { return setup_; }

 private:
  void Run();
  bool DeliverOne();

  Setup setup_;
  store::Repository& repository_;
  std::function<store::Time()> now_;
  std::function<void(std::string_view)> log_;
  std::mutex mutex_;
  std::condition_variable woken_;
  bool wake_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// What the settings page says of where the webhook is: its scheme and host,
// never its path (a chat's token lives there).
std::string ShownWebhook(std::string_view url);

}  // namespace moonform::board::notify
