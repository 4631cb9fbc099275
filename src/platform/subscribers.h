// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace moonform::platform {

// The observers of one source (a text screen's changes, a display's frame
// boundary), told in the order they subscribed. Each is held by the
// `Subscription` that `Subscribe` returns, which takes it off the list when
// destroyed or cancelled, so no observer depends on another's lifetime or on
// the order they were made in. An observer may subscribe or be cancelled
// while the list is telling (a key that starts a recording during a
// delay): one cancelled meanwhile is told no more, one subscribed meanwhile
// is told from the next time on. The source must outlive its
// subscriptions.
template <typename Observer>
class Subscribers {
 public:
  class [[nodiscard]] Subscription {
   public:
    Subscription() = default;
    ~Subscription() { Cancel(); }
    Subscription(Subscription&& other) noexcept : list_(other.list_), observer_(other.observer_) {
      other.list_ = nullptr;
    }
    Subscription& operator=(Subscription&& other) noexcept {
      if (this != &other) {
        Cancel();
        list_ = other.list_;
        observer_ = other.observer_;
        other.list_ = nullptr;
      }
      return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    // Takes the observer off the list now; does nothing the second time.
    void Cancel() {
      if (list_) list_->Remove(observer_);
      list_ = nullptr;
    }

   private:
    friend class Subscribers;
    Subscription(Subscribers* list, Observer* observer) : list_(list), observer_(observer) {}

    Subscribers* list_ = nullptr;
    Observer* observer_ = nullptr;
  };

  // A copy of a source (a still copy of a text screen) starts with no
  // observers, and keeps its own when assigned to.
  Subscribers() = default;
  Subscribers(const Subscribers&) {}
  Subscribers& operator=(const Subscribers&) { return *this; }

  Subscription Subscribe(Observer& observer) {
    observers_.push_back(&observer);
    return Subscription(this, &observer);
  }

  // Calls `tell(observer)` for each observer on the list.
  template <typename Call>
  void Tell(Call&& tell) {
    ++telling_;
    const std::size_t count = observers_.size();
    for (std::size_t i = 0; i < count && i < observers_.size(); ++i) {
      if (observers_[i]) tell(*observers_[i]);
    }
    if (--telling_ == 0) std::erase(observers_, nullptr);
  }

  bool empty() const {
    return std::none_of(observers_.begin(), observers_.end(), [](Observer* o) { return o; });
  }

 private:
  void Remove(Observer* observer) {
    const auto it = std::find(observers_.begin(), observers_.end(), observer);
    if (it == observers_.end()) return;
    if (telling_ > 0) {
      *it = nullptr;
    } else {
      observers_.erase(it);
    }
  }

  std::vector<Observer*> observers_;
  int telling_ = 0;
};

}  // namespace moonform::platform
