// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/window_chrome.h"

#include <iostream>
#include <utility>

#include "posix/posix_file_system.h"
#include "textmode/text_renderer.h"
#include "window/screenshot.h"

namespace moonform::window {
namespace {

// How long the title names a saved screenshot.
constexpr std::int64_t kTitleNoteNs = 2'000'000'000;

}  // namespace

// Makes no SDL call: `fullscreen` only records the mode the display creates its window in, and the
// name waits in the title's state until a window is set.
WindowChrome::WindowChrome(const std::string& name, std::string screenshot_dir, bool fullscreen,
                           platform::Clock& clock, const platform::ShowChannel& channel)
    : clock_(clock),
      channel_(channel),
      screenshot_dir_(std::move(screenshot_dir)),
      fullscreen_(fullscreen) {
  title_.SetName(name);
}

void WindowChrome::SetTextScreen(const std::string& saved) {
  text_screen_ = true;
  title_.SetTextScreen(saved);
  UpdateTitle();
}

void WindowChrome::SetRecording(const std::string& path) {
  title_.SetRecording(path);
  UpdateTitle();
}

void WindowChrome::SetDelivery(const std::string& line) {
  title_.SetDelivery(line);
  UpdateTitle();
}

void WindowChrome::SetWaitingForKey() {
  title_.SetWaitingForKey();
  UpdateTitle();
}

void WindowChrome::UpdateTitle() {
  // What the keys are for can change during the show, so it is asked again each time; from the
  // text screen on the channel no longer counts.
  if (!text_screen_) title_.SetUse(channel_.key_use());
  std::string title = title_.Text(clock_.Now());
  // This runs before each picture, so SDL is called only for a new text. With no window
  // `shown_title_` stays as it was, and a text that changed meanwhile still counts as new later.
  if (title == shown_title_ || !window_) return;
  shown_title_ = std::move(title);
  SDL_SetWindowTitle(window_, shown_title_.c_str());
}

void WindowChrome::ToggleFullscreen() {
  const Uint32 flags = fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_, flags) != 0) {
    std::cerr << "moonform: cannot switch full screen: " << SDL_GetError() << "\n";
    // The flag keeps the old mode, so the next toggle tries the same switch again.
    return;
  }
  fullscreen_ = !fullscreen_;
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

void WindowChrome::TakeScreenshot(const platform::FrameBuffer& frame,
                                  const platform::Palette& palette,
                                  const std::vector<std::uint8_t>& text_picture) {
  std::string saved;
  std::string error;
  bool ok = false;
  std::string what;
  if (text_screen_) {
    // The picture must have exactly this size; before the first text screen is drawn it is empty,
    // and the save fails with a reason.
    ok = SaveTextScreenshot(screenshot_dir_, text_picture, textmode::kPictureWidth,
                            textmode::kPictureHeight, textmode::TextPalette(), &saved, &error);
    what = posix::FullPath(saved);
  } else {
    ok = SaveScreenshot(screenshot_dir_, frame, palette, &saved, &error);
    // Cuts ".png" to name the second file: moonform-0001.png gives moonform-0001-4x3.png. After a
    // failure `saved` is empty and the count wraps to a huge one, which `substr` limits to the
    // length; `what` then goes unused.
    what = posix::FullPath(saved) + " and " +
           posix::FullPath(saved.substr(0, saved.size() - 4) + "-4x3.png");
  }
  if (!ok) {
    std::cerr << "moonform: screenshot failed: " << error << "\n";
    title_.SetNote("screenshot failed", clock_.Now() + kTitleNoteNs);
  } else {
    std::cerr << "moonform: saved the screen as " << what << "\n";
    title_.SetNote("saved " + what, clock_.Now() + kTitleNoteNs);
  }
  // Shows the note at once; a later call takes it away when its time is up.
  UpdateTitle();
}

}  // namespace moonform::window
