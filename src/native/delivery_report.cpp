// SPDX-License-Identifier: GPL-2.0-or-later
#include "native/delivery_report.h"

#include <algorithm>

namespace moonform::native {

// Passes lines from a sending thread to the front-end through one list under a mutex. `thread_` is
// declared last, so the mutex and the list exist before `send` can use them.
DeliveryReport::DeliveryReport(std::function<void(DeliveryReport&)> send)
    : thread_([this, send = std::move(send)] { send(*this); }) {}

DeliveryReport::~DeliveryReport() {
  // Not joinable once `Finish` has joined it.
  if (thread_.joinable()) thread_.join();
}

void DeliveryReport::TellPlayer(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({std::move(line), true});
}

void DeliveryReport::Note(std::string line) {
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.push_back({std::move(line), false});
}

std::optional<std::string> DeliveryReport::TakePlayerLine() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto at =
      std::find_if(lines_.begin(), lines_.end(), [](const Line& l) { return l.player; });
  if (at == lines_.end()) return std::nullopt;
  std::string text = std::move(at->text);
  lines_.erase(at);
  return text;
}

std::vector<std::string> DeliveryReport::Finish() {
  // Joined before locking: the sender needs the mutex to tell its last lines, so joining under the
  // lock could deadlock.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (Line& line : lines_) out.push_back(std::move(line.text));
  lines_.clear();
  return out;
}

}  // namespace moonform::native
