// Bitmap-font text: where each glyph cell goes and which glyph it is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game.h"

extern void (*TextGlyphDrawer)(TImage* image, float x, float y, int frame);

namespace {

struct Glyph {
  TImage* image;
  float x, y;
  int frame;
};
std::vector<Glyph> g_drawn;

void Record(TImage* image, float x, float y, int frame) { g_drawn.push_back({image, x, y, frame}); }

// Distinct stand-ins for the five font sheets; only their addresses are used.
char g_sheets[5];
TImage* Sheet(int i) { return reinterpret_cast<TImage*>(&g_sheets[i]); }

class Text : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = {FontYellow, FontRed, FontBlue, FontCyan, FontGreen};
    FontYellow = Sheet(0), FontRed = Sheet(1), FontBlue = Sheet(2), FontCyan = Sheet(3),
    FontGreen = Sheet(4);
    TextGlyphDrawer = Record;
    g_drawn.clear();
  }
  void TearDown() override {
    TextGlyphDrawer = DrawImageFrame;
    FontYellow = saved_[0], FontRed = saved_[1], FontBlue = saved_[2], FontCyan = saved_[3],
    FontGreen = saved_[4];
  }
  std::vector<TImage*> saved_;
};

using Routine = void (*)(const std::string&, float, float);

TEST_F(Text, EachRoutinePlacesItsCellsOnItsOwnGrid) {
  struct Case {
    const char* name;
    Routine draw;
    int sheet;
    float column, row;
    float x1, x2, y;  // first and second cell
  };
  const Case cases[] = {
      {"yellow", DrawYellowText, 0, 5, 12, 140, 168, 432},
      {"red", DrawRedText, 1, 5, 12, 140, 168, 432},
      {"blue", DrawBlueText, 2, 2.5f, 0.5f, 70, 98, 18},
      {"cyan", DrawCyanText, 3, 0, 0, 0, 28, 0},
      {"green", DrawGreenText, 4, -2, 30, -56, -28, 1080},
      {"narrow", DrawNarrowYellowText, 0, 0, 1, 24, 48, 36},
      {"narrow", DrawNarrowYellowText, 0, 5, 12, 144, 168, 432},
      {"medium", DrawMediumYellowText, 0, 0, 2, 26, 52, 72},
      {"medium", DrawMediumYellowText, 0, 2.5f, 19.5f, 91, 117, 702},
  };
  for (const Case& c : cases) {
    g_drawn.clear();
    c.draw("ab", c.column, c.row);
    ASSERT_EQ(g_drawn.size(), 2u) << c.name;
    EXPECT_EQ(g_drawn[0].image, Sheet(c.sheet)) << c.name;
    EXPECT_EQ(g_drawn[1].image, Sheet(c.sheet)) << c.name;
    EXPECT_FLOAT_EQ(g_drawn[0].x, c.x1) << c.name << " column " << c.column;
    EXPECT_FLOAT_EQ(g_drawn[1].x, c.x2) << c.name << " column " << c.column;
    EXPECT_FLOAT_EQ(g_drawn[0].y, c.y) << c.name;
    EXPECT_FLOAT_EQ(g_drawn[1].y, c.y) << c.name;
    EXPECT_EQ(g_drawn[0].frame, 10);
    EXPECT_EQ(g_drawn[1].frame, 11);
  }
}

TEST_F(Text, EveryCharacterOfTheSetIsItsOwnGlyphAndCapitalsAreLowerCased) {
  const std::string set = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";
  DrawYellowText(set, 1, 1);
  ASSERT_EQ(g_drawn.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(g_drawn[static_cast<size_t>(i)].frame, i) << set[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(g_drawn[static_cast<size_t>(i)].x, 28.0f * static_cast<float>(i + 1));
  }
  g_drawn.clear();
  DrawRedText("Bonus", 3, 4);
  std::vector<Glyph> upper = g_drawn;
  g_drawn.clear();
  DrawRedText("bonus", 3, 4);
  ASSERT_EQ(upper.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(upper[i].frame, g_drawn[i].frame);
    EXPECT_FLOAT_EQ(upper[i].x, g_drawn[i].x);
  }
  EXPECT_EQ(upper[0].frame, 11);  // b
  EXPECT_EQ(upper[4].frame, 28);  // s
}

TEST_F(Text, UnknownCharactersLeaveAGapAndNothingElseMoves) {
  // "_", "&", a line break, an accented letter (two bytes) and a tab have no glyph.
  DrawYellowText("a_b&c\nd\xC3\xA9" "e\tf", 0, 0);
  std::vector<int> frames;
  std::vector<float> xs;
  for (const Glyph& g : g_drawn) {
    frames.push_back(g.frame);
    xs.push_back(g.x);
  }
  EXPECT_EQ(frames, (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(xs, (std::vector<float>{0, 56, 112, 168, 252, 308}));

  g_drawn.clear();
  DrawGreenText("a b", 0, 0);  // a blank is the empty glyph 41, drawn like any other
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[1].frame, 41);

  g_drawn.clear();
  DrawBlueText("", 5, 5);
  DrawCyanText("___", 5, 5);
  EXPECT_TRUE(g_drawn.empty());
}

}  // namespace
