// The background star field: its random draws and where each star is drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game.h"

namespace {

// One entry per strip drawn, in drawing order, so entry i can be matched with the i-th star of the
// list.
std::vector<std::vector<GlowVertex>> g_strips;
void Record(TImage*, int, const GlowVertex* v, int count) {
  // Copies the vertices, so they can still be checked after the drawing call has returned.
  g_strips.emplace_back(v, v + count);
}

// Only its address is used, as a non-null image; Record ignores the image it is given.
char g_dot;

class Stars : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GlowDotImage;
    GlowDotImage = reinterpret_cast<TImage*>(&g_dot);
    GlowStripDrawer = Record;
    g_strips.clear();
    StarList.Clear();
  }
  void TearDown() override {
    GlowStripDrawer = DrawTexturedStrip;
    GlowDotImage = saved_;
    StarList.Clear();
  }
  TImage* saved_ = nullptr;
};

TEST_F(Stars, CreateStarsAppendsFiftyWithDrawsInTheirOrder) {
  StarList.AddLast(stars{1, 2, 3, 4, 5, 6});  // someone else's star stays first
  SeedRandomGenerator(1234);
  CreateStars();
  ASSERT_EQ(StarList.Count(), 51u);

  // The same seed again replays the draws CreateStars made. Speed, angle, distance and colour must
  // be drawn in that order for each star, since one draw more, fewer or swapped would shift those
  // after it.
  SeedRandomGenerator(1234);
  bool first = true;
  for (stars* s : StarList) {
    if (first) {
      EXPECT_EQ(s->dist, 5.0f);
      first = false;
      continue;
    }
    float speed = static_cast<float>(RandomFloatRange(0.08, 0.2));
    int angle = RandomIntRange(0, 359);
    int dist = RandomIntRange(16, 512);
    int color = RandomIntRange(-500000, 500000);
    EXPECT_EQ(s->speed, speed);
    EXPECT_EQ(s->angle, static_cast<float>(angle));
    EXPECT_EQ(s->dist, static_cast<float>(dist));
    EXPECT_EQ(s->color, color);
    EXPECT_EQ(s->x, 0.0f);
    EXPECT_EQ(s->y, 0.0f);
  }
  CreateStars();
  // 1 + 50 + 50: a second call adds to the list and does not replace it.
  EXPECT_EQ(StarList.Count(), 101u);
}

TEST_F(Stars, EachStarIsATwoPixelStrokeOnItsCircleAndTurnsByItsSpeed) {
  struct Case {
    float angle, dist, speed;
    float x, y;  // first end of the stroke
  };
  // Angles are in degrees clockwise from straight up, about (512, 386): at 90 and distance 100, x
  // = 512 + 100 and y stays 386.
  const Case cases[] = {
      {0, 100, 0.1f, 512, 286},
      {90, 100, 0.2f, 612, 386},
      {180, 16, 0.08f, 512, 402},
      {270, 512, 0.15f, 0, 386},
  };
  for (const Case& c : cases) StarList.AddLast(stars{0, 0, c.speed, c.angle, c.dist, -77});

  DrawStars();
  ASSERT_EQ(g_strips.size(), 4u);
  size_t i = 0;
  for (stars* s : StarList) {
    const Case& c = cases[i];
    const std::vector<GlowVertex>& v = g_strips[i];
    ASSERT_EQ(v.size(), 8u);  // with end caps
    // The body's middle runs from (x, y) to (x, y + 2); the strip is 40 wide.
    EXPECT_NEAR((v[2].x + v[3].x) / 2, c.x, 1e-3) << i;
    // Vertices 2 and 3 are the two sides of the body's first end, 4 and 5 those of its second;
    // averaging a pair gives the middle.
    EXPECT_NEAR((v[2].y + v[3].y) / 2, c.y, 1e-3) << i;
    EXPECT_NEAR((v[4].x + v[5].x) / 2, c.x, 1e-3) << i;
    EXPECT_NEAR((v[4].y + v[5].y) / 2, c.y + 2, 1e-3) << i;
    EXPECT_NEAR(std::fabs(v[2].x - v[3].x), 40, 1e-3) << i;
    EXPECT_EQ(v[0].argb, static_cast<uint32_t>(-77));
    EXPECT_EQ(v[7].argb, static_cast<uint32_t>(-77));
    // The position above fits the angle before this turn, so a star is drawn first and turned
    // afterwards.
    EXPECT_FLOAT_EQ(s->angle, c.angle + c.speed) << i;
    ++i;
  }

  // DrawStars has already turned the stars; from zero, the angle afterwards is the warp turn
  // alone.
  for (stars* s : StarList) s->angle = 0;
  DrawWarpStars();
  i = 0;
  for (stars* s : StarList) {
    EXPECT_FLOAT_EQ(s->angle, cases[i].speed * 20) << i;  // 0.1 turns by 2 degrees
    ++i;
  }
}

}  // namespace
