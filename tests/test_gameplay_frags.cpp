// Fragments: piece counts, directions, draws, frames, spin, fade and the counts.
#include <cmath>

#include "test_gameplay_fixture.h"

namespace {

// Checks the fragment bursts by predicting them: Replay makes the random draws a burst is expected
// to make and sets the seed again, the create call then runs through the same sequence, and
// ExpectPieces compares the list with the prediction. Replay therefore has to come before the
// create call, with no other draw in between. The later tests drive the update calls to check
// motion, lifetime and the counters.
class Fragments : public GameplayTest {};

struct Expected {
  int nummer;
  float xs, ys;
  int dir;
};

// Replays the draws of one burst: (frame draw), x speed factor, y speed factor, spin.
std::vector<Expected> Replay(int seed, int pieces, int step, bool drawFrame, int firstFrame) {
  SeedRandomGenerator(seed);
  std::vector<Expected> out;
  for (int i = 0; i < pieces; ++i) {
    Expected e{};
    // Each draw advances the shared generator, so the order of these statements matters; with
    // drawFrame false no number is used up for the frame.
    e.nummer = drawFrame ? RandomIntRange(0, 4) : firstFrame + i;
    // Angle 0 points up and angles run clockwise: with step 45, piece 2 is at 90 degrees and flies
    // right.
    const double a = i * step * M_PI / 180;
    e.xs = static_cast<float>(RandomFloatRange(1, 2) * std::sin(a));
    e.ys = static_cast<float>(-std::cos(a) * RandomFloatRange(1, 2));
    e.dir = RandomIntRange(1, 2) == 2 ? 2 : -2;
    out.push_back(e);
  }
  // Puts the generator back to the start, so that the burst created next sees the same numbers.
  SeedRandomGenerator(seed);
  return out;
}

template <class T>
void ExpectPieces(const TList<T>& list, const std::vector<Expected>& want, int x, int y) {
  auto got = Items(list);
  // Ends the helper on a length mismatch, before want could be read past its end.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("piece " + std::to_string(i));
    EXPECT_EQ(got[i]->nummer, want[i].nummer);
    EXPECT_NEAR(got[i]->xs, want[i].xs, 1e-5);
    EXPECT_NEAR(got[i]->ys, want[i].ys, 1e-5);
    EXPECT_EQ(got[i]->dir, want[i].dir);
    EXPECT_FLOAT_EQ(got[i]->x, x);
    EXPECT_FLOAT_EQ(got[i]->y, y);
    EXPECT_FLOAT_EQ(got[i]->angle, 0);
    EXPECT_FLOAT_EQ(got[i]->alpha, 1);
  }
}

TEST_F(Fragments, ShipBurstHasNPlusOnePieces) {
  auto want = Replay(11, 9, 45, true, 0);
  CreatePlayerFrags(300, 200, 8);
  ExpectPieces(FragList, want, 300, 200);
  // Piece 0 and piece 8 both fly straight up.
  auto got = Items(FragList);
  EXPECT_NEAR(got[0]->xs, 0, 1e-6);
  EXPECT_NEAR(got[8]->xs, 0, 1e-5);
  EXPECT_LT(got[8]->ys, -1 + 1e-6);
}

TEST_F(Fragments, FireballBurstHasNPieces) {
  auto want8 = Replay(12, 8, 45, true, 0);
  CreateBulletFrags(10, 20, 8);
  ExpectPieces(BulletFragList, want8, 10, 20);
  BulletFragList.Clear();
  auto want4 = Replay(13, 4, 90, true, 0);
  CreateBulletFrags(10, 20, 4);
  ExpectPieces(BulletFragList, want4, 10, 20);
}

TEST_F(Fragments, EnemyBurstFramesFollowTheKind) {
  auto want = Replay(14, 4, 120, false, 10);  // n 3, kind 2: frames 10..13, 0/120/240/360
  CreateEnemyFrags(50, 60, 3, 2);
  ExpectPieces(EnemyFragList, want, 50, 60);
  EnemyFragList.Clear();
  // Kind 3 starts at frame 3 * 5 = 15, and n 4 gives steps of 360 / 4 = 90 degrees.
  auto want4 = Replay(15, 5, 90, false, 15);
  CreateEnemyFrags(50, 60, 4, 3);
  ExpectPieces(EnemyFragList, want4, 50, 60);
}

TEST_F(Fragments, ShipTypeOffsetIsTakenAtCreation) {
  struct Case {
    int shipType, offset;
  };
  const Case cases[] = {{0, 0}, {2, 5}, {4, 10}, {6, 15}, {8, 20}, {3, 0}};
  for (const Case& c : cases) {
    FragList.Clear();
    ShipType = c.shipType;
    CreatePlayerFrags(0, 0, 1);
    // Changed back before the check, so a piece that looked up the current type would fail.
    ShipType = 0;
    for (frags* f : FragList) EXPECT_EQ(f->ShipType, c.offset) << c.shipType;
  }
}

TEST_F(Fragments, PieceStepsSpinsFadesAndLives84Updates) {
  CreatePlayerFrags(100, 100, 1);
  // A burst with n 1 has two pieces; one must go so that the loop below times a single piece.
  FragList.Remove(FragList.Last());
  frags* p = FragList.First();
  p->xs = 1.5f;
  p->ys = -0.5f;
  p->dir = -2;
  UpdateFrags();
  EXPECT_FLOAT_EQ(p->x, 101.5f);  // already one step out in its first update
  EXPECT_FLOAT_EQ(p->y, 99.5f);
  EXPECT_FLOAT_EQ(p->angle, -2);
  EXPECT_FLOAT_EQ(p->alpha, 1 - 0.012f);
  EXPECT_FLOAT_EQ(GetDrawingRotation(), 0);  // the rotation from before the step
  EXPECT_FLOAT_EQ(GetDrawingAlpha(), 1);
  int updates = 1;
  while (!FragList.IsEmpty()) {
    UpdateFrags();
    ++updates;
    ASSERT_LE(updates, 200);
  }
  // Alpha falls by 0.012 per update: 0.004 is left after 83 and -0.008 after 84.
  EXPECT_EQ(updates, 84);
}

TEST_F(Fragments, CountsLagOnePass) {
  struct Case {
    const char* what;
    void (*create)();
    void (*update)();
    int* count;
    int pieces;
  };
  const Case cases[] = {
      {"ship", [] { CreatePlayerFrags(0, 0, 8); }, UpdateFrags, &ShipFragCount, 9},
      {"enemy", [] { CreateEnemyFrags(0, 0, 4, 0); }, UpdateEnemyFrags, &EnemyFragCount, 5},
  };
  for (const Case& c : cases) {
    c.create();
    c.update();
    EXPECT_EQ(*c.count, c.pieces) << c.what;
    // With the update above this makes 84, the pass that removes the pieces.
    for (int i = 1; i < 84; ++i) c.update();
    EXPECT_EQ(*c.count, c.pieces) << c.what;  // the removing pass still counts them
    c.update();
    EXPECT_EQ(*c.count, 0) << c.what;
    EXPECT_FLOAT_EQ(GetDrawingAlpha(), 1);
  }
  CreateBulletFrags(0, 0, 4);
  for (int i = 0; i < 84; ++i) UpdateBulletFrags();
  EXPECT_TRUE(BulletFragList.IsEmpty());
}

}  // namespace
