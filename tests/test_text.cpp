// Bitmap-font text: where each glyph cell goes and which glyph it is.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "game.h"
#include "headless.h"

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
  // In two halves: the whole set is wider than the screen.
  DrawYellowText(set.substr(0, 25), 1, 1);
  DrawYellowText(set.substr(25), 1, 2);
  ASSERT_EQ(g_drawn.size(), 50u);
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(g_drawn[static_cast<size_t>(i)].frame, i) << set[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(g_drawn[static_cast<size_t>(i)].x, 28.0f * static_cast<float>(i % 25 + 1));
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

// The x of the i-th character (from 1) of each routine, and a text far wider than the screen.
struct RoutineGrid {
  const char* name;
  Routine draw;
  TImage** font;
  float pitch, shift;
};
const RoutineGrid kGrids[] = {
    {"yellow", DrawYellowText, &FontYellow, 28, 1}, {"red", DrawRedText, &FontRed, 28, 1},
    {"blue", DrawBlueText, &FontBlue, 28, 1},       {"cyan", DrawCyanText, &FontCyan, 28, 1},
    {"green", DrawGreenText, &FontGreen, 28, 1},    {"narrow", DrawNarrowYellowText, &FontYellow, 24, 0},
    {"medium", DrawMediumYellowText, &FontYellow, 26, 0},
};

std::string LongText(size_t length) {
  const std::string pattern = "zorvath 0123 _& high scores!";  // with gaps and blanks
  std::string s;
  while (s.size() < length) s += pattern;
  return s.substr(0, length);
}

// The first characters of the text, up to the last whose cell starts left of x = limit.
std::string CutBefore(const std::string& text, const RoutineGrid& g, float column, float limit) {
  size_t n = 0;
  while (n < text.size() &&
         (static_cast<float>(n + 1) + column - g.shift) * g.pitch < limit) {
    ++n;
  }
  return text.substr(0, n);
}

TEST_F(Text, ALongTextDrawsOnlyTheCharactersThatShow) {
  const std::string text = LongText(5000);
  for (const RoutineGrid& g : kGrids) {
    for (float column : {-3.0f, 0.0f, 2.5f, 36.0f, 40.0f}) {
      g_drawn.clear();
      g.draw(CutBefore(text, g, column, 1024), column, 11);
      std::vector<Glyph> cut = g_drawn;
      g_drawn.clear();
      g.draw(text, column, 11);
      ASSERT_EQ(g_drawn.size(), cut.size()) << g.name << " column " << column;
      for (size_t i = 0; i < cut.size(); ++i) {
        EXPECT_EQ(g_drawn[i].frame, cut[i].frame);
        EXPECT_FLOAT_EQ(g_drawn[i].x, cut[i].x);
        EXPECT_LT(g_drawn[i].x, 1024.0f);
      }
    }
  }
}

TEST(TextPicture, ALongTextShowsWhatTheTextCutToTheScreenShows) {
  ASSERT_TRUE(OpenHeadlessScreen());
  LoadGameImages();
  SetDrawingBlend(kBlendLight);
  const std::string text = LongText(3000);
  struct Case {
    const RoutineGrid& grid;
    float column, row, rotation;
  };
  // Rotated, a glyph cell swings about its top-left corner and may reach back left of it.
  const Case cases[] = {
      {kGrids[0], 2.5f, 11, 0},  {kGrids[2], 30, 3, 0},    {kGrids[5], 0, 18.5f, 0},
      {kGrids[1], 1, 9, 180},    {kGrids[4], 5, 2, 90},    {kGrids[6], 3, 14, 225},
  };
  const std::string glyphSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";
  for (const Case& c : cases) {
    SetDrawingRotation(c.rotation);
    ClearBackBuffer();
    c.grid.draw(text, c.column, c.row);
    std::vector<uint32_t> drawn = ReadWholeFrame();
    // The picture of every cell, drawn one by one where the routine puts it, up to those that
    // start 110 pixels past the edge (more than a turned cell can reach back).
    ClearBackBuffer();
    const std::string shown = CutBefore(text, c.grid, c.column, 1024 + 110);
    for (size_t i = 0; i < shown.size(); ++i) {
      size_t glyph = glyphSet.find(static_cast<char>(std::tolower(static_cast<unsigned char>(shown[i]))));
      if (glyph == std::string::npos) continue;
      float x = (static_cast<float>(i + 1) + c.column - c.grid.shift) * c.grid.pitch;
      DrawImageFrame(*c.grid.font, x, c.row * 36, static_cast<int>(glyph));
    }
    std::vector<uint32_t> cells = ReadWholeFrame();
    size_t lit = 0;
    for (uint32_t p : cells) lit += (p & 0xFFFFFFu) != 0 ? 1 : 0;
    EXPECT_GT(lit, 1000u) << c.grid.name;  // the text is there at all
    EXPECT_TRUE(drawn == cells) << c.grid.name << " rotation " << c.rotation;
  }
  SetDrawingRotation(0);
}

}  // namespace
