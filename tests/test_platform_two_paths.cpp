// The two ways a frame reaches the screen must show the same picture: one fixed scene (glow
// lines shaded from one colour to another, stars, text, turned and tinted sprites, faded ones,
// light adding up where draws overlap) drawn by the in-memory rasteriser (headless) and by SDL's
// OpenGL renderer, the path of every player with a graphics card (here Mesa's CPU rasteriser
// under Xvfb). The OpenGL picture is read back with SDL_RenderReadPixels. No channel of any
// pixel may differ by more than 8 of 255 (3 %): both sample the textures bilinearly at pixel
// centres and add light with 8-bit saturation, and differ only where OpenGL filters texels that
// are not multiplied by their alpha and rounds its colour interpolation differently. Without a
// display or without OpenGL the test is skipped (CI runs it under Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game.h"
#include "headless.h"
#include "sdl_internal.h"

namespace {

constexpr int kMostApart = 8;  // of 255, per channel

void DrawScene() {
  ClearBackBuffer();
  SetDrawingBlend(kBlendLight);
  // Glow lines: every width the game uses, shaded and in one colour, crossing each other.
  const float widths[] = {14, 20, 30, 40};
  for (int i = 0; i < 8; ++i) {
    const float y = 90.0f + 37.5f * i;
    TPoly::Line(GlowDotImage, 0, 60.0f + 3.3f * i, y, static_cast<int32_t>(0xFFFF4020u), 600.0f, y + 41.0f * (i % 3),
                i % 2 ? static_cast<int32_t>(0xFF20A0FFu) : static_cast<int32_t>(0xFFFF4020u), widths[i % 4], 1, 0);
  }
  TPoly::Line(GlowDotImage, 0, 120, 60, static_cast<int32_t>(0x80FFFFFFu), 420, 430, static_cast<int32_t>(0x80FFFF00u),
              30, 1, 0);
  // Stars: two pixels long, twenty wide, faint and bright. (At sixteenths of a pixel: stars are
  // drawn from stamps made for each sixteenth, and in their steep 2 x 2 core a thirty-second of a
  // pixel more or less is tens of levels.)
  for (int i = 0; i < 40; ++i) {
    const float x = 650.0f + 35.6875f * (i % 10), y = 40.0f + 17.3125f * i;
    const uint32_t colour = (i % 3 == 0 ? 0x60000000u : 0xFF000000u) | ((0x3FA7C1u * (i + 3)) & 0xFFFFFFu);
    TPoly::Line(GlowDotImage, 0, x, y, static_cast<int32_t>(colour), x, y + 2.0f, static_cast<int32_t>(colour), 20, 1, 0);
  }
  // Text in two colours, overlapping a line.
  DrawYellowText("zorvath 0123", 2, 12);
  DrawCyanText("two paths", 4, 13);
  // Sprites: turned, tinted and faded, overlapping one another.
  for (int i = 0; i < 12; ++i) {
    SetDrawingRotation(i < 3 ? 0.0f : 31.7f * i);
    SetDrawingColor(255, 255 - 15 * i, 120 + 11 * i);
    SetDrawingAlpha(i % 4 == 3 ? 0.5f : 1.0f);
    const float x = 140.0f + 70.3f * i, y = 560.0f + (i % 3) * 50.0f;
    DrawImageFrame(EnemyImage, x, y, (7 * i) % 80);
  }
  SetDrawingRotation(45);
  SetDrawingColor(255, 255, 255);
  SetDrawingAlpha(1);
  DrawImageFrame(PlayerImage, 880, 430, 1);
  DrawImageFrame(FireballImage, 905, 455, 0);
  // (The glow dot looks the same turned any way and is drawn unturned; turned, only its 2 x 2
  // core would differ.)
  SetDrawingRotation(0);
  DrawImageFrame(GlowDotImage, 860, 700, 0);
}

class TwoPaths : public ::testing::Test {
 protected:
  void TearDown() override {
    SetDrawingRotation(0);
    SetDrawingColor(255, 255, 255);
    SetDrawingAlpha(1);
    PlatformSetMode(PlatformMode::Real);
  }
};

TEST_F(TwoPaths, InMemoryAndOpenGlDrawTheSamePicture) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display (run under xvfb-run)";

  // The in-memory rasteriser, headless. (SDL's video is started on the X display here already,
  // not on its dummy driver, so that the window below can have OpenGL.)
  setenv("SDL_VIDEODRIVER", "x11", 1);
  ASSERT_TRUE(OpenHeadlessScreen());
  LoadGameImages();
  CenterGameImageHandles();
  TPoly::Initialise();
  DrawScene();
  const std::vector<uint32_t> memory = ReadWholeFrame();
  CaptureBackBuffer("two_paths_memory.png");

  // SDL's OpenGL renderer in a real window, chosen as a user would choose it.
  setenv("SDL_RENDER_DRIVER", "opengl", 1);
  PlatformSetMode(PlatformMode::Real);
  PlatformReset();
  SelectGraphicsDriver();
  if (OpenGraphics(kScreenWidth, kScreenHeight, 0, 60) != 1) GTEST_SKIP() << "no window could be opened";
  SDL_Renderer* renderer = sdlplat::Renderer();
  ASSERT_NE(renderer, nullptr);
  SDL_RendererInfo info;
  ASSERT_EQ(SDL_GetRendererInfo(renderer, &info), 0);
  if (!info.name || std::strcmp(info.name, "opengl") != 0)
    GTEST_SKIP() << "OpenGL is not available here (renderer: " << (info.name ? info.name : "none") << ")";
  ASSERT_EQ(sdlplat::DrawingSurface(), nullptr) << "the renderer must draw, not the in-memory rasteriser";
  DrawScene();
  std::vector<uint32_t> gl(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, gl.data(), kScreenWidth * 4), 0)
      << SDL_GetError();
  CaptureBackBuffer("two_paths_opengl.png");
  PresentFrame(-1);

  long lit = 0, apart = 0;
  int most = 0, mostX = 0, mostY = 0;
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kScreenWidth + x;
      lit += (memory[i] & 0xFFFFFF) != 0;
      int worst = 0;
      for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(static_cast<int>((memory[i] >> shift) & 0xFF) -
                                         static_cast<int>((gl[i] >> shift) & 0xFF)));
      apart += worst > kMostApart;
      if (worst > most) {
        most = worst;
        mostX = x;
        mostY = y;
      }
    }
  EXPECT_GT(lit, 150000);  // the scene covers much of the screen
  EXPECT_EQ(apart, 0) << "the most apart: " << most << " of 255 at " << mostX << "," << mostY << " (memory "
                      << std::hex << memory[static_cast<size_t>(mostY) * kScreenWidth + mostX] << ", OpenGL "
                      << gl[static_cast<size_t>(mostY) * kScreenWidth + mostX] << ")";
  std::printf("largest difference between the two paths: %d of 255 at %d,%d\n", most, mostX, mostY);
}

}  // namespace
