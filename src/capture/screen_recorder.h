// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/video_file.h"
#include "platform/display.h"
#include "platform/text_screen.h"
#include "posix/atomic_file.h"

namespace moonform::capture {

// Where a recorder encodes.
enum class Encoding {
  // In the calls that hand it frames: for the headless front-end, whose time
  // is virtual, so encoding costs the show nothing.
  kOnTheShowsThread,
  // On a thread of its own, behind a bounded queue: for the live front-ends,
  // so that the show never waits for the encoder.
  kOwnThread,
};

// Records the show as a video, fed by the front-end that runs it: a graphics
// frame at every frame boundary (in the frame wait, from the display's frame
// buffer and palette) and the text screen's frames as `TextFrameCounter`
// counts them. All calls come from the show's thread.
//
// The video is written as the program's other outputs are: into a temporary
// file beside the name (`posix::AtomicFile`), which takes the name when
// the recording is finished, or when an ending signal ends the run (the AVI
// is flushed frame by frame and plays up to there). A link, a directory, a
// special file or a read-only file under the name is refused.
//
// A recording that fails (the file can't be written, the disk is full, the
// queue is full) stops, keeps one line saying why for `Finish` to print, and
// takes no more frames; the show goes on as if nothing was recorded. A file
// that failed is removed at once, so the space it took is free again for the
// application file.
class ScreenRecorder {
 public:
  // The queue of a recorder on its own thread holds up to this many frames
  // waiting for the encoder, about 3.7 seconds of the show: at most
  // 256 x (64,000 + 768) bytes, 16.6 MB, of graphics frames (a text frame
  // queues its 80 x 25 cells instead).
  static constexpr std::size_t kQueueFrames = 256;

  // Starts recording into `path`, whose extension is `.avi` or `.mp4`
  // (checked on the command line). When the file can't be made, the
  // recorder starts stopped, with its line. With `claimed`, the caller has
  // taken the name with an empty file of its own (a numbered video), which
  // the recording replaces, or removes if it fails.
  ScreenRecorder(const std::string& path, Encoding encoding, bool claimed = false);
  ~ScreenRecorder();
  ScreenRecorder(const ScreenRecorder&) = delete;
  ScreenRecorder& operator=(const ScreenRecorder&) = delete;

  // One frame boundary of graphics: the screen as the frame shows it.
  void AddGraphicsFrame(const platform::FrameBuffer& frame, const platform::Palette& palette);
  // `count` frames of the text screen as it stands now, through the text
  // mode's picture; the cursor blinks by the number of text frames before.
  void AddTextFrames(const platform::TextScreen& screen, std::int64_t count);

  // Ends the file (its index written; also after the queue overflowed, with
  // the frames encoded until then) and prints the failure line, if any, on
  // standard error: "moonform: recording FILE stopped: WHY". Returns whether
  // the whole run was recorded. Called once, after the show.
  bool Finish();

  // False once the recording has failed or finished.
  bool recording() const { return !stopped_; }
  // Frames handed over so far (encoded or queued).
  std::int64_t frames() const { return frames_; }
  const std::string& path() const { return path_; }

 private:
  struct Item {
    // A graphics frame: its 64,000 visible bytes and palette.
    std::vector<std::uint8_t> pixels;
    platform::Palette palette{};
    // Or `text_count` frames of a copy of the text screen, the first with
    // text frame number `text_first`.
    std::optional<platform::TextScreen> text;
    std::int64_t text_first = 0;
    std::int64_t text_count = 0;
  };

  void Stop(const std::string& why);
  // The video's file dropped: its temporary removed. Called by the thread
  // that encodes, or once that thread has ended.
  void Discard();
  void Submit(Item item);
  // Encodes one item; false (and `error` set) when the file failed.
  bool Encode(const Item& item, std::string* error);
  void EncoderLoop();

  std::string path_;
  Encoding encoding_;
  bool claimed_;
  posix::AtomicFile output_;
  std::unique_ptr<VideoFile> file_;
  bool stopped_ = false;
  std::string failure_;
  std::int64_t frames_ = 0;
  std::int64_t text_frames_ = 0;
  std::vector<std::uint8_t> text_picture_;

  // The encoder thread's side.
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> queue_;
  bool closing_ = false;
  bool encoder_failed_ = false;
  std::string encoder_failure_;
  std::thread encoder_;
};

// Counts the text screen's frames for a recorder. Text mode has no frame
// boundary the show waits for, so its frames are counted on the console's
// own pace: the screen as it stands when a delay begins is shown for that
// delay, one video frame per frame period (1796 / 125875 s), counted on the
// delays' running total so that no rounding adds up; when the run is over,
// the final screen is one more frame, so a video ends on what the screen
// ended on.
//
// It subscribes to the screen beside its other observers (the terminal
// mirror, the window) while it lives.
class TextFrameCounter final : public platform::TextScreenObserver {
 public:
  TextFrameCounter(platform::TextScreen& screen, ScreenRecorder& recorder);
  TextFrameCounter(const TextFrameCounter&) = delete;
  TextFrameCounter& operator=(const TextFrameCounter&) = delete;

  // The run is over: the final screen's frame, if the show reached text mode.
  void Finish();

  void OnRestore(const platform::TextScreen& screen) override;
  void OnDelay(const platform::TextScreen& screen, int ms) override;

 private:
  platform::TextScreen& screen_;
  ScreenRecorder& recorder_;
  bool in_text_mode_ = false;
  bool finished_ = false;
  std::int64_t delay_ms_ = 0;
  std::int64_t frames_ = 0;
  // Last: subscribed once the rest is made, cancelled first.
  platform::TextScreen::Subscription subscription_;
};

}  // namespace moonform::capture
