// The real display: a window on an X server (skipped where there is none, e.g. run it under
// xvfb-run to include it).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
