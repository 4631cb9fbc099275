// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_frontend.h"

#include <SDL.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

#include "capture/session_capture.h"
#include "native/native_run.h"
#include "platform/text_screen.h"
#include "posix/posix_file_system.h"
#include "runner/exit_codes.h"
#include "window/window_display.h"
#include "window/window_text_mode.h"

namespace moonform::window {

bool WindowAvailable(std::string* why) {
  if (!StartVideo(false, why)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

namespace {

// The window's part of a native run.
class WindowRun final : public native::NativeFrontEnd {
 public:
  WindowRun(WindowDisplay& display, std::string screenshot_dir)
      : display_(display), screenshot_dir_(std::move(screenshot_dir)) {}

  platform::Display& display() override { return display_; }
  platform::Keyboard& keyboard() override { return display_.keyboard(); }
  delivery::Source source() const override { return delivery::Source::kWindow; }
  // The text screen's title says what became of the application as soon as
  // it is known, beside the saved file's path.
  void Delivering(native::DeliveryReport& report) override { delivery_ = &report; }
  // The closing screen is shown in the window, which stays open for it, and
  // typed on the terminal the program was started from.
  void AttachText(platform::TextScreen& screen, console::TerminalMirror&) override {
    text_mode_.emplace(display_, screen);
  }
  // Ctrl+F12 starts and stops a numbered video beside the screenshots; the
  // title names it while it runs.
  void AttachCapture(capture::SessionCapture& capture) override {
    capture_ = &capture;
    display_.set_record_failed([&capture] { return capture.ToggledVideoFailed(); });
    display_.set_record_toggle([&capture, dir = screenshot_dir_] {
      const std::string started = capture.ToggleVideo(dir);
      return started.empty() ? std::string() : posix::FullPath(started);
    });
  }
  // The screen stays until a key or the window's close, after the closing
  // messages and after a runtime error alike; the run's video and the key
  // script are complete by then, a video of Ctrl+F12's records the wait.
  int Finish(const runner::RunOutcome& outcome) override {
    const capture::ScreenRecorder* video = capture_ ? capture_->video() : nullptr;
    display_.chrome().SetRecording(video ? posix::FullPath(video->path()) : "");
    const std::function<void()> each_frame = [this] {
      if (capture_) capture_->TextScreenFrame();
      if (delivery_) {
        if (const std::optional<std::string> line = delivery_->TakePlayerLine()) {
          display_.chrome().SetDelivery(*line);
        }
      }
    };
    if (!outcome.halt) {
      text_mode_->WaitForDismissal(each_frame);
    } else if (outcome.halt->kind() == platform::ShowHalted::Kind::kRuntimeError) {
      ShowErrorAndWait(display_, outcome.halt->message(), each_frame);
    }
    return outcome.exit_code;
  }
  std::string StatsLine() const override { return display_.stats().Line(); }

 private:
  WindowDisplay& display_;
  std::string screenshot_dir_;
  std::optional<WindowTextMode> text_mode_;
  capture::SessionCapture* capture_ = nullptr;
  native::DeliveryReport* delivery_ = nullptr;
};

}  // namespace

int RunWindow(const cli::CommandLine& cmd) {
  WindowOptions options;
  if (!ParseRendererChoice(std::getenv("MOONFORM_RENDERER"), &options.renderer)) {
    std::cerr << "moonform: MOONFORM_RENDERER must be gpu or cpu\n";
    return runner::kExitUsage;
  }
  options.fullscreen = cmd.fullscreen;
  options.aspect = cmd.aspect;
  // A recording that can't be made and a bad form are refused before
  // anything starts.
  int refused = 0;
  const std::unique_ptr<native::NativeRun> made =
      native::NativeRun::Start(cmd, native::Time::kReal, std::nullopt, &refused);
  if (!made) return refused;
  native::NativeRun& run = *made;
  options.title = run.form().title;
  std::string error;
  std::unique_ptr<WindowDisplay> display = WindowDisplay::Open(options, run.clock(), &error);
  if (!display) {
    std::cerr << "moonform: cannot open a window: " << error
              << "; without a display run it with --headless --keys FILE\n";
    return runner::kExitUnavailable;
  }
  // The title names the saved file with its folder at the text screen.
  display->set_saved_file([&run] { return run.files().SavedPath(); });
  WindowRun window(*display, options.screenshot_dir);
  return run.Run(window);
}

}  // namespace moonform::window
