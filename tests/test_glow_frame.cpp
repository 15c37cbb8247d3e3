// Glow lines, stars and text drawn for real on the headless display, checked pixel by pixel.
// The composed frame is saved as glow_frame.png in the build folder for a look.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game.h"
#include "headless.h"

namespace {

struct Rgb {
  int r, g, b;
};
Rgb Pixel(int x, int y) {
  uint32_t p = BackBufferPixel(x, y);
  return {static_cast<int>(p >> 16 & 0xFF), static_cast<int>(p >> 8 & 0xFF),
          static_cast<int>(p & 0xFF)};
}

// Sum of the three channels over a rectangle.
long Light(int x0, int y0, int x1, int y1) {
  long sum = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      Rgb p = Pixel(x, y);
      sum += p.r + p.g + p.b;
    }
  }
  return sum;
}

constexpr int32_t Argb(uint32_t v) { return static_cast<int32_t>(v); }

class GlowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenHeadlessScreen());
    const int flags = kImageMasked | kImageFiltered;
    GlowDotImage = LoadImageFile("res\\g_glowing_dot.png", flags);
    ASSERT_NE(GlowDotImage, nullptr);
    CenterImageHandle(GlowDotImage);
    FontYellow = LoadImageStrip("res\\g_font.png", 75, 75, 0, 50, flags);
    FontRed = LoadImageStrip("res\\g_font2.png", 75, 75, 0, 50, flags);
    FontBlue = LoadImageStrip("res\\g_font2blue.png", 75, 75, 0, 50, flags);
    FontCyan = LoadImageStrip("res\\g_font2cyan.png", 75, 75, 0, 50, flags);
    FontGreen = LoadImageStrip("res\\g_font2green.png", 75, 75, 0, 50, flags);
    ASSERT_TRUE(FontYellow && FontRed && FontBlue && FontCyan && FontGreen);
    TPoly::Initialise();
    SetDrawingBlend(kBlendLight);
    ClearBackBuffer();
  }
  void TearDown() override {
    StarList.Clear();
    PlatformSetMode(PlatformMode::Real);
  }
};

TEST_F(GlowFrame, ALineShowsItsCoreInItsColourAndAddsUpWhereLinesOverlap) {
  const int32_t red = Argb(0xFFFF0000), halfRed = Argb(0x80FF0000), green = Argb(0xFF00FF00);
  for (float width : {14.0f, 20.0f, 30.0f, 40.0f}) {
    ClearBackBuffer();
    TPoly::Line(GlowDotImage, 0, 100, 100, red, 500, 100, red, width, 1, 0);
    // Across the line, the light centres on it, in its colour, and fades out towards the rim.
    int peak = 0;
    double mass = 0, moment = 0;
    for (int y = 60; y <= 140; ++y) {
      Rgb p = Pixel(300, y);
      peak = std::max(peak, p.r);
      mass += p.r, moment += p.r * static_cast<double>(y);
      EXPECT_EQ(p.g, 0) << width;
      EXPECT_EQ(p.b, 0) << width;
    }
    ASSERT_GT(mass, 0) << width;
    EXPECT_NEAR(moment / mass, 100.0, 1.0) << width;
    // A line on whole coordinates runs through the middle of its pixel row: its bright core
    // shows there, whatever the width.
    EXPECT_GT(peak, 200) << width;
    EXPECT_EQ(Pixel(300, 100).r, peak) << width;
    int w = static_cast<int>(width);
    EXPECT_LT(Pixel(300, 100 + w * 3 / 4).r, peak) << width;
    // Nothing beyond the strip: half-width across the line and past each end.
    EXPECT_EQ(Light(0, 0, 1024, 100 - w - 1), 0) << width;
    EXPECT_EQ(Light(0, 100 + w + 2, 1024, 768), 0) << width;
    EXPECT_EQ(Light(500 + w + 2, 0, 1024, 768), 0) << width;
    EXPECT_EQ(Light(0, 0, 100 - w - 1, 768), 0) << width;
  }

  // The vertex alpha scales the whole line: 0x80 gives half the light.
  ClearBackBuffer();
  TPoly::Line(GlowDotImage, 0, 100, 100, red, 500, 100, red, 20, 1, 0);
  TPoly::Line(GlowDotImage, 0, 100, 200, halfRed, 500, 200, halfRed, 20, 1, 0);
  long full = Light(200, 80, 400, 121), half = Light(200, 180, 400, 221);
  EXPECT_GT(half, 0);
  EXPECT_NEAR(half * 2.0, full, full * 0.06);

  // Two lines on the same spot add up: twice the light of one.
  TPoly::Line(GlowDotImage, 0, 100, 300, green, 500, 300, green, 30, 1, 0);
  TPoly::Line(GlowDotImage, 0, 100, 400, green, 500, 400, green, 30, 1, 0);
  TPoly::Line(GlowDotImage, 0, 100, 400, green, 500, 400, green, 30, 1, 0);
  long one = Light(200, 305, 400, 325), two = Light(200, 405, 400, 425);
  EXPECT_GT(one, 0);
  EXPECT_NEAR(two, 2 * one, one * 0.05);

  // Colours shade from one end to the other.
  TPoly::Line(GlowDotImage, 0, 100, 500, red, 900, 500, Argb(0xFF0000FF), 14, 1, 0);
  EXPECT_GT(Light(110, 490, 130, 510), 0);
  EXPECT_GT(Pixel(120, 500).r, Pixel(120, 500).b);
  EXPECT_GT(Pixel(880, 500).b, Pixel(880, 500).r);
}

TEST_F(GlowFrame, AZeroLengthOrZeroWidthLineDrawsNothing) {
  TPoly::Line(GlowDotImage, 0, 512, 386, -1, 512, 386, -1, 40, 1, 0);
  TPoly::Line(GlowDotImage, 0, 100, 100, -1, 900, 700, -1, 0, 1, 0);
  EXPECT_EQ(Light(0, 0, 1024, 768), 0);
}

TEST_F(GlowFrame, TheFiveFontsDrawInTheirOwnColours) {
  struct Case {
    void (*draw)(const std::string&, float, float);
    int wantR, wantG, wantB;  // 1: the channel carries the colour, 0: it stays low
  };
  const Case cases[] = {{DrawYellowText, 1, 1, 0},
                        {DrawRedText, 1, 0, 0},
                        {DrawBlueText, 0, 0, 1},
                        {DrawCyanText, 0, 1, 1},
                        {DrawGreenText, 0, 1, 0}};
  int row = 0;
  for (const Case& c : cases) {
    c.draw("HH", 2, static_cast<float>(row * 3));
    long r = 0, g = 0, b = 0;
    int y0 = row * 3 * 36;
    for (int y = y0; y < y0 + 75; ++y) {
      for (int x = 28; x < 28 + 103; ++x) {
        Rgb p = Pixel(x, y);
        r += p.r, g += p.g, b += p.b;
      }
    }
    // The channels of the font's colour carry the light; the others (the white-hot strokes
    // and the glow) stay well below them.
    long top = std::max(r, std::max(g, b));
    ASSERT_GT(top, 0) << row;
    const long sums[3] = {r, g, b};
    const int want[3] = {c.wantR, c.wantG, c.wantB};
    for (int k = 0; k < 3; ++k) {
      if (want[k]) {
        EXPECT_GE(sums[k] * 10, top * 9) << "font " << row << " channel " << k;
      } else {
        EXPECT_LE(sums[k] * 10, top * 7) << "font " << row << " channel " << k;
      }
    }
    ++row;
  }
  // A character with no glyph draws nothing at all.
  ClearBackBuffer();
  DrawYellowText("_&", 10, 10);
  EXPECT_EQ(Light(0, 0, 1024, 768), 0);
}

TEST_F(GlowFrame, TheComposedScreenForALook) {
  SeedRandomGenerator(20240601);
  CreateStars();
  CreateStars();
  DrawStars();
  const int32_t colours[][2] = {{Argb(0xFFFF2020), Argb(0xFFFF2020)},
                                {Argb(0xFF20FF20), Argb(0xFF2020FF)},
                                {Argb(0xFFFFFF00), Argb(0xFFFF00FF)},
                                {Argb(0x8000FFFF), Argb(0x8000FFFF)}};
  const float widths[] = {14, 20, 30, 40};
  for (int i = 0; i < 4; ++i) {
    float y = 520.0f + 50.0f * static_cast<float>(i);
    TPoly::Line(GlowDotImage, 0, 60, y, colours[i][0], 480, y, colours[i][1], widths[i], 1, 0);
  }
  // A small square and a crossing pair.
  TPoly::_Begin();
  TPoly::Line(GlowDotImage, 0, 600, 520, -1, 760, 520, -1, 20, 1, 0);
  TPoly::Line(GlowDotImage, 0, 760, 520, -1, 760, 680, -1, 20, 1, 0);
  TPoly::Line(GlowDotImage, 0, 760, 680, -1, 600, 680, -1, 20, 1, 0);
  TPoly::Line(GlowDotImage, 0, 600, 680, -1, 600, 520, -1, 20, 1, 0);
  TPoly::_End();
  TPoly::Line(GlowDotImage, 0, 820, 520, Argb(0xFFFF4000), 980, 700, Argb(0xFFFF4000), 30, 1, 0);
  TPoly::Line(GlowDotImage, 0, 980, 520, Argb(0xFF0060FF), 820, 700, Argb(0xFF0060FF), 30, 1, 0);

  DrawYellowText("score 0012345", 1, 1);
  DrawRedText("red: game over!", 1, 3);
  DrawBlueText("blue (1/2) = 50.0", 1, 5);
  DrawCyanText("cyan - what's $? #", 1, 7);
  DrawGreenText("green_gap&here", 1, 9);
  DrawNarrowYellowText("narrow yellow", 18, 11);
  DrawMediumYellowText("medium yellow", 1, 11);

  std::string path = std::string(ZORVATH_BINARY_DIR) + "/glow_frame.png";
  EXPECT_TRUE(CaptureBackBuffer(path));
  EXPECT_EQ(StarList.Count(), 100u);
  EXPECT_GT(Light(0, 0, 1024, 768), 0);
}

}  // namespace

namespace {

// A star: a vertical 2-pixel stroke, 20 wide with caps, that must look like a round dot.
void ExpectRoundDot(float x2) {
  ClearBackBuffer();
  TPoly::Line(GlowDotImage, 0, 512, 386, -1, x2, 388, -1, 20, 1, 0);
  // The light centres on the stroke.
  double mass = 0, mx = 0, my = 0;
  for (int y = 350; y < 424; ++y) {
    for (int x = 476; x < 548; ++x) {
      double g = Pixel(x, y).g;
      mass += g, mx += g * x, my += g * y;
    }
  }
  ASSERT_GT(mass, 0);
  EXPECT_NEAR(mx / mass, 512.0, 1.0);
  EXPECT_NEAR(my / mass, 387.0, 1.0);
  // As bright 12 pixels away in each of the four directions; dark in the corners of its box.
  const long sides[4] = {Light(498, 385, 502, 390), Light(522, 385, 526, 390),
                         Light(510, 373, 515, 377), Light(510, 397, 515, 401)};
  const long mean = (sides[0] + sides[1] + sides[2] + sides[3]) / 4;
  EXPECT_GT(mean, 0);
  for (long side : sides) EXPECT_NEAR(side, mean, mean * 0.3);
  const long corners[4] = {Light(493, 368, 498, 373), Light(526, 368, 531, 373),
                           Light(493, 401, 498, 406), Light(526, 401, 531, 406)};
  for (long corner : corners) EXPECT_LE(corner, mean * 0.2);
}

TEST_F(GlowFrame, ASlantedStarIsARoundDot) { ExpectRoundDot(512.5f); }
TEST_F(GlowFrame, AnUprightStarIsARoundDot) { ExpectRoundDot(512.0f); }

}  // namespace
