// Enemy ships and fireballs: homing, straight flight, wrap, firing, fireballs, streaks.
#include <cmath>

#include "test_gameplay_fixture.h"

namespace {

class EnemyShips : public GameplayTest {
 protected:
  // Builds the ship through the game's own create call, so values such as TurnSpeed stay as the
  // game sets them, then overwrites place and heading. It relies on new ships going to the end of
  // the list. The kind is 1, which the firing test finds again in WhichEnemy.
  bigenemies* Ship(float x, float y, float angle, int parts) {
    CreateBigEnemy(0, 0, 0, parts, 1);
    bigenemies* e = BigEnemyList.Last();
    e->x = x;
    e->y = y;
    e->angle = angle;
    return e;
  }
};

TEST_F(EnemyShips, CreateSetsTheShip) {
  CreateBigEnemy(300, 200, -22, 3, 2);
  bigenemies* e = BigEnemyList.First();
  EXPECT_FLOAT_EQ(e->x, 300);
  EXPECT_FLOAT_EQ(e->y, 200);
  // A negative start heading is stored as given, not turned into 338.
  EXPECT_FLOAT_EQ(e->angle, -22);
  EXPECT_EQ(e->WhatType, 3);
  EXPECT_EQ(e->Enemy14, 2);
  EXPECT_FLOAT_EQ(e->TurnSpeed, 6);
  EXPECT_EQ(e->FireDelay, 0);
  EXPECT_FLOAT_EQ(e->ShowAngle, 0);
}

// One homing step of a partial ship: the new heading.
TEST_F(EnemyShips, HomingTurnsTowardsThePlayer) {
  struct Case {
    const char* what;
    float sx, sy, angle, px, py, want;
  };
  // A partial ship turns by 6 degrees in every row, even when it already points at the player, so
  // it swings between 90 and 96. Results past the ends wrap: 357 + 6 gives 3, and 2 - 6 gives 356.
  // On top of the player the bearing counts as 90, so heading 0 goes up to 6 and heading 100 down
  // to 94.
  const Case cases[] = {
      {"player straight behind: clockwise", 500, 500, 180, 500, 300, 186},
      {"pointing at the player: +6", 500, 500, 90, 800, 500, 96},
      {"6 clockwise of it: back", 500, 500, 96, 800, 500, 90},
      {"player to the left", 500, 500, 0, 200, 500, 354},
      {"on the player: bearing 90", 500, 500, 0, 500, 500, 6},
      {"on the player, heading 100", 500, 500, 100, 500, 500, 94},
      {"wrap up through 360", 500, 500, 357, 510, 300, 3},
      {"wrap down through 0", 500, 500, 2, 300, 300, 356},
      {"negative start heading", 500, 500, -22, 500, 100, -16},
  };
  for (const Case& c : cases) {
    ClearAllLists();
    PlayerX = c.px;
    PlayerY = c.py;
    bigenemies* e = Ship(c.sx, c.sy, c.angle, 2);
    UpdateBigEnemies();
    EXPECT_NEAR(e->angle, c.want, 1e-4) << c.what;
    // It flies 2 pixels along the new heading.
    EXPECT_NEAR(e->x, c.sx + 2 * std::sin(c.want * M_PI / 180), 1e-3) << c.what;
    // Minus, because y grows downwards on the screen while heading 0 points up.
    EXPECT_NEAR(e->y, c.sy - 2 * std::cos(c.want * M_PI / 180), 1e-3) << c.what;
  }
}

TEST_F(EnemyShips, NegativeHeadingTurnsClockwiseStepByStep) {
  PlayerX = 500;
  PlayerY = -4000;  // far up: the bearing stays 0 to within a hair
  bigenemies* e = Ship(500, 500, -22, 1);
  std::vector<float> seen;
  for (int i = 0; i < 4; ++i) {
    UpdateBigEnemies();
    // Each step also carries the ship a little sideways, about half a pixel at heading -16, which
    // would shift the bearing.
    e->x = 500;  // keep the bearing exactly 0
    seen.push_back(e->angle);
  }
  // The heading passes through 0 without a jump, and the steps of 6 are exact in float, so the
  // values can be compared directly.
  EXPECT_EQ(seen, (std::vector<float>{-16, -10, -4, 2}));
}

TEST_F(EnemyShips, CompleteShipsFlyStraightAndWrap) {
  struct Case {
    float x, y, angle, wantX, wantY;
  };
  // The ship moves 2 pixels and then wraps by the screen size, 1024 by 768: 1022.5 + 2 - 1024 =
  // 0.5, and 1 - 2 + 768 = 767.
  const Case cases[] = {
      {1022.5f, 300, 90, 0.5f, 300},      // out at the right, in at the left
      {1021.5f, 300, 90, 1023.5f, 300},   // still short of 1024: wraps and comes back
      {0.5f, 300, 270, 1022.5f, 300},
      {300, 766.5f, 180, 300, 0.5f},
      {300, 1, 0, 300, 767},
  };
  PlayerX = 0;
  PlayerY = 0;
  for (const Case& c : cases) {
    ClearAllLists();
    bigenemies* e = Ship(c.x, c.y, c.angle, 4);
    e->FireDelay = 1000;  // no shot
    UpdateBigEnemies();
    // A homing ship would have turned by 6 here, so an unchanged heading proves that complete
    // ships ignore the player.
    EXPECT_FLOAT_EQ(e->angle, c.angle);
    EXPECT_NEAR(e->x, c.wantX, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(e->y, c.wantY, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(std::hypot(e->speedx, e->speedy), 2, 1e-5);
  }
}

TEST_F(EnemyShips, DrawingSpinsBySix) {
  bigenemies* e = Ship(100, 100, 0, 4);
  // Draws without any update, so the spin of 61 * 6 = 366 comes from drawing alone.
  for (int i = 0; i < 61; ++i) DrawBigEnemies();
  EXPECT_FLOAT_EQ(e->ShowAngle, 366);  // never wrapped
  EXPECT_FLOAT_EQ(GetDrawingRotation(), 0);
}

// The shots of one complete ship over many frames follow the rolls: 1 in 120 - 2N, then a delay
// of 40 .. 90 - N frames counted down without rolling.
TEST_F(EnemyShips, FiringRollsAndDelays) {
  struct Case {
    int stage, wave;
  };
  const Case cases[] = {{0, 1}, {3, 5}, {1, 2}};
  for (const Case& c : cases) {
    ClearAllLists();
    Stage = c.stage;
    Wave = c.wave;
    // N grows with stage and wave: the rows give 1, 20 and 7. At N 20 the chance is 1 in 80 and
    // the delay 40 to 70 frames.
    const int n = c.stage * 5 + c.wave;
    const int frames = 3000;
    // The first pass works out the shots from the rule alone, and the second lets the game play
    // them from the same seed. Both must make the same random calls in the same order, so one
    // extra roll in creating, moving or firing would put them out of step.
    SeedRandomGenerator(42 + n);
    std::vector<int> want;
    int delay = 0;
    for (int f = 0; f < frames; ++f) {
      if (delay > 0) {
        // A frame that counts down makes no roll, not even the one that reaches 0.
        --delay;
      } else if (RandomIntRange(1, 120 - 2 * n) == 3) {
        delay = RandomIntRange(40, 90 - n);
        want.push_back(f);
      }
    }
    SeedRandomGenerator(42 + n);
    PlayerX = 512;
    PlayerY = 386;
    bigenemies* e = Ship(200, 200, 33, 4);
    std::vector<int> got;
    size_t before = 0;
    for (int f = 0; f < frames; ++f) {
      UpdateBigEnemies();
      // Nothing moves or removes the fireballs here, so a changed count means a shot in this
      // frame.
      if (EnemyBulletList.Count() != before) {
        got.push_back(f);
        // The shot leaves from the position after this frame's move, truncated (unless the
        // ship wrapped after it fired).
        const float dx = std::fabs(EnemyBulletList.Last()->x - std::trunc(e->x));
        // A ship that fires at 1024.5 and wraps to 0.5 leaves its shot at 1024, a gap of 1024,
        // hence the second condition.
        EXPECT_TRUE(dx == 0 || dx > 1000) << dx;
        EXPECT_EQ(EnemyBulletList.Last()->WhichEnemy, 1);
      }
      before = EnemyBulletList.Count();
    }
    EXPECT_EQ(got, want) << "N " << n;
    // Guards against two empty lists passing as equal.
    ASSERT_GT(got.size(), 5u);
    // With the shortest delay of 40, a shot in frame f is followed by 40 silent frames, so the
    // next roll comes in frame f + 41.
    for (size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i] - got[i - 1], 41);
  }
}

TEST_F(EnemyShips, PartialShipsNeverFire) {
  PlayerX = 512;
  PlayerY = 386;
  Ship(100, 100, 0, 3);
  // Long enough to notice: at N 1 a complete ship would fire about eleven times in 2000 frames.
  for (int f = 0; f < 2000; ++f) UpdateBigEnemies();
  EXPECT_TRUE(EnemyBulletList.IsEmpty());
}

TEST_F(EnemyShips, FireballSpeedAndSpin) {
  struct Case {
    const char* what;
    int stage, wave;
    float px, py;
    float speed, spin;
  };
  // The speeds fit 2.5 + 0.05 * N: 2.55 at N 1 and 3.5 at N 20. The spin is -6 when the player is
  // to the left, and a player straight above or below counts as right.
  const Case cases[] = {
      {"right", 0, 1, 900, 400, 2.55f, 6},
      {"left", 0, 1, 100, 400, 2.55f, -6},
      {"up", 0, 1, 500, 100, 2.55f, 6},
      {"down", 0, 1, 500, 700, 2.55f, 6},
      {"left at N 20", 3, 5, 100, 700, 3.5f, -6},
  };
  for (const Case& c : cases) {
    ClearAllLists();
    Stage = c.stage;
    Wave = c.wave;
    PlayerX = c.px;
    PlayerY = c.py;
    FireEnemyBullet(500, 400, 2);
    EnemyBullets* b = EnemyBulletList.First();
    EXPECT_NEAR(std::hypot(b->xs, b->ys), c.speed, 1e-5) << c.what;
    EXPECT_FLOAT_EQ(b->angleadd, c.spin) << c.what;
    EXPECT_FLOAT_EQ(b->angle, 0);
    // Aimed at the player.
    const double d = std::hypot(c.px - 500, c.py - 400);
    // The speed is split along the line to the player: in the last row the offset is (-400, 300)
    // at distance 500, which gives (-2.8, 2.1).
    EXPECT_NEAR(b->xs, c.speed * (c.px - 500) / d, 1e-4) << c.what;
    EXPECT_NEAR(b->ys, c.speed * (c.py - 400) / d, 1e-4) << c.what;
  }
}

TEST_F(EnemyShips, FireballsFlySpinAndLeaveTheScreen) {
  EnemyBullets* b = EnemyBulletList.AddLast();
  b->x = 1020;
  b->y = 300;
  b->xs = 2.55f;
  b->angleadd = 6;
  EnemyBullets* c = EnemyBulletList.AddLast();
  c->x = 300;
  c->y = 300;
  c->xs = -1;
  c->ys = 1;
  c->angleadd = -6;
  UpdateEnemyBullets();
  EXPECT_FLOAT_EQ(b->x, 1022.55f);
  EXPECT_FLOAT_EQ(b->angle, 6);
  EXPECT_FLOAT_EQ(c->angle, -6);
  // The first fireball's record is removed in this pass, so its pointer must not be read
  // afterwards. The second must still get its step in the same pass.
  UpdateEnemyBullets();  // 1025.1: gone, not wrapped
  ASSERT_EQ(EnemyBulletList.Count(), 1u);
  EXPECT_EQ(EnemyBulletList.First(), c);
  EXPECT_FLOAT_EQ(c->x, 298);
  EXPECT_FLOAT_EQ(c->angle, -12);
}

TEST_F(EnemyShips, ShatterTurnsFireballsIntoFragments) {
  FireEnemyBullet(100, 100, 0);
  FireEnemyBullet(200, 200, 0);
  // The fraction shows that the burst starts from the truncated position, 100.
  EnemyBulletList.First()->x = 100.9f;
  ShatterEnemyBullets();
  EXPECT_TRUE(EnemyBulletList.IsEmpty());
  auto frags = Items(BulletFragList);
  ASSERT_EQ(frags.size(), 16u);
  EXPECT_FLOAT_EQ(frags[0]->x, 100);
  // Each fireball gives 8 fragments in list order, so index 8 is the first one of the second
  // fireball.
  EXPECT_FLOAT_EQ(frags[8]->x, 200);
}

TEST_F(EnemyShips, StreaksDriftForSixtyFrames) {
  CreateEnemyExplode(90, 100, 200);
  enemyexplode* e = ExplodeList.First();
  EXPECT_FLOAT_EQ(e->life, 60);
  EXPECT_NEAR(e->xs, 1, 1e-6);
  EXPECT_NEAR(e->ys, 0, 1e-6);
  EXPECT_GE(e->color, -5000000);
  EXPECT_LE(e->color, 5000000);
  int frames = 0;
  while (!ExplodeList.IsEmpty()) {
    UpdateEnemyExplode();
    ++frames;
    // Ends the loop if a streak never expires.
    ASSERT_LE(frames, 100);
    if (frames == 59) {
      // At heading 90 the streak drifts one pixel a frame: 100 + 59 = 159. The record goes in the
      // 60th update, so this is the last frame in which it can be read.
      EXPECT_NEAR(e->x, 159, 1e-3);
    }
  }
  EXPECT_EQ(frames, 60);
}

}  // namespace
