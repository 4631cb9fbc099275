// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include "delivery/outbox.h"

namespace moonform::delivery {

// What became of one entry: at the board (its file gone from the outbox),
// refused by it (moved into `refused/` with its reason, never sent again), or
// kept to be sent at a later run (no connection, a timeout, a certificate not
// trusted, a redirect, 429, a server's fault).
enum class Outcome { kSent, kRefused, kKept };

struct Delivery {
  Outcome outcome = Outcome::kKept;
  std::string path;    // the entry's file, where it is now (none once sent)
  std::string reason;  // why refused or kept, as messages show it
};

// What the board's answer to a post comes to, by its status (0: none came)
// and body; the HTTP part left out so that it can be checked alone.
Outcome OutcomeOf(long status);

// Sends the entry file `path`, then removes it, refuses it or keeps it as
// the board answers. The file itself is never changed: an ending signal or a
// crash while it is sent leaves it whole.
Delivery SendEntry(const Outbox& outbox, const std::string& path);

// The application `entry` (its key still to be made): written into the
// outbox, then sent. Kept with the reason when it can't even be written.
Delivery Submit(const Outbox& outbox, Entry entry);

// Every entry waiting, oldest first, each sent once, with one line each
// (for `--send-outbox`).
struct WaitingSent {
  std::vector<std::string> lines;
  int sent = 0;
  int refused = 0;
  int kept = 0;
};
// `skip` (a path) is left out: the entry this run has just tried.
WaitingSent SendWaiting(const Outbox& outbox, const std::string& skip = "");

// One line of what became of the entries earlier runs left ("2 waiting
// applications sent to the board; 1 still waits in FOLDER"), "" for none.
std::string EarlierLine(const WaitingSent& sent, const Outbox& outbox);

// The line that tells the player what became of the application: the form's
// note once at the board, else where it waits or why the board refused it.
std::string PlayerLine(const Delivery& delivery, const std::string& note);

}  // namespace moonform::delivery
