// The game's window on the desktop: its first size, a desktop too small for it, and a desktop
// that sets the window's size itself.
#include <SDL.h>

#include <cstring>

#include "letterbox.h"
#include "platform.h"
#include "sdl_internal.h"

namespace sdlplat {

namespace {

bool OnWayland() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && std::strcmp(driver, "wayland") == 0;
}

}  // namespace

// On Wayland the compositor sets the window's size (a tile, a maximised window, a resize) and
// the window must take it: SDL takes it only for a resizable window, and answers any other
// with its old size, which a compositor may end the program for. The picture is scaled whole
// into whatever size comes. On X the window manager may resize any window, and the picture
// follows too; the window is not offered as resizable there.
Uint32 WindowSizingFlags() { return OnWayland() ? SDL_WINDOW_RESIZABLE : 0; }

// The game's 1024 x 768 where the desktop has room for it, else the largest 4:3 size that fits.
// The borders are not known before the window is there (FitWindowToDesktop sees to them on X);
// natively on Wayland neither they nor the panels are ever told, so room is left for both.
SDL_Point FirstWindowSize() {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return SDL_Point{kScreenWidth, kScreenHeight};
  const SDL_Point free = FreeAreaWithin(usable.w, usable.h, 0, 0, !OnWayland());
  return WindowSizeWithin(free.x, free.y);
}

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
  // in full only without a window manager). Where SDL cannot tell borders (Wayland), or the
  // window manager of an Xwayland desktop does not tell them (sway's), room is left for them.
  int top = 0, left = 0, bottom = 0, right = 0;
  bool told = SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0;
  if (told) {
    const Uint32 until = SDL_GetTicks() + 250;
    while (top == 0 && left == 0 && bottom == 0 && right == 0 && !SDL_TICKS_PASSED(SDL_GetTicks(), until)) {
      SDL_Delay(5);
      SDL_PumpEvents();
      SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right);
    }
    if (top == 0 && left == 0 && bottom == 0 && right == 0 && X11IsXwayland(window)) told = false;
  }
  if (!told) top = left = bottom = right = 0;
  const SDL_Point free = FreeAreaWithin(usable.w, usable.h, left + right, top + bottom, told);
  const int freeW = free.x, freeH = free.y;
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
