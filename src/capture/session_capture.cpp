#include "capture/session_capture.h"

namespace moonform::capture {

SessionCapture::SessionCapture(const std::string& video, Encoding encoding, const std::string& keys,
                               std::uint32_t seed, const platform::Display& display,
                               platform::Keyboard& keyboard, platform::TextScreen& screen)
    : display_(display), keyboard_(keyboard) {
  if (!video.empty()) {
    video_.emplace(video, encoding);
    text_frames_.emplace(screen, *video_);
  }
  if (!keys.empty()) keys_.emplace(keys, seed, keyboard);
}

platform::Keyboard& SessionCapture::keyboard() {
  if (keys_) return *keys_;
  return keyboard_;
}

void SessionCapture::FrameBoundary() {
  if (video_) video_->AddGraphicsFrame(display_.frame(), display_.palette());
  if (keys_) keys_->FrameBoundary();
}

void SessionCapture::Finish() {
  if (finished_) return;
  finished_ = true;
  if (video_) {
    text_frames_->Finish();
    text_frames_.reset();
    video_->Finish();
  }
  if (keys_) keys_->Finish();
}

}  // namespace moonform::capture
