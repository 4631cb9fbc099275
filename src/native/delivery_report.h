// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace moonform::native {

// What the run's delivery comes to, told while it is sent: the sending runs
// on a thread of its own while the front-end finishes (the window's text
// screen stays live and its title says it when it is known), and whatever
// the front-end did not take is said on standard error after its `Finish`.
class DeliveryReport {
 public:
  // Runs `send` on its own thread; it tells its lines with `TellPlayer` and
  // `Note`.
  explicit DeliveryReport(std::function<void(DeliveryReport&)> send);
  // Waits for the sending to end.
  ~DeliveryReport();
  DeliveryReport(const DeliveryReport&) = delete;
  DeliveryReport& operator=(const DeliveryReport&) = delete;

  // The sending thread's: what became of this run's application (the
  // form's note, or where it waits), and any other line (what earlier runs
  // left waiting).
  void TellPlayer(std::string line);
  void Note(std::string line);

  // The front-end's: the player's line once it is known, taken once.
  std::optional<std::string> TakePlayerLine();
  // Waits for the sending to end; the lines nobody took, in the order told.
  std::vector<std::string> Finish();

 private:
  struct Line {
    std::string text;
    bool player;
  };
  std::mutex mutex_;
  std::vector<Line> lines_;
  std::thread thread_;
};

}  // namespace moonform::native
