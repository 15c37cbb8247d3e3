// The real display: a window on an X server (skipped where there is none, e.g. run it under
// xvfb-run to include it).
#include <SDL.h>
#include <gtest/gtest.h>
// (after GoogleTest, whose names X's macros would take)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "game.h"
#include "globals.h"
#include "letterbox.h"
#include "platform.h"

namespace {

TEST(RealWindow, OpensAtTheGameSizeWithItsTitleAndPresentsFrames) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  PlatformSetMode(PlatformMode::Real);
  SelectGraphicsDriver();
  SetAppTitle("Zorvath v1.2");
  ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
  HideMousePointer();
  EXPECT_EQ(GraphicsOpen(), 1);
  SDL_Window* window = SDL_GetWindowFromID(1);
  ASSERT_NE(window, nullptr);
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Zorvath v1.2");
  int64_t frames = FrameCounter();
  for (int i = 0; i < 5; ++i) {
    ClearBackBuffer();
    PresentFrame(-1);
  }
  EXPECT_EQ(FrameCounter() - frames, 5);
  EXPECT_EQ(TakeKeyHits(65), 0);
  ScriptKeyPress(0, 65);  // the script is for headless runs only
  EXPECT_EQ(TakeKeyHits(65), 0);
}

// The game's one window (its id grows with every window opened).
SDL_Window* GameWindow() {
  for (Uint32 id = 64; id >= 1; --id)
    if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
  return nullptr;
}

// A frame lit all over: the glow dot's bright centre spread over the whole picture.
void PresentLitFrame() {
  ClearBackBuffer();
  GlowVertex v[4] = {};
  const float corners[4][2] = {{0, 0}, {kScreenWidth, 0}, {0, kScreenHeight}, {kScreenWidth, kScreenHeight}};
  for (int i = 0; i < 4; ++i) {
    v[i].x = corners[i][0];
    v[i].y = corners[i][1];
    v[i].argb = 0xFFFFFFFFu;
    v[i].u = v[i].v = 0.5f;
  }
  DrawTexturedStrip(GlowDotImage, 0, v, 4);
  PresentFrame(-1);
}

// Whatever size the desktop gives the window, whenever it gives it, the picture fills the largest
// centred 4:3 part of it, black beside it: on both drawing paths (drawn in memory, and SDL's
// renderer as a graphics card draws), read back from the X server as a player sees it.
TEST(RealWindow, ThePictureStaysWholeAnd4To3InWhateverSizeTheWindowIsGiven) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  RegisterBuiltInMedia();
  for (const char* path : {"in memory", "opengl"}) {
    SCOPED_TRACE(path);
    if (std::string(path) == "opengl") {
      setenv("SDL_RENDER_DRIVER", "opengl", 1);
    } else {
      unsetenv("SDL_RENDER_DRIVER");
    }
    PlatformSetMode(PlatformMode::Real);
    PlatformReset();
    SelectGraphicsDriver();
    SetAppTitle("Zorvath v1.2");
    ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
    LoadGameImages();
    SDL_Window* window = GameWindow();
    ASSERT_NE(window, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not on X";
    // (Sizes within the screen, where the X server can read the window back.)
    for (const SDL_Point size : {SDL_Point{1000, 500}, SDL_Point{600, 700}, SDL_Point{900, 675}}) {
      SCOPED_TRACE(std::to_string(size.x) + " x " + std::to_string(size.y));
      SDL_SetWindowPosition(window, 0, 0);
      SDL_SetWindowSize(window, size.x, size.y);  // as a window manager resizes it
      const SDL_Rect box = Letterbox::BoxFor(size.x, size.y);
      XImage* image = nullptr;
      const auto lit = [&](int x, int y) { return (XGetPixel(image, x, y) & 0xFFFFFF) > 0x202020; };
      const auto filled = [&] {
        return lit(box.x + 1, box.y + 1) && lit(box.x + box.w - 2, box.y + box.h - 2) &&
               lit(box.x + box.w / 2, box.y + box.h / 2);
      };
      const auto barsBlack = [&] {
        return !(box.x > 1 && (lit(box.x - 2, size.y / 2) || lit(box.x + box.w + 1, size.y / 2))) &&
               !(box.y > 1 && (lit(size.x / 2, box.y - 2) || lit(size.x / 2, box.y + box.h + 1)));
      };
      // The news of the size comes as an event, late on a loaded machine: frames are presented
      // until the picture has taken the new size, for two seconds at most.
      for (int frame = 0; frame < 120; ++frame) {
        PresentLitFrame();
        if (frame < 10 && frame % 5 != 4) continue;
        XSync(info.info.x11.display, False);
        if (image) XDestroyImage(image);
        image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, static_cast<unsigned>(size.x),
                          static_cast<unsigned>(size.y), AllPlanes, ZPixmap);
        ASSERT_NE(image, nullptr);
        if (filled() && barsBlack()) break;
      }
      // The picture's corners and centre are lit; the bars beside or above and below are black.
      EXPECT_TRUE(filled()) << "the picture does not fill " << box.w << " x " << box.h << " at " << box.x << ","
                            << box.y;
      EXPECT_TRUE(barsBlack()) << "the bars are not black";
      XDestroyImage(image);
    }
  }
  unsetenv("SDL_RENDER_DRIVER");
}

}  // namespace
