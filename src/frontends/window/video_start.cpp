// SPDX-License-Identifier: GPL-2.0-or-later
#include "window/video_start.h"

#include <SDL_opengl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace moonform::window {

// Brings up SDL's video on a driver that suits the session and answers the questions by which a
// caller picks GPU or CPU drawing. The caller reads the user's choice and starts video first; only
// then can it make the renderer that RendererIsSoftware inspects. The functions share no
// variables: results go back through return values and out parameters, and StartVideo also leaves
// an SDL hint set.
bool HaveRenderDevice() {
  std::error_code error;
  // With the error code passed in, a missing or unreadable directory gives an empty loop, hence
  // false, instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) return true;
  }
  return false;
}

bool ParseRendererChoice(const char* value, RendererChoice* choice) {
  if (value == nullptr || *value == '\0') {
    *choice = RendererChoice::kAuto;
  } else if (std::strcmp(value, "gpu") == 0) {
    *choice = RendererChoice::kGpu;
  } else if (std::strcmp(value, "cpu") == 0) {
    *choice = RendererChoice::kCpu;
  } else {
    // `*choice` keeps its old value here, so the caller must test the result.
    return false;
  }
  return true;
}

bool StartVideo(bool allow_console, std::string* error) {
  // Ctrl-C in the window is the show's character 3; Ctrl-C in the terminal
  // ends the process as a signal does, not through a window event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    *error = SDL_GetError();
    return false;
  }
  std::string tried;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const std::string name = SDL_GetVideoDriver(i);
    if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
    if (name == "KMSDRM" && !allow_console) continue;
    if (name == "wayland" && std::getenv("XDG_RUNTIME_DIR") == nullptr) continue;
    // The hint limits SDL to this one driver; resetting it right after the attempt keeps it from
    // steering later starts.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, name.c_str());
    const bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (started) return true;
    // Failures of x11 and then wayland give "no display (tried x11, wayland)".
    tried += (tried.empty() ? "" : ", ") + name;
  }
  *error = tried.empty() ? "no display" : "no display (tried " + tried + ")";
  return false;
}

bool RendererIsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  if ((info.flags & SDL_RENDERER_SOFTWARE) || std::strcmp(info.name, "software") == 0) return true;
  // Comparing six characters also takes in "opengles" and "opengles2".
  if (std::strncmp(info.name, "opengl", 6) != 0) return false;
  // OpenGL names its rasteriser: Mesa's software ones are llvmpipe, softpipe
  // and swrast.
  using GetString = const GLubyte*(APIENTRY*)(GLenum);
  // glGetString answers for the current OpenGL context, so the renderer's context must be current
  // here.
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const auto* name = reinterpret_cast<const char*>(get_string(GL_RENDERER));
  if (!name) return false;
  const std::string rasteriser = name;
  for (const char* software : {"llvmpipe", "softpipe", "swrast"}) {
    if (rasteriser.find(software) != std::string::npos) return true;
  }
  return false;
}

}  // namespace moonform::window
