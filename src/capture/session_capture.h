// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/key_recorder.h"
#include "capture/screen_recorder.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"

namespace moonform::capture {

// What a front-end records of a run, set up in one place: the video
// (`--record`) and the key script (`--record-keys`). The native run makes it,
// hands the show `keyboard()` and calls `Finish` once the show is over; it
// takes the frame boundaries from the display's frame observers. None of it
// changes how the show runs or ends.
class SessionCapture final : public platform::FrameObserver {
 public:
  // `video` and `keys` are file names, empty for none; `seed` is the seed
  // the show runs with (the key script holds it). The display, keyboard and
  // screen must outlive this object.
  SessionCapture(const std::string& video, Encoding encoding, const std::string& keys,
                 std::uint32_t seed, platform::Display& display, platform::Keyboard& keyboard,
                 platform::TextScreen& screen);

  // Why the recordings can't be made, as one line without "moonform: "
  // (`--record FILE: WHY`), or "" when they can: a link, a directory, a
  // special file or a read-only file under a name, a missing directory, or,
  // for a video, encoders that can't be loaded (FFmpeg's libraries missing:
  // the line names the packages).
  // Front-ends ask before the show starts.
  static std::string Refusal(const std::string& video, const std::string& keys);

  // Finishes what `Finish` has not.
  ~SessionCapture() override { Finish(); }
  SessionCapture(const SessionCapture&) = delete;
  SessionCapture& operator=(const SessionCapture&) = delete;

  // Whether every recording asked for has its file: false when one could
  // not be created (a read-only folder, a name too long for a file name),
  // which `Finish` then says, one line each. The run refuses to start then.
  bool started() const;

  // The keyboard to hand the show: the key recorder, or the front-end's own.
  platform::Keyboard& keyboard();
  // The frame boundary: the screen's frame into the video, one more frame
  // for the key script.
  void OnFrameBoundary(const platform::Display& display) override;
  // The show is over: ends the key script and the run's video (`--record`),
  // a failure one line on standard error each. A video started by
  // `ToggleVideo` goes on, through `TextScreenFrame`, until it is toggled off
  // or `Finish`.
  void FinishRun();
  // One frame of the text screen as it stands, after the show (a window
  // that waits at its text screen): into a video started by `ToggleVideo`.
  void TextScreenFrame();
  // True, once, when the video `ToggleVideo` started has failed (a full
  // disk): it is finished at once, its one line said and its file gone, so
  // whoever names it (the window's title) stops naming it now. False
  // otherwise.
  bool ToggledVideoFailed();
  // Ends every file (`FinishRun`, then the toggled video). No video starts
  // after it.
  void Finish();

  // A front-end's key for videos (the window's Ctrl+F12): stops the video
  // being recorded, or starts one in `dir` under the first free name
  // moonform-NNNN.avi (0001 to 9999; each name is taken with an exclusive
  // create, so nothing standing there, not even a dangling link, is ever
  // written through), on a thread of its own; returns the name started, or
  // "" when one was stopped (or none could be started, with one line on
  // standard error). A stopped video is finished on another thread, so the
  // show never waits for its last frames. Stops the run's own video too,
  // while the show runs.
  std::string ToggleVideo(const std::string& dir);

  // The video being recorded, or nullptr.
  const ScreenRecorder* video() const { return video_.get(); }

 private:
  platform::Keyboard& keyboard_;
  platform::TextScreen& screen_;
  std::unique_ptr<ScreenRecorder> video_;
  // `video_` was started by `ToggleVideo`.
  bool toggled_ = false;
  std::optional<TextFrameCounter> text_frames_;
  std::optional<KeyRecorder> keys_;
  // Videos stopped during the run, finishing on their threads.
  std::vector<std::unique_ptr<ScreenRecorder>> stopped_;
  std::vector<std::thread> finishing_;
  bool run_finished_ = false;
  bool finished_ = false;
  // Last: subscribed once the rest is made, cancelled first.
  platform::Display::FrameSubscription frames_;
};

}  // namespace moonform::capture
