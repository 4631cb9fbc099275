// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <functional>
#include <vector>

#include "platform/text_screen.h"

namespace moonform::web {

// What has changed on a `TextScreen` since it was last redrawn: which rows and
// whether the cursor, for the page, which draws the screen from its cells and
// redraws what changed when the screen waits: `on_delay` is called at every
// delay, which is where each spinner frame must show. It subscribes to the
// screen while it lives; the screen must outlive it.
class TextScreenChanges final : public platform::TextScreenObserver {
 public:
  TextScreenChanges(platform::TextScreen& screen, std::function<void()> on_delay);
  TextScreenChanges(const TextScreenChanges&) = delete;
  TextScreenChanges& operator=(const TextScreenChanges&) = delete;

  // True once for a row that changed since the last call for it.
  bool TakeRow(int y);
  // True once when the cursor moved or changed shape since the last call.
  bool TakeCursor();

  void OnRestore(const platform::TextScreen& screen) override;
  void OnWrite(const platform::TextScreen& screen, int x, int y) override;
  void OnNewLine(const platform::TextScreen& screen, int y) override;
  void OnCursorMoved(const platform::TextScreen& screen, int from_x, int from_y) override;
  void OnCursorShape(const platform::TextScreen& screen) override;
  void OnDelay(const platform::TextScreen& screen, int ms) override;

 private:
  void MarkAll();

  std::function<void()> on_delay_;
  std::vector<bool> rows_;
  bool cursor_ = true;
  // Last: subscribed once the rest is made, cancelled first.
  platform::TextScreen::Subscription subscription_;
};

}  // namespace moonform::web
