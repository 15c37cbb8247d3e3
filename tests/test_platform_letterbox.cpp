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

// What the window's inside has, by what the desktop tells: the usable area less the borders
// where they are told; where not (natively on Wayland, whose usable area is the whole output),
// room for a panel and a title bar, so that the frame stays within the output and off the panel.
struct Told {
  const char* name;
  int usableW, usableH, bordersW, bordersH;
  bool told;
  int w, h;  // the window's first inside
};

const Told kTold[] = {
    {"X: a laptop with a title bar of 20", 1366, 768, 2, 21, true, 996, 747},
    {"X: room enough", 1920, 1050, 2, 30, true, 1024, 768},
    {"Wayland: a 1366 x 768 laptop", 1366, 768, 0, 0, false, 904, 678},
    {"Wayland: 1280 x 720", 1280, 720, 0, 0, false, 840, 630},
    {"Wayland: 1280 x 800", 1280, 800, 0, 0, false, 948, 711},
    {"Wayland: full HD, room enough", 1920, 1080, 0, 0, false, 1024, 768},
    {"Wayland: 1024 x 768", 1024, 768, 0, 0, false, 904, 678},
    {"nothing known", 0, 0, 0, 0, false, 1024, 768},
};

TEST(WindowSize, LeavesRoomForAPanelAndATitleBarWhereTheDesktopTellsNeither) {
  for (const Told& t : kTold) {
    SCOPED_TRACE(t.name);
    const SDL_Point free = FreeAreaWithin(t.usableW, t.usableH, t.bordersW, t.bordersH, t.told);
    const SDL_Point size = WindowSizeWithin(free.x, free.y);
    EXPECT_EQ(size.x, t.w);
    EXPECT_EQ(size.y, t.h);
  }
}

}  // namespace
