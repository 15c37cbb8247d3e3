// Looks at the whole X screen as a player would see it (the root window's pixels) and checks that
// the game's 4:3 picture fills the screen's largest centred 4:3 rectangle and nothing else:
//   - every pixel outside that rectangle is black (the bars);
//   - the lit pixels inside it reach within 10 % of each of its four sides (the stars of the title
//     screen are spread over the whole picture, so a picture cut, shifted or left small fails).
// Usage: screen_check [picture.png]   (also saves the screen as a PNG, to look at)
//        screen_check --png SHOT.png [X Y W H]
//                     the same of a compositor's screenshot, within the window's inside at X, Y
//                     of W x H (the whole shot without them)
// Exit code 0 when the screen passes, 1 when it does not, 2 when it cannot be read.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "screen_pixels.h"

int main(int argc, char** argv) {
  ScreenPixels screen;
  int ox = 0, oy = 0, w = 0, h = 0;  // the part looked at
  if (argc > 2 && std::strcmp(argv[1], "--png") == 0) {
    if (!ReadPng("screen_check", argv[2], &screen)) return 2;
    w = screen.w;
    h = screen.h;
    if (argc > 6) {
      ox = std::atoi(argv[3]);
      oy = std::atoi(argv[4]);
      w = std::atoi(argv[5]);
      h = std::atoi(argv[6]);
      if (w <= 0 || h <= 0 || ox < 0 || oy < 0 || ox + w > screen.w || oy + h > screen.h) {
        std::printf("screen_check: the window %d,%d %dx%d is not within the %dx%d shot\n", ox, oy, w, h, screen.w,
                    screen.h);
        return 1;
      }
    }
  } else {
    if (!ReadScreen("screen_check", &screen)) return 2;
    w = screen.w;
    h = screen.h;
    if (argc > 1 && !SavePng(argv[1], screen)) std::fprintf(stderr, "screen_check: %s not written\n", argv[1]);
  }
  const int stride = screen.w;
  const uint8_t* rgb = screen.rgb.data() + (static_cast<size_t>(oy) * stride + ox) * 3;

  // The largest centred 4:3 rectangle.
  int bw = w, bh = h;
  if (static_cast<int64_t>(w) * 3 > static_cast<int64_t>(h) * 4) {
    bw = h * 4 / 3;
  } else {
    bh = w * 3 / 4;
  }
  const int bx = (w - bw) / 2, by = (h - bh) / 2;

  const int kLit = 24;  // a channel above this is a lit pixel
  int64_t litOutside = 0;
  int minX = w, minY = h, maxX = -1, maxY = -1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = rgb + (static_cast<size_t>(y) * stride + x) * 3;
      const bool lit = p[0] > kLit || p[1] > kLit || p[2] > kLit;
      const bool inside = x >= bx && x < bx + bw && y >= by && y < by + bh;
      const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
      if (!inside && !black) ++litOutside;
      if (inside && lit) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
  }
  if (ox != 0 || oy != 0 || w != screen.w || h != screen.h) std::printf("within %d,%d: ", ox, oy);
  std::printf("screen %dx%d, picture expected at %d,%d %dx%d, lit pixels span %d,%d to %d,%d, %lld not black outside\n",
              w, h, bx, by, bw, bh, minX, minY, maxX, maxY, static_cast<long long>(litOutside));
  const int marginX = bw / 10, marginY = bh / 10;
  const bool spans = maxX >= 0 && minX <= bx + marginX && maxX >= bx + bw - 1 - marginX && minY <= by + marginY &&
                     maxY >= by + bh - 1 - marginY;
  if (litOutside != 0 || !spans) {
    std::printf("screen_check: the picture is not whole and letterboxed\n");
    return 1;
  }
  return 0;
}
