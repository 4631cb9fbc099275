// SPDX-License-Identifier: GPL-2.0-or-later
// The window's chrome, the services around the picture: its title, full
// screen, screenshots, and the recording the title names.
#include <iostream>

#include "posix/posix_file_system.h"
#include "textmode/text_renderer.h"
#include "window/screenshot.h"
#include "window/window_display.h"

namespace moonform::window {
namespace {

// How long the title names a saved screenshot.
constexpr std::int64_t kTitleNoteNs = 2'000'000'000;

}  // namespace

void WindowDisplay::SetRecording(const std::string& path) {
  title_.SetRecording(path);
  UpdateTitle();
}

void WindowDisplay::SetWaitingForKey() {
  title_.SetWaitingForKey();
  UpdateTitle();
}

void WindowDisplay::UpdateTitle() {
  if (!text_mode_) title_.SetUse(keyboard().expected());
  std::string title = title_.Text(clock().Now());
  if (title == shown_title_ || !window_) return;
  shown_title_ = std::move(title);
  SDL_SetWindowTitle(window_, shown_title_.c_str());
}

void WindowDisplay::ToggleFullscreen() {
  const Uint32 flags = fullscreen_ ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (SDL_SetWindowFullscreen(window_, flags) != 0) {
    std::cerr << "moonform: cannot switch full screen: " << SDL_GetError() << "\n";
    return;
  }
  fullscreen_ = !fullscreen_;
  SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
}

void WindowDisplay::TakeScreenshot() {
  std::string saved;
  std::string error;
  bool ok = false;
  std::string what;
  if (text_mode_) {
    ok = SaveTextScreenshot(options_.screenshot_dir, text_picture_, textmode::kPictureWidth,
                            textmode::kPictureHeight, textmode::TextPalette(), &saved, &error);
    what = posix::FullPath(saved);
  } else {
    ok = SaveScreenshot(options_.screenshot_dir, frame(), palette(), &saved, &error);
    what = posix::FullPath(saved) + " and " +
           posix::FullPath(saved.substr(0, saved.size() - 4) + "-4x3.png");
  }
  if (!ok) {
    std::cerr << "moonform: screenshot failed: " << error << "\n";
    title_.SetNote("screenshot failed", clock().Now() + kTitleNoteNs);
  } else {
    std::cerr << "moonform: saved the screen as " << what << "\n";
    title_.SetNote("saved " + what, clock().Now() + kTitleNoteNs);
  }
  UpdateTitle();
}

}  // namespace moonform::window
