// Line pictures: loading into the fixed arrays, the drawing rule (centre, scale, turn), the flash
// colour, the beta label and the moving face details.
#include "test_screens_fixture.h"

namespace {

using screens::g_lines;
using screens::ScreensTest;

constexpr int32_t kFlash = static_cast<int32_t>(0xFFC8D2DCu);
constexpr int32_t kGreen = static_cast<int32_t>(0xFF8EFF17u);

class PictureTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    GlowDotImage = screens::Tag(0);
  }
};

// A picture table of `records` copies of one record.
std::vector<DataItem> Table(int count, int records, int32_t color, int x1, int y1, int x2, int y2) {
  std::vector<DataItem> t{count};
  for (int i = 0; i < records; ++i)
    for (int v : {color, x1, y1, x2, y2, 1, 2, 3}) t.push_back(v);
  return t;
}

TEST_F(PictureTest, LoadingNeverWritesBeyondTheArray) {
  // A table that claims 200 records where the array holds 4: the loader fills the array and
  // no more, and keeps a count that the drawers can walk safely.
  auto t = Table(200, 200, kGreen, -1, -2, 3, 4);
  DataLabel label{t.data(), t.size()};
  int lines[32 + 8];
  for (int& v : lines) v = 777;
  int count = -1;
  LoadLinePicture(label, lines, 32, &count);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(lines[31], 3);  // record 3, item b
  for (int i = 32; i < 40; ++i) EXPECT_EQ(lines[i], 777) << i;

  auto neg = Table(-5, 0, 0, 0, 0, 0, 0);
  DataLabel negLabel{neg.data(), neg.size()};
  LoadLinePicture(negLabel, lines, 32, &count);
  EXPECT_EQ(count, 0);
}

TEST_F(PictureTest, ASmallerPictureLeavesTheOlderRecordsButDrawsOnlyItsOwn) {
  auto big = Table(3, 3, kGreen, 10, 0, 20, 0);
  auto small = Table(1, 1, kGreen, -10, 0, -20, 0);
  LoadLinePicture({big.data(), big.size()}, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
  LoadLinePicture({small.data(), small.size()}, HeadingLines, kHeadingLinesSize,
                  &HeadingLineCount);
  EXPECT_EQ(HeadingLineCount, 1);
  EXPECT_EQ(HeadingLines[8 + 1], 10);  // record 1 of the older picture is still there
  DrawHeading();
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0].x1, 502);
}

TEST_F(PictureTest, HeadingStrokeIsDrawnAtItsCoordinatesPlusTheCentre) {
  // The first stroke of the scores heading, as the heading drawer centres it on (512, 375).
  auto t = Table(1, 1, kGreen, -104, -338, -136, -338);
  LoadLinePicture({t.data(), t.size()}, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
  DrawHeading();
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_FLOAT_EQ(g_lines[0].x1, 408);
  EXPECT_FLOAT_EQ(g_lines[0].y1, 37);
  EXPECT_FLOAT_EQ(g_lines[0].x2, 376);
  EXPECT_FLOAT_EQ(g_lines[0].y2, 37);
  EXPECT_EQ(g_lines[0].color, 0xFF8EFF17u);

  // The title words and the cut-scene picture centre on (512, 386); an empty picture draws nothing.
  g_lines.clear();
  for (int i = 0; i < 8; ++i) TitleWord1Lines[i] = HeadingLines[i];
  TitleWord1LineCount = 1;
  TitleWord2LineCount = 0;
  DrawTitleWord1(0);
  DrawTitleWord2(0);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_FLOAT_EQ(g_lines[0].y1, 48);
}

TEST_F(PictureTest, IntroLogoScalesWithTruncationBeforeTurning) {
  struct Case {
    float scale;
    int angle;
    int x1, y1, x2, y2;        // the record
    float ex1, ey1, ex2, ey2;  // expected screen ends
  };
  const Case cases[] = {
      // Half size: -3 becomes -1 (toward zero), -9 becomes -4.
      {0.5f, 0, -3, 0, -9, 0, 511, 386, 508, 386},
      // A quarter turn clockwise on the screen: right of the centre becomes below it.
      {1.0f, 90, 10, 0, 20, 0, 512, 396, 512, 406},
      // Scale first, then turn: (7, 0) at 0.5 is (3, 0), turned 90 degrees (0, 3).
      {0.5f, 90, 7, 0, 7, 9, 512, 389, 508, 389},
  };
  for (const Case& c : cases) {
    g_lines.clear();
    int rec[8] = {kGreen, c.x1, c.y1, c.x2, c.y2, 0, 0, 0};
    std::copy(rec, rec + 8, PictureLines);
    PictureLineCount = 1;
    IntroScale = c.scale;
    IntroAngle = c.angle;
    IntroLineWidth = 18;
    DrawIntroLogo();
    ASSERT_EQ(g_lines.size(), 1u) << c.angle;
    EXPECT_NEAR(g_lines[0].x1, c.ex1, 1e-3) << c.scale << " " << c.angle;
    EXPECT_NEAR(g_lines[0].y1, c.ey1, 1e-3) << c.scale << " " << c.angle;
    EXPECT_NEAR(g_lines[0].x2, c.ex2, 1e-3) << c.scale << " " << c.angle;
    EXPECT_NEAR(g_lines[0].y2, c.ey2, 1e-3) << c.scale << " " << c.angle;
  }
}

TEST_F(PictureTest, FlashColourIsDrawnAnewAfterEvery33RecordsOfACutScenePicture) {
  // 211 flash lines, as many records as the second commander has: every line shows the flash
  // colour of its moment, so the colour changes show in the recorded lines.
  for (int i = 0; i < 211; ++i) {
    int rec[8] = {kFlash, -100 + i, -50, 100, 50, 200, 210, 220};
    std::copy(rec, rec + 8, PictureLines + 8 * i);
  }
  PictureLineCount = 211;
  std::vector<int> firstChange;
  for (int frame = 0; frame < 6; ++frame) {
    g_lines.clear();
    const int counterBefore = FlashCounter;
    DrawCutScenePicture();
    ASSERT_EQ(g_lines.size(), 211u);
    int changes = 0;
    for (size_t i = 0; i < g_lines.size(); ++i) {
      const bool changed = i == 0 ? (counterBefore + 1 > 32) : g_lines[i].color != g_lines[i - 1].color;
      if (changed && ++changes == 1) firstChange.push_back(static_cast<int>(i));
    }
    EXPECT_TRUE(changes == 6 || changes == 7) << "frame " << frame << ": " << changes;
    EXPECT_EQ(FlashCounter, (counterBefore + 211) % 33);
    EXPECT_EQ(static_cast<int32_t>(g_lines.back().color), FlashColor);
  }
  // The colour changes at a different record in each frame.
  for (size_t f = 1; f < firstChange.size(); ++f) EXPECT_NE(firstChange[f], firstChange[f - 1]);
  // Before the colour is first drawn anew the flash lines are 0: they add nothing.
  FlashCounter = 0;
  FlashColor = 0;
  g_lines.clear();
  DrawCutScenePicture();
  EXPECT_EQ(g_lines[0].color, 0u);
  // Every drawn value lies in -5000000..5000000.
  for (const auto& l : g_lines) {
    const int32_t v = static_cast<int32_t>(l.color);
    EXPECT_TRUE(v >= -5000000 && v <= 5000000) << v;
  }
}

TEST_F(PictureTest, OnlyFlashLinesTakeTheFlashColourAndTheLogoFlashesAfter101Records) {
  int recs[2][8] = {{kGreen, 0, 0, 5, 5, 0, 0, 0}, {kFlash, 0, 0, 5, 5, 0, 0, 0}};
  std::copy(&recs[0][0], &recs[0][0] + 16, PictureLines);
  PictureLineCount = 2;
  FlashColor = -123;
  FlashCounter = 99;  // the logo's second record passes 100
  IntroScale = 1, IntroAngle = 0, IntroLineWidth = 18;
  DrawIntroLogo();
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_EQ(g_lines[0].color, 0xFF8EFF17u);
  EXPECT_EQ(FlashCounter, 0);
  EXPECT_NE(FlashColor, -123);
  EXPECT_EQ(static_cast<int32_t>(g_lines[1].color), FlashColor);
}

TEST_F(PictureTest, BetaLabelTurnsOneDegreeACallInItsOwnColour) {
  int rec[8] = {static_cast<int32_t>(0xFFFEFE00u), 10, 0, 20, 0, 0, 0, 0};
  std::copy(rec, rec + 8, BetaLines);
  BetaLineCount = 1;
  for (int i = 0; i < 91; ++i) {
    g_lines.clear();
    DrawBetaPicture();
  }
  EXPECT_FLOAT_EQ(BetaAngle, 91);
  ASSERT_EQ(g_lines.size(), 1u);  // the 91st call, at 90 degrees
  EXPECT_EQ(g_lines[0].color, 0xFF4080A0u);
  EXPECT_NEAR(g_lines[0].x1, 200, 1e-3);
  EXPECT_NEAR(g_lines[0].y1, 285, 1e-3);
}

TEST_F(PictureTest, EyeAndMouthFollowTheirGlobals) {
  EyeSway = 10;
  DrawSceneDetailA();
  ASSERT_EQ(g_lines.size(), 8u);
  EXPECT_FLOAT_EQ(g_lines[0].x1, 522);  // outer diamond top at 512 + sway
  EXPECT_FLOAT_EQ(g_lines[4].x1, 525);  // inner diamond sways 1.3 times as far
  EXPECT_EQ(g_lines[0].color, 0xFFE07000u);
  EXPECT_EQ(g_lines[4].color, 0xFF6FFF00u);

  g_lines.clear();
  MouthWidth = 60;
  MouthHeight = 15;
  DrawSceneDetailB();
  ASSERT_EQ(g_lines.size(), 8u);
  EXPECT_FLOAT_EQ(g_lines[0].x1, 457);  // left corner, mouth centred on x 517
  EXPECT_FLOAT_EQ(g_lines[0].y2, 485);
  EXPECT_FLOAT_EQ(g_lines[1].y2, 492.5f);
  EXPECT_FLOAT_EQ(g_lines[4].x1, 577);
  for (const auto& l : g_lines) EXPECT_EQ(l.color, 0xFFFF0000u);
}

}  // namespace
