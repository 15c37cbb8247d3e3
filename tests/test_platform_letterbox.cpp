// The window's size on a desktop: the game's 1024 x 768 where it fits, else the largest 4:3 size
// that does, into which the picture is scaled whole (no bars).
#include <gtest/gtest.h>

#include "letterbox.h"
#include "platform.h"

namespace {

struct Desktop {
  const char* name;
  int freeW, freeH;  // the usable area less the window's borders
  int w, h;          // the window's inside
};

const Desktop kDesktops[] = {
    {"full HD with a panel and a title bar", 1918, 1020, 1024, 768},
    {"exactly the game's size", 1024, 768, 1024, 768},
    {"1366 x 768 laptop, title bar of 20", 1364, 747, 996, 747},
    {"1280 x 800 with a panel of 32 and a title bar of 27", 1280, 741, 988, 741},
    {"1024 x 768 screen with a title bar", 1022, 747, 996, 747},
    {"one pixel too narrow", 1023, 768, 1020, 765},
    {"portrait screen", 800, 1280, 800, 600},
    {"tiny: never below 320 x 240", 200, 100, 320, 240},
    {"area not known", 0, 0, 1024, 768},
    {"nonsense area", -5, 700, 1024, 768},
};

TEST(WindowSize, FitsTheDesktopAt4To3AndShowsThePictureWhole) {
  for (const Desktop& d : kDesktops) {
    SCOPED_TRACE(d.name);
    const SDL_Point size = WindowSizeWithin(d.freeW, d.freeH);
    EXPECT_EQ(size.x, d.w);
    EXPECT_EQ(size.y, d.h);
    const SDL_Rect box = Letterbox::BoxFor(size.x, size.y);
    EXPECT_EQ(box.x, 0);
    EXPECT_EQ(box.y, 0);
    EXPECT_EQ(box.w, size.x);
    EXPECT_EQ(box.h, size.y);
  }
}

}  // namespace
