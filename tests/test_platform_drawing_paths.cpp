// The in-memory renderer's tiers must not change the picture: the AVX2 tier gives the pixels of
// the plain path, on chosen scenes and on random ones (every image, turned, tinted, faded, across
// the screen's edges, glow lines of any width and colours, stars, ordinary blending); the
// turn-symmetric glow dot drawn unturned differs from the turned one by rounding only (and in
// its tiny core); stars drawn from stamps lie within a thirty-second of a pixel of where the
// triangles put them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <random>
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
    sdlplat::SetTurnFreeCells(true);
    sdlplat::SetDrawingAvx2(true);
    sdlplat::SetDrawingStamps(true);
    sdlplat::SetStaticLayer(true);
    SetDrawingRotation(0);
    SetDrawingColor(255, 255, 255);
    SetDrawingAlpha(1);
    PlatformSetMode(PlatformMode::Real);
  }

  // A busy frame: turned and unturned sprites of every kind, some across the screen's edges,
  // glow lines, text, partly transparent and tinted draws.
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
    DrawYellowText("BUSY FRAME", 100, 384);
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

TEST_F(DrawingPaths, ABusyFrameIsTheSameInEveryTier) {
  sdlplat::SetDrawingAvx2(false);
  const std::vector<uint32_t> plain = BusyFrame();
  ASSERT_GT(Lit(plain), 150000);
  sdlplat::SetDrawingAvx2(true);
  const std::vector<uint32_t> avx2 = BusyFrame();
  long differ = 0;
  for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != avx2[i];
  EXPECT_EQ(differ, 0);
}

TEST_F(DrawingPaths, TheAvx2TierGivesThePixelsOfThePlainPath) {
  for (bool stamps : {false, true}) {
    sdlplat::SetDrawingStamps(stamps);
    auto scene = [&](bool avx2) {
      sdlplat::SetDrawingAvx2(avx2);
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
    const std::vector<uint32_t> plain = scene(false);
    EXPECT_GT(Lit(plain), 50000);
    const std::vector<uint32_t> avx2 = scene(true);
    long differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != avx2[i];
    EXPECT_EQ(differ, 0) << (stamps ? "with" : "without") << " stamps";
  }
}

// Random scenes, as a fuzzer would draw them: each drawn by the plain path and by the AVX2 tier
// must give the very same pixels.
TEST_F(DrawingPaths, RandomScenesAreTheSameInEveryTier) {
  TImage* unfiltered = LoadImageStrip("res\\g_font2.png", 75, 75, 0, 50, kImageMasked);
  ASSERT_TRUE(unfiltered);
  TImage* const images[] = {EnemyImage, EnemyFragsImage, PlayerImage, PlayerFragsImage, BulletFragsImage,
                            GlowDotImage, FireballImage, FontYellow, DocksImage, offCentreDot_, unfiltered};
  for (unsigned seed = 1; seed <= 12; ++seed) {
    auto scene = [&](bool avx2) {
      sdlplat::SetDrawingAvx2(avx2);
      std::mt19937 random(seed);
      auto uniform = [&](float low, float high) { return std::uniform_real_distribution<float>(low, high)(random); };
      auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
      auto colour = [&] { return static_cast<int32_t>(random()); };
      ClearBackBuffer();
      for (int i = 0; i < 70; ++i) {
        SetDrawingBlend(pick(8) == 0 ? 0 : kBlendLight);
        switch (pick(3)) {
          case 0: {  // a sprite
            TImage* image = images[pick(static_cast<int>(std::size(images)))];
            SetDrawingRotation(pick(4) == 0 ? 0.0f : uniform(-720, 720));
            SetDrawingColor(pick(256), pick(256), pick(256));
            SetDrawingAlpha(pick(2) ? 1.0f : uniform(0, 1));
            DrawImageFrame(image, uniform(-150, kScreenWidth + 150), uniform(-150, kScreenHeight + 150),
                           pick(ImageFrameCount(image)));
            break;
          }
          case 1: {  // a glow line, in one colour or shaded, capped or not
            const float x = uniform(-100, kScreenWidth + 100), y = uniform(-100, kScreenHeight + 100);
            const int32_t c1 = colour(), c2 = pick(2) ? c1 : colour();
            TPoly::Line(GlowDotImage, 0, x, y, c1, x + uniform(-400, 400), y + uniform(-400, 400), c2,
                        uniform(0.5f, 45), static_cast<uint8_t>(pick(2)), 0);
            break;
          }
          default: {  // a star
            const float x = uniform(-30, kScreenWidth + 30), y = uniform(-30, kScreenHeight + 30);
            const int32_t c = colour();
            TPoly::Line(GlowDotImage, 0, x, y, c, x, y + 2, c, 20, 1, 0);
          }
        }
      }
      PresentFrame(-1);
      return ReadWholeFrame();
    };
    const std::vector<uint32_t> plain = scene(false);
    EXPECT_GT(Lit(plain), 20000) << "seed " << seed;
    const std::vector<uint32_t> avx2 = scene(true);
    long differ = 0;
    for (size_t i = 0; i < plain.size(); ++i) differ += plain[i] != avx2[i];
    EXPECT_EQ(differ, 0) << "seed " << seed;
  }
  SetDrawingBlend(kBlendLight);
}


TEST_F(DrawingPaths, TheGlowDotDrawnUnturnedDiffersByRoundingOnly) {
  auto dot = [&](bool turnFree, float angle) {
    sdlplat::SetTurnFreeCells(turnFree);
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
