// Whether a window's keyboard grab holds on an X server. SDL asks the server for the grab but
// does not say whether it was given; asking once more answers it (a second grab by the holder
// changes nothing). Xlib is looked up where SDL has it loaded, so nothing here needs X.
#include <SDL.h>
#include <SDL_syswm.h>

#include "sdl_internal.h"

namespace sdlplat {

const char* X11KeyboardGrabRefusal(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  static void* xlib = SDL_LoadObject("libX11.so.6");
  using GrabKeyboard = int (*)(Display*, ::Window, int, int, int, Time);
  static auto grab = xlib ? reinterpret_cast<GrabKeyboard>(SDL_LoadFunction(xlib, "XGrabKeyboard")) : nullptr;
  if (!grab) return nullptr;
  switch (grab(info.info.x11.display, info.info.x11.window, True, GrabModeAsync, GrabModeAsync, CurrentTime)) {
    case GrabSuccess: return nullptr;
    case AlreadyGrabbed: return "another program holds the keyboard";
    case GrabNotViewable: return "the window is not viewable";
    case GrabFrozen: return "the keyboard is frozen by another grab";
    default: return "the X server refused it";
  }
#else
  (void)window;
  return nullptr;
#endif
}

}  // namespace sdlplat
