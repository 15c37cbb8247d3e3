// Glow lines: the strip's vertices, texture coordinates and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game.h"

namespace {

// One call to the strip drawer as the tests see it: the arguments and a copy of the vertices.
// TPoly::Line and TPoly::Draw hand their output to GlowStripDrawer, so a test reads its result
// from these records and needs no display.
struct Strip {
  TImage* image;
  int frame;
  std::vector<GlowVertex> v;
};
std::vector<Strip> g_strips;

// Copies the vertices out of the caller's array, so they can still be read after the drawing call
// has returned. Calls append, which lets a test count the separate draws.
void Record(TImage* image, int frame, const GlowVertex* v, int count) {
  g_strips.push_back({image, frame, std::vector<GlowVertex>(v, v + count)});
}

// Its address serves as a non-null image that is told apart by pointer alone; Record stores the
// pointer and never reads through it.
char g_dot;
TImage* Dot() { return reinterpret_cast<TImage*>(&g_dot); }

class GlowLine : public ::testing::Test {
 protected:
  void SetUp() override {
    GlowStripDrawer = Record;
    g_strips.clear();
    TPoly::Initialise();
  }
  // The hook is a global, so the real drawer must go back in or later tests in the same process
  // would draw into g_strips.
  void TearDown() override { GlowStripDrawer = DrawTexturedStrip; }
};

TEST_F(GlowLine, HorizontalLineWithCapsReachesWidthBeyondEachEnd) {
  // Read as float bits, c1 is a NaN and c2 a subnormal, so a colour carried through float
  // arithmetic could come out changed.
  const int32_t c1 = static_cast<int32_t>(0xFFFF2010u), c2 = 0x80102030;
  TPoly::Line(Dot(), 0, 20, 170, c1, 1004, 170, c2, 40, 1, 0);
  ASSERT_EQ(g_strips.size(), 1u);
  const Strip& s = g_strips[0];
  EXPECT_EQ(s.image, Dot());
  EXPECT_EQ(s.frame, 0);
  struct Want {
    float x, y;
    uint32_t argb;
    float u, v;
  };
  // Vertices come in pairs across the line, at y 170 - 40 and 170 + 40. The caps add a pair 40
  // beyond each end: x 20 - 40 = -20 and 1004 + 40 = 1044. Each cap takes its end's colour, and u
  // runs from 1 at the rim to nearly 0.5 at the line's end.
  const Want want[8] = {
      {-20, 130, uint32_t(c1), 1, 0},      {-20, 210, uint32_t(c1), 1, 1},
      {20, 130, uint32_t(c1), 0.4985f, 0}, {20, 210, uint32_t(c1), 0.4985f, 1},
      {1004, 130, uint32_t(c2), 0.5015f, 0}, {1004, 210, uint32_t(c2), 0.5015f, 1},
      {1044, 130, uint32_t(c2), 1, 0},     {1044, 210, uint32_t(c2), 1, 1},
  };
  ASSERT_EQ(s.v.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const GlowVertex& g = s.v[static_cast<size_t>(i)];
    EXPECT_FLOAT_EQ(g.x, want[i].x) << i;
    EXPECT_FLOAT_EQ(g.y, want[i].y) << i;
    EXPECT_EQ(g.z, 0.0f);
    EXPECT_EQ(g.nx, 0.0f);
    EXPECT_EQ(g.ny, 0.0f);
    EXPECT_EQ(g.nz, 1.0f);
    EXPECT_EQ(g.argb, want[i].argb) << i;  // bit for bit, even where the bits make a NaN
    EXPECT_FLOAT_EQ(g.u, want[i].u) << i;
    EXPECT_FLOAT_EQ(g.v, want[i].v) << i;
  }
}

TEST_F(GlowLine, AStarIsA40By42DotAroundItsTwoPixelStroke) {
  TPoly::Line(Dot(), 0, 300, 100, -5, 300, 102, -5, 20, 1, 0);
  ASSERT_EQ(g_strips.size(), 1u);
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (const GlowVertex& g : g_strips[0].v) {
    minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
    minY = std::min(minY, g.y), maxY = std::max(maxY, g.y);
    EXPECT_EQ(g.argb, 0xFFFFFFFBu);
  }
  EXPECT_FLOAT_EQ(minX, 280);
  EXPECT_FLOAT_EQ(maxX, 320);
  EXPECT_FLOAT_EQ(minY, 80);
  EXPECT_FLOAT_EQ(maxY, 122);
  // The body runs from the first end to the second.
  const std::vector<GlowVertex>& v = g_strips[0].v;
  // With caps, pairs 0-1 and 6-7 are the outer rims, so the line's own ends are the midpoints of
  // pairs 2-3 and 4-5.
  EXPECT_FLOAT_EQ((v[2].y + v[3].y) / 2, 100);
  EXPECT_FLOAT_EQ((v[4].y + v[5].y) / 2, 102);
}

TEST_F(GlowLine, WithoutCapsTheStripCoversExactlyTheLine) {
  struct Case {
    uint8_t flip;
    float u[4], v[4];
  };
  // Without flip, u runs along the line and v across it; flip swaps the two, while the positions
  // stay the same.
  const Case cases[] = {{0, {0, 0, 1, 1}, {0, 1, 0, 1}}, {1, {0, 1, 0, 1}, {0, 0, 1, 1}}};
  for (const Case& c : cases) {
    g_strips.clear();
    TPoly::Line(Dot(), 0, 100, 50, 1, 100, 250, 2, 10, 0, c.flip);
    ASSERT_EQ(g_strips.size(), 1u);
    const std::vector<GlowVertex>& v = g_strips[0].v;
    ASSERT_EQ(v.size(), 4u);
    // d points from the second end up to the first, n = d turned a right angle: to the right.
    EXPECT_FLOAT_EQ(v[0].x, 110);
    EXPECT_FLOAT_EQ(v[1].x, 90);
    EXPECT_FLOAT_EQ(v[2].x, 110);
    EXPECT_FLOAT_EQ(v[3].x, 90);
    EXPECT_FLOAT_EQ(v[0].y, 50);
    EXPECT_FLOAT_EQ(v[1].y, 50);
    EXPECT_FLOAT_EQ(v[2].y, 250);
    EXPECT_FLOAT_EQ(v[3].y, 250);
    EXPECT_EQ(v[1].argb, 1u);
    EXPECT_EQ(v[2].argb, 2u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(v[static_cast<size_t>(i)].u, c.u[i]) << int(c.flip) << " " << i;
      EXPECT_EQ(v[static_cast<size_t>(i)].v, c.v[i]) << int(c.flip) << " " << i;
    }
  }
}

TEST_F(GlowLine, AZeroLengthLineOrAMissingTextureDrawsNothing) {
  TPoly::Line(Dot(), 0, 512, 386, -1, 512, 386, -1, 20, 1, 0);
  // This line has length and width, so only the null image can stop it.
  TPoly::Line(nullptr, 0, 0, 0, -1, 10, 10, -1, 20, 1, 0);
  EXPECT_TRUE(g_strips.empty());
}

TEST_F(GlowLine, DrawTakesWholeVertexRecordsOnly) {
  struct Case {
    size_t words;
    int drawn;  // vertices handed on; -1: no draw
  };
  // A vertex is 9 words. Spare words are dropped: 40 gives 4 vertices, 30 gives 3. The odd lengths
  // 45 and 27 draw nothing although they hold whole vertices, and neither do lengths with fewer
  // than two vertices.
  const Case cases[] = {{72, 8}, {36, 4}, {40, 4}, {30, 3}, {54, 6}, {45, -1},
                        {27, -1}, {4, -1},  {10, -1}, {0, -1}};
  for (const Case& c : cases) {
    g_strips.clear();
    // An array of exactly that length: the sanitizer build catches any read beyond it.
    std::vector<float> words(c.words);
    for (size_t i = 0; i < c.words; ++i) words[i] = static_cast<float>(i);
    TPoly::Draw(Dot(), 0, words, 5, 1);
    if (c.drawn < 0) {
      EXPECT_TRUE(g_strips.empty()) << c.words;
      continue;
    }
    ASSERT_EQ(g_strips.size(), 1u) << c.words;
    ASSERT_EQ(g_strips[0].v.size(), static_cast<size_t>(c.drawn));
    // Each word holds its own index and v is the last of a record, so 4 vertices must end on 35,
    // even when 40 words were passed.
    EXPECT_EQ(g_strips[0].v.back().v, static_cast<float>(c.drawn * 9 - 1));
  }
}

TEST_F(GlowLine, AFanIsDrawnAsItsTrianglesRoundTheFirstVertex) {
  std::vector<float> words(5 * 9);
  // Five vertices alone make 45 words, a length that draws nothing in the test above.
  words.push_back(0);  // even length; the odd word is not a vertex
  for (size_t i = 0; i < 5; ++i) words[i * 9] = static_cast<float>(i);  // x tells the vertex
  TPoly::Draw(Dot(), 0, words, 6, 1);
  ASSERT_EQ(g_strips.size(), 3u);
  // Triangle t takes vertices 0, t + 1 and t + 2, so five vertices give 0-1-2, 0-2-3 and 0-3-4.
  for (size_t t = 0; t < 3; ++t) {
    ASSERT_EQ(g_strips[t].v.size(), 3u) << t;
    EXPECT_EQ(g_strips[t].v[0].x, 0.0f) << t;
    EXPECT_EQ(g_strips[t].v[1].x, static_cast<float>(t + 1)) << t;
    EXPECT_EQ(g_strips[t].v[2].x, static_cast<float>(t + 2)) << t;
  }
}

}  // namespace
