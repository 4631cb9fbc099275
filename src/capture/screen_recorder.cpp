// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/screen_recorder.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "quoting/shown.h"
#include "textmode/text_renderer.h"

namespace moonform::capture {

ScreenRecorder::ScreenRecorder(const std::string& path, Encoding encoding, bool claimed)
    : path_(path), encoding_(encoding), claimed_(claimed) {
  const std::optional<VideoKind> kind = VideoKindOf(path);
  if (!kind) {
    Stop(UnknownVideoKindLine(path));
    return;
  }
  // A name the program claimed holds its own empty placeholder, made with
  // the mode the video will keep (the umask's: read-only under umask 0222),
  // which it may replace; any other name is refused as every output is.
  struct stat st {};
  const bool own_placeholder =
      claimed_ && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
  if (const std::string refusal = own_placeholder ? "" : posix::RefusalOf(path); !refusal.empty()) {
    Stop(refusal);
    Discard();
    return;
  }
  if (const int opened = output_.Open(path, posix::AtomicFile::Stale::kRemove,
                                      posix::AtomicFile::OnSignal::kKeep)) {
    Stop("cannot create the file: " + posix::ReasonOf(opened));
    Discard();
    return;
  }
  std::string error;
  file_ = VideoFile::Create(output_.fd(), *kind, &error);
  if (!file_) {
    Stop(error);
    Discard();
    return;
  }
  if (encoding_ == Encoding::kOwnThread) encoder_ = std::thread([this] { EncoderLoop(); });
}

ScreenRecorder::~ScreenRecorder() {
  if (encoder_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    encoder_.join();
  }
}

void ScreenRecorder::Stop(const std::string& why) {
  if (stopped_) return;
  stopped_ = true;
  failure_ = why;
}

void ScreenRecorder::Discard() {
  file_.reset();
  output_.Abandon();
  // The empty file that held the name goes too, if it still stands there.
  struct stat st {};
  if (claimed_ && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    ::unlink(path_.c_str());
  }
  claimed_ = false;
}

void ScreenRecorder::AddGraphicsFrame(const platform::FrameBuffer& frame,
                                      const platform::Palette& palette) {
  if (stopped_) return;
  Item item;
  item.pixels.assign(frame.begin(), frame.begin() + platform::kVisibleBytes);
  item.palette = palette;
  Submit(std::move(item));
}

void ScreenRecorder::AddTextFrames(const platform::TextScreen& screen, std::int64_t count) {
  if (stopped_ || count <= 0) return;
  Item item;
  item.text.emplace(screen);  // a still copy, which tells nobody
  item.text_first = text_frames_;
  item.text_count = count;
  text_frames_ += count;
  Submit(std::move(item));
}

void ScreenRecorder::Submit(Item item) {
  const std::int64_t count = item.text ? item.text_count : 1;
  if (encoding_ == Encoding::kOnTheShowsThread) {
    std::string error;
    if (!Encode(item, &error)) {
      Stop(error);
      Discard();
      return;
    }
    frames_ += count;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (encoder_failed_) {
      stopped_ = true;
      failure_ = encoder_failure_;
      return;
    }
    // A text item is one screen, however many frames it lasts.
    if (queue_.size() >= kQueueFrames) {
      stopped_ = true;
      failure_ = "the encoder fell " + std::to_string(kQueueFrames) +
                 " frames behind the show (the machine is too busy)";
      closing_ = true;
    } else {
      queue_.push_back(std::move(item));
      frames_ += count;
    }
  }
  wake_.notify_one();
}

bool ScreenRecorder::Encode(const Item& item, std::string* error) {
  if (!item.text) {
    return file_->Add(
        ScreenPicture{platform::kScreenWidth, platform::kScreenHeight, item.pixels, &item.palette},
        error);
  }
  text_picture_.resize(textmode::kPictureBytes);
  bool drawn = false;
  bool drawn_on = false;
  for (std::int64_t i = 0; i < item.text_count; ++i) {
    const bool on = textmode::CursorBlinkOn(item.text_first + i);
    if (!drawn || on != drawn_on) {
      textmode::RenderTextScreen(*item.text, on, text_picture_);
      drawn = true;
      drawn_on = on;
    }
    if (!file_->Add(ScreenPicture{textmode::kPictureWidth, textmode::kPictureHeight, text_picture_,
                                  &textmode::TextPalette()},
                    error)) {
      return false;
    }
  }
  return true;
}

void ScreenRecorder::EncoderLoop() {
  // Named, so that its share of the CPU can be told apart (top -H, /proc).
  ::pthread_setname_np(::pthread_self(), "moonform-video");
  while (true) {
    std::optional<Item> item;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;
      item.emplace(std::move(queue_.front()));
      queue_.pop_front();
    }
    std::string error;
    if (!Encode(*item, &error)) {
      // The file goes at once, before the show hears of it: its space is
      // free again for the application file.
      Discard();
      std::lock_guard lock(mutex_);
      encoder_failed_ = true;
      encoder_failure_ = error;
      queue_.clear();
      return;
    }
  }
}

bool ScreenRecorder::Finish() {
  if (encoder_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    wake_.notify_all();
    encoder_.join();
    if (encoder_failed_ && !stopped_) Stop(encoder_failure_);
  }
  // A recording stopped by a full queue still ends its file properly with
  // what was encoded, and it takes its name; a file that failed is gone.
  if (file_ && !encoder_failed_) {
    std::string error;
    bool closed = file_->Close(&error);
    file_.reset();
    if (closed) {
      if (const int committed = output_.Commit(posix::AtomicFile::Sync::kToDisk)) {
        closed = false;
        error = "cannot write: " + posix::ReasonOf(committed);
      }
    }
    if (!closed) {
      if (failure_.empty()) failure_ = error;
      Discard();
    }
  }
  const bool whole = failure_.empty();
  stopped_ = true;
  if (!whole) {
    std::fprintf(stderr, "moonform: recording %s stopped: %s\n", quoting::Shown(path_).c_str(),
                 failure_.c_str());
    std::fflush(stderr);
  }
  return whole;
}

TextFrameCounter::TextFrameCounter(platform::TextScreen& screen, ScreenRecorder& recorder)
    : screen_(screen), recorder_(recorder), subscription_(screen.Subscribe(*this)) {}

void TextFrameCounter::Finish() {
  if (finished_) return;
  finished_ = true;
  if (in_text_mode_) recorder_.AddTextFrames(screen_, 1);
}

void TextFrameCounter::OnRestore(const platform::TextScreen&) {
  in_text_mode_ = true;
}

void TextFrameCounter::OnDelay(const platform::TextScreen& screen, int ms) {
  if (ms <= 0) return;
  in_text_mode_ = true;
  delay_ms_ += ms;
  // The frames that start within the delays so far, ceil(t / period): frame
  // k shows the screen as it stood at k periods into text mode.
  constexpr std::int64_t kMsPerFrameDenominator = std::int64_t{1000} * kFrameRateDenominator;
  const std::int64_t due =
      (delay_ms_ * kFrameRateNumerator + kMsPerFrameDenominator - 1) / kMsPerFrameDenominator;
  recorder_.AddTextFrames(screen, due - frames_);
  frames_ = due;
}

}  // namespace moonform::capture
