// SPDX-License-Identifier: GPL-2.0-or-later
#include "delivery/sender.h"

#include "delivery/http.h"
#include "posix/atomic_file.h"
#include "quoting/shown.h"

namespace moonform::delivery {
namespace {

// A text from outside (the board's answer, curl's reason, a redirect's
// address) as messages show it: escaped, and bounded to what a line of
// reasons holds (a board's JSON error names the line and what it expected).
constexpr std::size_t kMaxReasonChars = 400;
std::string Shown(std::string_view text) {
  return quoting::Shown(text, kMaxReasonChars);
}

// A path of the user's own, escaped but whole, so that it can be copied.
std::string ShownPath(std::string_view path) {
  return quoting::Shown(path);
}

// The board's reason for a refusal: its JSON error as it sent it, on one
// line, bounded and escaped.
std::string BoardReason(long status, const std::string& body) {
  std::string reason = "the board answered " + std::to_string(status);
  if (!body.empty()) reason += ": " + Shown(body);
  return reason;
}

Delivery Sent(const Outbox& outbox, const std::string& path, const Entry& entry,
              const HttpReply& reply) {
  Delivery out;
  out.path = path;
  out.outcome = OutcomeOf(reply.status);
  switch (out.outcome) {
    case Outcome::kSent:
      if (const int error = outbox.Remove(path); error != 0) {
        // At the board already: a later run sends it again under the same
        // key, which the board answers with the one it has.
        out.reason = "sent, but its entry stays: " + posix::ReasonOf(error);
      } else {
        out.path.clear();
      }
      break;
    case Outcome::kRefused:
      out.reason = BoardReason(reply.status, reply.body);
      if (const int error = outbox.Refuse(path, entry, out.reason); error != 0) {
        out.outcome = Outcome::kKept;
        out.reason += "; it could not be moved aside: " + posix::ReasonOf(error);
      } else {
        out.path = outbox.RefusedFolder() + "/" + entry.key + ".entry";
      }
      break;
    case Outcome::kKept:
      if (reply.status == 0) {
        out.reason = "no answer from the board: " + Shown(reply.error);
      } else if (reply.status >= 300 && reply.status < 400) {
        out.reason = "the board's address redirects" +
                     (reply.location.empty() ? std::string() : " to " + Shown(reply.location)) +
                     ", which is not followed";
      } else {
        out.reason = "the board answered " + std::to_string(reply.status);
      }
      break;
  }
  return out;
}

}  // namespace

Outcome OutcomeOf(long status) {
  if (status == 200 || status == 201) return Outcome::kSent;
  // The board will never take this file: it is not of its form, or too large.
  if (status == 422 || status == 413) return Outcome::kRefused;
  return Outcome::kKept;
}

Delivery SendEntry(const Outbox& outbox, const std::string& path) {
  std::string why;
  const std::optional<Entry> entry = ReadEntry(path, &why);
  if (!entry) return {Outcome::kKept, path, "the entry can't be read: " + why};
  return Sent(outbox, path, *entry,
              PostApplication(entry->url, entry->key, entry->source, entry->bytes));
}

Delivery Submit(const Outbox& outbox, Entry entry) {
  entry.key = NewKey();
  if (entry.key.empty()) return {Outcome::kKept, "", "the system gave no random key"};
  if (const int error = outbox.Put(entry); error != 0) {
    return {Outcome::kKept, "",
            "the outbox " + ShownPath(outbox.folder()) +
                " can't be written: " + posix::ReasonOf(error)};
  }
  const std::string path = outbox.PathOf(entry);
  return Sent(outbox, path, entry,
              PostApplication(entry.url, entry.key, entry.source, entry.bytes));
}

WaitingSent SendWaiting(const Outbox& outbox, const std::string& skip) {
  WaitingSent out;
  for (const std::string& path : outbox.Waiting()) {
    if (path == skip) continue;
    const Delivery delivery = SendEntry(outbox, path);
    switch (delivery.outcome) {
      case Outcome::kSent:
        ++out.sent;
        out.lines.push_back("sent: " + ShownPath(path));
        break;
      case Outcome::kRefused:
        ++out.refused;
        out.lines.push_back("refused (" + delivery.reason + "): " + ShownPath(delivery.path));
        break;
      case Outcome::kKept:
        ++out.kept;
        out.lines.push_back("kept (" + delivery.reason + "): " + ShownPath(path));
        break;
    }
  }
  return out;
}

std::string EarlierLine(const WaitingSent& sent, const Outbox& outbox) {
  const auto counted = [](int n, const char* what) {
    return std::to_string(n) + " waiting application" + (n == 1 ? "" : "s") + " " + what;
  };
  std::string line;
  const auto add = [&line](const std::string& part) { line += (line.empty() ? "" : "; ") + part; };
  if (sent.sent > 0) add(counted(sent.sent, "sent to the board"));
  if (sent.refused > 0)
    add(counted(sent.refused, "refused by the board, moved to ") +
        ShownPath(outbox.RefusedFolder()));
  if (sent.kept > 0) add(counted(sent.kept, "kept to send later in ") + ShownPath(outbox.folder()));
  return line;
}

std::string PlayerLine(const Delivery& delivery, const std::string& note) {
  switch (delivery.outcome) {
    case Outcome::kSent:
      return note;
    case Outcome::kRefused:
      return "refused by the board (" + delivery.reason + "): " + ShownPath(delivery.path);
    case Outcome::kKept:
      break;
  }
  if (delivery.path.empty()) return "not sent: " + delivery.reason;
  return "kept to send later: " + ShownPath(delivery.path) + " (" + delivery.reason + ")";
}

}  // namespace moonform::delivery
