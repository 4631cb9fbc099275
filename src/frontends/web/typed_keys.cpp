#include "web/typed_keys.h"

namespace moonform::frontends {

void TypedKeys::Add(const std::vector<platform::KeyStroke>& strokes) {
  for (const platform::KeyStroke& key : strokes) {
    if (waiting_.size() == kMaxWaiting) return;
    waiting_.push_back(key);
  }
}

void TypedKeys::TopUp(platform::TypeAheadBuffer& buffer) {
  while (!waiting_.empty() && buffer.Push(waiting_.front())) waiting_.pop_front();
}

}  // namespace moonform::frontends
