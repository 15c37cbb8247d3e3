// Looks at the game's window on the X screen as a player would see it (the root window's pixels,
// the title screen showing) and checks that the picture is whole in it:
//   - the lit pixels inside the window reach within 10 % of each of its sides (the title screen's
//     stars are spread over the whole picture, so a picture cut, shifted or left small fails);
//   - the title screen's bottom line (blue text, in the bottom sixth of the window) ends above
//     the window's visible bottom (the screen's last row, where the window goes past it): rows of
//     the window below it are free of it, so it is not cut.
// Usage: window_check X Y W H [picture.png]   (the window's inside on the screen; the screen is
// also saved as a PNG, to look at). Exit code 0 when it passes, 1 when not, 2 when unreadable.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "screen_pixels.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: window_check X Y W H [picture.png]\n");
    return 2;
  }
  const int wx = std::atoi(argv[1]), wy = std::atoi(argv[2]), ww = std::atoi(argv[3]), wh = std::atoi(argv[4]);
  ScreenPixels screen;
  if (!ReadScreen("window_check", &screen)) return 2;
  const int w = screen.w, h = screen.h;
  const std::vector<uint8_t>& rgb = screen.rgb;
  if (argc > 5 && !SavePng(argv[5], screen)) std::fprintf(stderr, "window_check: %s not written\n", argv[5]);

  // The window's part of the screen.
  const int x0 = std::max(0, wx), y0 = std::max(0, wy);
  const int x1 = std::min(w, wx + ww), y1 = std::min(h, wy + wh);  // exclusive
  if (x1 <= x0 || y1 <= y0) {
    std::printf("window_check: the window is not on the screen\n");
    return 1;
  }
  const auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * w + x) * 3]; };
  const int kLit = 24;
  int minX = w, minY = h, maxX = -1, maxY = -1;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = at(x, y);
      if (p[0] > kLit || p[1] > kLit || p[2] > kLit) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  }
  const int marginX = ww / 10, marginY = wh / 10;
  const bool spans = maxX >= 0 && minX <= wx + marginX && maxX >= wx + ww - 1 - marginX && minY <= wy + marginY &&
                     maxY >= wy + wh - 1 - marginY;

  // The bottom line's rows: rows of the window's bottom sixth with blue pixels all along (a ship
  // of the demo flight there, cyan or not, has a few dozen at most in a row).
  int firstText = -1, lastText = -1;
  for (int y = std::max(y0, wy + wh - wh / 6); y < y1; ++y) {
    int blue = 0;
    for (int x = x0; x < x1; ++x) {
      const uint8_t* p = at(x, y);
      if (p[2] > 120 && p[2] > p[0] + 30 && p[2] > p[1] + 16) ++blue;
    }
    if (blue >= 80) {
      if (firstText < 0) firstText = y;
      lastText = y;
    }
  }
  std::printf("screen %dx%d, window %d,%d %dx%d (visible rows to %d), lit pixels span %d,%d to %d,%d, "
              "bottom line on rows %d to %d\n",
              w, h, wx, wy, ww, wh, y1 - 1, minX, minY, maxX, maxY, firstText, lastText);
  if (!spans) {
    std::printf("window_check: the picture does not fill the window\n");
    return 1;
  }
  if (firstText < 0) {
    std::printf("window_check: no bottom line of text in the window\n");
    return 1;
  }
  if (lastText > y1 - 3) {
    std::printf("window_check: the bottom line reaches the window's visible bottom: it is cut\n");
    return 1;
  }
  return 0;
}
