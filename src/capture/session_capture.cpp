// SPDX-License-Identifier: GPL-2.0-or-later
#include "capture/session_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "capture/video_file.h"
#include "posix/atomic_file.h"
#include "posix/numbered_name.h"
#include "quoting/shown.h"

namespace moonform::capture {

// Routes one run's output into at most one current video and an optional key script. Frame
// boundaries reach both through `OnFrameBoundary`, while `text_frames_` feeds the text screen to
// whichever recorder `video_` holds, so it is made after that recorder and ended before it.
// `ToggleVideo` uses the same `video_` slot as the run's own video, and `toggled_` tells the two
// apart when `FinishRun` decides what to end. Toggled-off recorders move to `stopped_` and finish
// on threads that `Finish` joins.
SessionCapture::SessionCapture(const std::string& video, Encoding encoding, const std::string& keys,
                               std::uint32_t seed, platform::Display& display,
                               platform::Keyboard& keyboard, platform::TextScreen& screen)
    : keyboard_(keyboard), screen_(screen) {
  if (!video.empty()) {
    video_ = std::make_unique<ScreenRecorder>(video, encoding);
    text_frames_.emplace(screen, *video_);
  }
  if (!keys.empty()) keys_.emplace(keys, seed, keyboard);
  frames_ = display.SubscribeFrames(*this);
}

std::string SessionCapture::Refusal(const std::string& video, const std::string& keys) {
  if (!video.empty()) {
    if (const std::string why = VideoFile::Unavailable(); !why.empty()) {
      return "--record " + quoting::Shown(video) + ": " + why;
    }
  }
  for (const auto& [option, path] : {std::pair{"--record", &video}, {"--record-keys", &keys}}) {
    if (path->empty()) continue;
    if (const std::string why = posix::RefusalOf(*path); !why.empty()) {
      return std::string(option) + " " + quoting::Shown(*path) + ": " + why;
    }
  }
  return "";
}

// A recorder whose file could not be made still exists but starts stopped, so having the object is
// not enough.
bool SessionCapture::started() const {
  return (!video_ || video_->recording()) && (!keys_ || keys_->writing());
}

platform::Keyboard& SessionCapture::keyboard() {
  if (keys_) return *keys_;
  return keyboard_;
}

void SessionCapture::OnFrameBoundary(const platform::Display& display) {
  if (video_) video_->AddGraphicsFrame(display.frame(), display.palette());
  if (keys_) keys_->FrameBoundary();
}

void SessionCapture::FinishRun() {
  if (run_finished_) return;
  run_finished_ = true;
  // A toggled video is left in place here for `TextScreenFrame` to go on feeding; `Finish` ends it
  // later.
  if (video_ && !toggled_) {
    // Adds the final screen's frame, so it must come before the recorder is finished.
    text_frames_->Finish();
    text_frames_.reset();
    video_->Finish();
    video_.reset();
  }
  // Finished but not destroyed, because `keyboard()` gave out a reference to it.
  if (keys_) keys_->Finish();
}

void SessionCapture::TextScreenFrame() {
  if (run_finished_ && video_) video_->AddTextFrames(screen_, 1);
}

void SessionCapture::Finish() {
  if (finished_) return;
  FinishRun();
  finished_ = true;
  if (video_) {
    text_frames_->Finish();
    text_frames_.reset();
    video_->Finish();
    video_.reset();
  }
  // The threads use recorders owned by `stopped_`, and destroying an unjoined thread would
  // terminate the program.
  for (std::thread& t : finishing_) t.join();
}

// Emptying `video_` is what makes the next call return false.
bool SessionCapture::ToggledVideoFailed() {
  if (!toggled_ || !video_ || video_->recording()) return false;
  text_frames_.reset();
  video_->Finish();  // its one line
  video_.reset();
  return true;
}

std::string SessionCapture::ToggleVideo(const std::string& dir) {
  if (finished_) return "";
  if (video_) {
    // The counter refers to the recorder, so it goes before another thread starts finishing that
    // recorder.
    text_frames_.reset();
    // Moving the owner into `stopped_` leaves the recorder at its address, so this pointer holds
    // even when the vector grows.
    ScreenRecorder* stopping = video_.get();
    stopped_.push_back(std::move(video_));
    finishing_.emplace_back([stopping] { stopping->Finish(); });
    return "";
  }
  // The number is taken by creating its file, which fails for anything
  // that stands there, a link included; the recording replaces it whole.
  std::string stem;
  const int claimed = posix::ClaimNumberedName(
      dir,
      [](const std::string& base) {
        const std::string path = base + ".avi";
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
          const int error = errno;
          // A taken name is no failure in itself, so it prints nothing here.
          if (error != EEXIST) {
            std::fprintf(stderr, "moonform: cannot record %s: %s\n", quoting::Shown(path).c_str(),
                         std::strerror(error));
          }
          return error;
        }
        ::close(fd);
        return 0;
      },
      &stem);
  if (claimed == EEXIST) {
    std::fprintf(stderr, "moonform: no free video name moonform-0001.avi to 9999 in %s\n",
                 quoting::Shown(dir).c_str());
    return "";
  }
  // The callback has already printed its reason for any other error.
  if (claimed != 0) return "";
  const std::string path = stem + ".avi";
  video_ = std::make_unique<ScreenRecorder>(path, Encoding::kOwnThread, true);
  if (!video_->recording()) {
    video_->Finish();  // its one line
    video_.reset();
    return "";
  }
  text_frames_.emplace(screen_, *video_);
  toggled_ = true;
  return path;
}

}  // namespace moonform::capture
