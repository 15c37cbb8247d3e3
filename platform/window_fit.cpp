// The game's window on a desktop too small for it.
#include <SDL.h>

#include "letterbox.h"
#include "platform.h"
#include "sdl_internal.h"

namespace sdlplat {

// A window whose frame (the window manager's borders round it) would not fit the desktop's
// usable area (less its panels) is made smaller, 4:3, and centred in that area; the picture is
// scaled into it as in full screen. A frame that goes past that area is centred in it too.
// Nothing changes on a desktop with room enough.
void FitWindowToDesktop(SDL_Window* window) {
  const int display = SDL_GetWindowDisplayIndex(window);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  // Room enough for any window manager's borders: nothing to wait for.
  constexpr int kBorderRoom = 100;
  if (usable.w >= kScreenWidth + kBorderRoom && usable.h >= kScreenHeight + kBorderRoom) return;
  // The window manager tells the borders it put round the window (on X11, _NET_FRAME_EXTENTS)
  // once it has taken the window, before it shows it: a moment is allowed for that news (spent
  // in full only without a window manager). Where SDL cannot tell borders (Wayland), none.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
    const Uint32 until = SDL_GetTicks() + 250;
    while (top == 0 && left == 0 && bottom == 0 && right == 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
      SDL_Delay(5);
      SDL_PumpEvents();
      SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    }
  } else {
    top = left = bottom = right = 0;
  }
  const int freeW = usable.w - left - right, freeH = usable.h - top - bottom;
  const SDL_Point size = WindowSizeWithin(freeW, freeH);
  int w = 0, h = 0, x = 0, y = 0;
  SDL_GetWindowSize(window, &w, &h);
  SDL_GetWindowPosition(window, &x, &y);
  bool place = x - left < usable.x || y - top < usable.y || x + w + right > usable.x + usable.w ||
               y + h + bottom > usable.y + usable.h;
  if (size.x < w || size.y < h) {
    SDL_SetWindowSize(window, size.x, size.y);
    w = size.x;
    h = size.y;
    place = true;
  }
  if (place)
    SDL_SetWindowPosition(window, usable.x + left + (freeW - w) / 2, usable.y + top + (freeH - h) / 2);
}

}  // namespace sdlplat
