// The intro's length and its ESC skip, the online notice, the key scans and the key-name table.
#include "test_screens_fixture.h"

namespace {

using screens::ScreensTest;

constexpr int kEsc = 27;

struct IntroFrame {
  float scale;
  int angle;
  int skipped;
};

class IntroTest : public ScreensTest {
 protected:
  std::vector<IntroFrame> RunIntro() {
    std::vector<IntroFrame> frames;
    Run(Intro, 1000, [&](int64_t) { frames.push_back({IntroScale, IntroAngle, IntroSkipped}); });
    return frames;
  }
};

TEST_F(IntroTest, WithoutKeysTheIntroLasts420FramesAndEndsUpright) {
  const auto frames = RunIntro();
  ASSERT_EQ(frames.size(), 420u);
  // Grow: 101 frames, the scale just short of 1 after the 100th.
  EXPECT_LT(frames[99].scale, 1.0f);
  EXPECT_GE(frames[100].scale, 1.0f);
  EXPECT_EQ(frames[100].angle, 202);
  // Turn: 78 frames ending at 358.
  EXPECT_EQ(frames[177].angle, 356);
  EXPECT_EQ(frames[178].angle, 358);
  // Hold: 241 frames upright.
  EXPECT_EQ(frames[179].angle, 0);
  EXPECT_EQ(frames[419].angle, 0);
  EXPECT_EQ(frames[419].skipped, 0);
}

TEST_F(IntroTest, EscCutsEachRemainingPhaseToOneFrame) {
  struct Case {
    int64_t pressAt;      // frame at whose start ESC goes down
    size_t frames;        // frames the intro shows in all
    float growScale;      // scale after the last grow frame
    int turnAngleDrawn;   // angle of the one turn frame
  };
  // Pressed at the start: seen after the first frame. Pressed at frame 40: seen after the 40th.
  const Case cases[] = {{0, 3, 0.01f, 2}, {1, 3, 0.01f, 2}, {40, 42, 0.40f, 80}};
  for (const Case& c : cases) {
    PlatformReset();
    StarList.Clear();
    ScriptKeyPress(c.pressAt, kEsc);
    const auto frames = RunIntro();
    ASSERT_EQ(frames.size(), c.frames) << c.pressAt;
    const IntroFrame& lastGrow = frames[c.frames - 3];
    EXPECT_NEAR(lastGrow.scale, c.growScale, 1e-5) << c.pressAt;
    EXPECT_EQ(lastGrow.angle, c.turnAngleDrawn) << c.pressAt;
    EXPECT_EQ(frames[c.frames - 2].scale, 1.0f);
    EXPECT_EQ(frames[c.frames - 2].angle, c.turnAngleDrawn + 2);  // drawn at the angle before
    EXPECT_EQ(frames[c.frames - 1].angle, 0);                      // the hold frame: upright
    EXPECT_EQ(frames[c.frames - 1].skipped, 1);
  }
}

TEST_F(IntroTest, AStarStepsOnceRoundedAndRestartsFromTheCentreAfterLeaving) {
  GlowDotImage = screens::Tag(0);
  stars* s = StarList.AddLast();
  *s = stars{512, 386, 3, 1, 49, 0};  // x, y, speed, angle, dist
  stars* edge = StarList.AddLast();
  *edge = stars{1020, 100, 2, 90, 10, 0};
  UpdateIntroStars();
  // 386 - cos(1 deg) * 49, summed in double and rounded once: rounding the step to a float
  // first lands one step lower (337.00745).
  EXPECT_EQ(s->y, 337.0074768066406f);
  EXPECT_EQ(s->x, 512.8551635742188f);
  EXPECT_FLOAT_EQ(s->angle, 2.5f);
  EXPECT_FLOAT_EQ(s->dist, 49.1f);
  // The second star is drawn where it left the screen, then starts again from the centre.
  ASSERT_EQ(screens::g_lines.size(), 2u);
  EXPECT_NEAR(screens::g_lines[1].x1, 1030, 1e-3);
  EXPECT_NEAR(screens::g_lines[1].x2, 1032, 1e-3);
  EXPECT_EQ(screens::g_lines[1].color, 0xFFFFFFFFu);
  EXPECT_EQ(edge->x, 512);
  EXPECT_EQ(edge->y, 386);
  EXPECT_EQ(edge->dist, 0);
  EXPECT_EQ(edge->angle, static_cast<float>(static_cast<int>(edge->angle)));
  StarList.Clear();
}

class NoticeTest : public ScreensTest {};

TEST_F(NoticeTest, ShowsOnlyWhileTheSettingIsOne) {
  for (int v : {0, 2, -1}) {
    ShowOnlineWarning = v;
    EXPECT_EQ(Run(OnlineWarning, 50), 0) << v;
    EXPECT_EQ(ShowOnlineWarning, v);
  }
}

TEST_F(NoticeTest, DismissedByAKeyOfTheTableButNotByOneOutsideIt) {
  // 93 (the menu key) is not in the table; Z is.
  ShowOnlineWarning = 1;
  ScriptKeyPress(3, 93);
  ScriptKeyPress(8, 'Z');
  EXPECT_EQ(Run(OnlineWarning, 100), 8);
  EXPECT_EQ(ShowOnlineWarning, 0);
}

TEST_F(NoticeTest, AKeyPressedDuringTheIntroDismissesTheNoticeAfterItsFirstFrame) {
  ShowOnlineWarning = 1;
  ScriptKeyPress(100, 'A');
  EXPECT_EQ(Run(Intro, 1000), 420);
  EXPECT_EQ(Run(OnlineWarning, 100), 1);
  EXPECT_EQ(ShowOnlineWarning, 0);
}

class KeyScanTest : public ScreensTest {};

TEST_F(KeyScanTest, ScanTakesTheFirstKeyOfTheTableAndLeavesLaterOnesPending) {
  struct Case {
    std::vector<int> pressed;
    std::vector<int> scans;  // LastKey of successive scans
  };
  const Case cases[] = {
      {{'B', 'A'}, {'A', 'B', 0}},  // table order, not press order
      {{13}, {13, 0}},              // the first row of 13
      {{93}, {0}},                  // not in the table
      {{255}, {255, 0}},            // the end row is tested too
      {{8, 192}, {8, 192, 0}},
  };
  for (const Case& c : cases) {
    PlatformReset();
    for (int k : c.pressed) ScriptKeyPress(0, k);
    for (size_t i = 0; i < c.scans.size(); ++i) {
      ScanKeyHits();
      EXPECT_EQ(LastKey, c.scans[i]) << c.pressed[0] << " scan " << i;
    }
  }
}

TEST_F(KeyScanTest, WaitForKeyDownTakesTheEarlierOfTwoHeldKeys) {
  ScriptKeyDown(3, 'Q');
  ScriptKeyDown(3, '4');
  Run(WaitForKeyDown, 100);
  EXPECT_EQ(LastKey, '4');
}

TEST_F(KeyScanTest, KeyNamesComeFromTheFirstRowOfTheirCode) {
  struct Case {
    int code;
    std::string name;
  };
  const Case cases[] = {{13, "return"}, {107, "numpad "} /* the font has no + */, {109, "numpad -"}, {65, "a"},
                        {37, "cursor (left)"}, {226, "backslash"}, {93, "n/a"}, {255, "n/a"}};
  for (const Case& c : cases) {
    screens::g_glyphs.clear();
    DrawKeyName("fire:", c.code, 3, 14, 0);
    // Label at column 3, name at column 15 of the same row.
    std::string label, name;
    const std::string kSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";
    for (const auto& g : screens::g_glyphs) (g.x < 15 * 28 ? label : name) += kSet[g.glyph];
    EXPECT_EQ(label, "fire:") << c.code;
    EXPECT_EQ(name, c.name) << c.code;
  }
  screens::g_glyphs.clear();
  DrawKeyName("fire:", 65, 3, 14, 1);
  EXPECT_EQ(screens::g_glyphs.size(), 5u);  // the label alone
  // The table: 104 rows, the end row last.
  EXPECT_EQ(KeyNameTable.count, 208u);
  EXPECT_EQ(KeyNameTable.items[206].i, 255);
}

}  // namespace
