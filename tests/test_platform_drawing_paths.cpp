// The software rasteriser's quick ways must not change the picture: a frame drawn in bands on
// several threads is the frame drawn on one; the skipping of dark parts, the unturned fast path,
// the lighting of one-colour strips from a table and the AVX2 loops give the pixels of the
// general path; and the turn-symmetric glow dot drawn unturned differs from the turned one by
// rounding only (and in its tiny core); stars drawn from stamps lie within a thirty-second of a
// pixel of where the triangles put them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game.h"
#include "headless.h"
#include "sdl_internal.h"

namespace {

long Lit(const std::vector<uint32_t>& frame) {
  long n = 0;
  for (uint32_t p : frame) n += (p & 0xFFFFFF) != 0;
  return n;
}

class DrawingPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenHeadlessScreen());
    LoadGameImages();
    CenterGameImageHandles();
    const int flags = kImageMasked | kImageFiltered;
    offCentreDot_ = LoadImageFile("res\\g_glowing_dot.png", flags);  // handle at its corner
    ASSERT_TRUE(offCentreDot_);
    SetDrawingBlend(kBlendLight);
    // Every frame drawn draw by draw: the same scene again would otherwise come from the static
    // layer made the first time, and compare nothing.
    sdlplat::SetStaticLayer(false);
  }
  void TearDown() override {
    sdlplat::SetDrawingShortcuts(true);
    sdlplat::SetDrawingAvx2(true);
    sdlplat::SetDrawingStamps(true);
    sdlplat::SetDrawingThreads(0);
    sdlplat::SetStaticLayer(true);
    SetDrawingRotation(0);
    SetDrawingColor(255, 255, 255);
    SetDrawingAlpha(1);
    PlatformSetMode(PlatformMode::Real);
  }

  // A busy frame: turned and unturned sprites of every kind, some across the screen's edges and
  // across the bands' borders, glow lines, text, partly transparent and tinted draws.
  std::vector<uint32_t> BusyFrame() {
    ClearBackBuffer();
    for (int i = 0; i < 40; ++i) {
      SetDrawingRotation(i % 5 == 0 ? 0.0f : 17.3f * i);
      SetDrawingColor(255, 150 + i * 2, 255 - i * 3);
      SetDrawingAlpha(i % 3 == 0 ? 0.55f : 1.0f);
      const float x = -60.0f + 29.7f * i, y = 96.0f * (i % 9) - 20.0f + 0.37f * i;
      switch (i % 6) {
        case 0: DrawImageFrame(EnemyImage, x, y, i % 80); break;
        case 1: DrawImageFrame(GlowDotImage, x, y, 0); break;
        case 2: DrawImageFrame(offCentreDot_, x, y, 0); break;
        case 3: DrawImageFrame(FireballImage, x, y, 0); break;
        case 4: DrawImageFrame(EnemyFragsImage, x, y, i % 80); break;
        default: DrawImageFrame(PlayerFragsImage, x, y, i % 25); break;
      }
    }
    SetDrawingRotation(0);
    SetDrawingAlpha(1);
    SetDrawingColor(255, 255, 255);
    for (int i = 0; i < 30; ++i)
      TPoly::Line(GlowDotImage, 0, 30.0f * i, 700.0f - 20 * i, 0xFF20A0FF, 30.0f * i + 40, 40.0f + 21 * i,
                  0xFFFF6020, 6.0f + i % 4 * 5, 1, 0);
    DrawYellowText("BANDS OF ROWS", 100, 384);
    DrawStarField(60, 7);
    PresentFrame(-1);
    return ReadWholeFrame();
  }

  // Stars as the game draws them (glow lines two pixels long, twenty wide), scattered over the
  // screen and across its edges, in colours of every brightness; their centres are kept.
  void DrawStarField(int count, unsigned seed) {
    stars_.clear();
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      const float x = -25.0f + static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f * (kScreenWidth + 50);
      seed = seed * 1103515245u + 12345u;
      const float y = -25.0f + static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f * (kScreenHeight + 50);
      seed = seed * 1103515245u + 12345u;
      const int32_t colour = static_cast<int32_t>((i % 4 == 0 ? 0x60000000u : 0xFF000000u) | (seed & 0xFFFFFFu));
      TPoly::Line(GlowDotImage, 0, x, y, colour, x, y + 2.0f, colour, 20.0f, 1, 0);
      stars_.push_back({x, y});
    }
  }

  TImage* offCentreDot_ = nullptr;
  std::vector<std::pair<float, float>> stars_;
};

TEST_F(DrawingPaths, ABusyFrameIsTheSameOnOneThreadAndOnMany) {
  sdlplat::SetDrawingThreads(1);
  const std::vector<uint32_t> one = BusyFrame();
  ASSERT_GT(Lit(one), 150000);
  for (int threads : {2, 3, 4}) {
    sdlplat::SetDrawingThreads(threads);
    EXPECT_EQ(BusyFrame(), one) << threads << " threads";
  }
}

TEST_F(DrawingPaths, ShortcutsGiveThePixelsOfTheGeneralPath) {
  // The glow dot drawn about its centre is left out here: it is drawn unturned on purpose.
  sdlplat::SetDrawingStamps(false);  // stamps are compared on their own below
  auto scene = [&](bool shortcuts) {
    sdlplat::SetDrawingShortcuts(shortcuts);
    ClearBackBuffer();
    for (int i = 0; i < 24; ++i) {
      SetDrawingRotation(i < 8 ? 0.0f : 15.0f * i + 0.25f);
      SetDrawingColor(255, 255 - 7 * i, 128 + 5 * i);
      const float x = 40.0f + 41.3f * i + 0.125f * i, y = 60.0f + 28.9f * i;
      DrawImageFrame(offCentreDot_, x, y, 0);
      DrawImageFrame(EnemyImage, 1000.0f - x, y, (3 * i) % 80);
      DrawImageFrame(FireballImage, x, 700.0f - y / 2, 0);
    }
    // Glow lines in one colour (star-like ones too), some crossing the screen's edges, and one
    // shaded from one colour to another.
    SetDrawingRotation(0);
    for (int i = 0; i < 20; ++i) {
      const float x = -30.0f + 53.7f * i, y = 15.0f + 37.3f * i;
      const uint32_t colour = (0x80u + 6u * i) << 24 | (0x30F0A0u * (i + 1) & 0xFFFFFFu);
      TPoly::Line(GlowDotImage, 0, x, y, static_cast<int32_t>(colour), x, y + 2.0f, static_cast<int32_t>(colour), 20.0f,
                  1, 0);
      TPoly::Line(GlowDotImage, 0, x, 760.0f - y, static_cast<int32_t>(colour), 1000.0f - x, y + 5.5f,
                  static_cast<int32_t>(colour), 4.0f + i % 5 * 4, i % 2, 0);
    }
    TPoly::Line(GlowDotImage, 0, 100, 700, static_cast<int32_t>(0xFFFF2020u), 900, 650,
                static_cast<int32_t>(0xFF20FF20u), 12, 1, 0);
    // Partly off the screen, unturned and turned.
    SetDrawingRotation(0);
    DrawImageFrame(offCentreDot_, -50.3f, 700.6f, 0);
    DrawImageFrame(offCentreDot_, 980.7f, -40.2f, 0);
    SetDrawingRotation(200);
    DrawImageFrame(EnemyImage, 1010, 760, 5);
    PresentFrame(-1);
    return ReadWholeFrame();
  };
  const std::vector<uint32_t> general = scene(false);
  EXPECT_GT(Lit(general), 50000);
  for (bool avx2 : {true, false}) {  // the AVX2 loops where the processor has them, and the SSE2 ones
    sdlplat::SetDrawingAvx2(avx2);
    const std::vector<uint32_t> quick = scene(true);
    long differ = 0;
    for (size_t i = 0; i < general.size(); ++i) differ += general[i] != quick[i];
    EXPECT_EQ(differ, 0) << (avx2 ? "with" : "without") << " AVX2";
  }
}

TEST_F(DrawingPaths, TheGlowDotDrawnUnturnedDiffersByRoundingOnly) {
  auto dot = [&](bool shortcuts, float angle) {
    sdlplat::SetDrawingShortcuts(shortcuts);
    ClearBackBuffer();
    SetDrawingRotation(angle);
    SetDrawingColor(255, 200, 90);
    DrawImageFrame(GlowDotImage, 500.3f, 400.7f, 0);
    PresentFrame(-1);
    return ReadWholeFrame();
  };
  for (float angle : {37.0f, 90.0f, 211.5f}) {
    const std::vector<uint32_t> turned = dot(false, angle);
    const std::vector<uint32_t> unturned = dot(true, angle);
    long lightTurned = 0, lightUnturned = 0;
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x) {
        const size_t i = static_cast<size_t>(y) * kScreenWidth + x;
        for (int shift : {0, 8, 16}) {
          const int a = (turned[i] >> shift) & 0xFF, b = (unturned[i] >> shift) & 0xFF;
          lightTurned += a;
          lightUnturned += b;
          // The bright 2 x 2 core turns with the picture; everywhere else only rounding differs.
          const bool core = std::abs(x - 500) <= 2 && std::abs(y - 400) <= 2;
          if (!core) {
            EXPECT_LE(std::abs(a - b), 1) << "angle " << angle << " at " << x << "," << y;
          }
        }
      }
    EXPECT_GT(lightTurned, 100000);
    EXPECT_NEAR(static_cast<double>(lightUnturned), static_cast<double>(lightTurned), lightTurned * 0.01);
  }
}

TEST_F(DrawingPaths, StarsFromStampsLieWithinAThirtySecondOfAPixelOfTheTriangles) {
  auto field = [&](bool stamps) {
    sdlplat::SetDrawingStamps(stamps);
    ClearBackBuffer();
    DrawStarField(150, 99);
    PresentFrame(-1);
    return ReadWholeFrame();
  };
  const std::vector<uint32_t> triangles = field(false);
  const std::vector<uint32_t> stamped = field(true);
  EXPECT_NE(stamped, triangles);  // the stamps were used
  // Near a star's centre the glow is steep: a thirty-second of a pixel moves it by a few tens
  // of levels there. Everywhere else the two differ by rounding at most.
  std::vector<uint8_t> core(triangles.size(), 0);
  for (const auto& [sx, sy] : stars_)
    for (int y = static_cast<int>(sy) - 3; y <= static_cast<int>(sy) + 5; ++y)
      for (int x = static_cast<int>(sx) - 2; x <= static_cast<int>(sx) + 3; ++x)
        if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight) core[static_cast<size_t>(y) * kScreenWidth + x] = 1;
  long lightTriangles = 0, lightStamped = 0, far = 0;
  for (size_t i = 0; i < triangles.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int a = (triangles[i] >> shift) & 0xFF, b = (stamped[i] >> shift) & 0xFF;
      lightTriangles += a;
      lightStamped += b;
      far += !core[i] && std::abs(a - b) > 1;
    }
  EXPECT_EQ(far, 0);
  EXPECT_GT(lightTriangles, 1000000);
  EXPECT_NEAR(static_cast<double>(lightStamped), static_cast<double>(lightTriangles), lightTriangles * 0.002);
}

}  // namespace
