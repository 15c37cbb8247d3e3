// Hit tests and scores.
#include "test_gameplay_fixture.h"

namespace {

class Collisions : public GameplayTest {
 protected:
  bullets* Bullet(float x, float y) {
    bullets* b = BulletList.AddLast();
    b->x = x;
    b->y = y;
    return b;
  }
  // A shown group part whose drawn position is (x, y): bearing 0 at distance 0 from its centre.
  smallenemies* Part(float x, float y, int delay = 0) {
    smallenemies* s = SmallEnemyList.AddLast();
    s->x = x;
    s->y = y;
    s->ActiveDelay = delay;
    s->Enemy14 = 1;
    return s;
  }
  bigenemies* Ship(float x, float y, int parts = 4) {
    bigenemies* e = BigEnemyList.AddLast();
    e->x = x;
    e->y = y;
    e->WhatType = parts;
    e->Enemy14 = 2;
    return e;
  }
  EnemyBullets* Fireball(float x, float y) {
    EnemyBullets* f = EnemyBulletList.AddLast();
    f->x = x;
    f->y = y;
    return f;
  }
};

TEST_F(Collisions, BoxesOverlapWithInclusiveEdges) {
  struct Case {
    int x1, y1, w1, h1, x2, y2, w2, h2, want;
  };
  const Case cases[] = {
      {0, 0, 3, 3, 3, 0, 40, 40, 1},     // right edge on left edge
      {0, 0, 3, 3, 4, 0, 40, 40, 0},     // one pixel apart
      {43, 0, 3, 3, 3, 0, 40, 40, 1},    // left edge on right edge
      {44, 0, 3, 3, 3, 0, 40, 40, 0},
      {0, 0, 3, 3, 0, 3, 40, 40, 1},     // bottom on top
      {0, 0, 3, 3, 0, 4, 40, 40, 0},
      {0, 43, 3, 3, 0, 3, 40, 40, 1},    // top on bottom
      {0, 44, 3, 3, 0, 3, 40, 40, 0},
      {0, 0, 3, 3, 3, 3, 40, 40, 1},     // corners touch
      {10, 10, 3, 3, 0, 0, 40, 40, 1},   // inside
      {-5, -5, 100, 100, 0, 0, 3, 3, 1}, // around
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxesOverlap(c.x1, c.y1, c.w1, c.h1, c.x2, c.y2, c.w2, c.h2), c.want)
        << c.x1 << "," << c.y1 << " vs " << c.x2 << "," << c.y2;
  }
}

// How far from a target's position a bullet (or the target from the player) still hits, on
// whole pixels, along x and along y.
TEST_F(Collisions, ReachOfEveryTest) {
  enum Kind { kPart, kShip, kFireball, kFireballOnPlayer, kRam };
  struct Case {
    const char* what;
    Kind kind;
    int lowHit, highHit;  // offsets of the bullet (or the target from the player) that hit
  };
  const Case cases[] = {
      {"part", kPart, -23, 20},
      {"ship", kShip, -23, 30},
      {"fireball", kFireball, -13, 10},
      {"fireball on player", kFireballOnPlayer, -30, 26},
      {"ship rams player", kRam, -60, 36},
  };
  auto hits = [&](Kind kind, int dx, int dy) {
    ClearAllLists();
    PlayerDead = 0;
    const float cx = 500, cy = 400;
    switch (kind) {
      case kPart:
        Part(cx, cy);
        Bullet(cx + dx, cy + dy);
        BulletsHitSmallEnemies();
        return SmallEnemyList.IsEmpty();
      case kShip:
        Ship(cx, cy);
        Bullet(cx + dx, cy + dy);
        BulletsHitBigEnemies();
        return BigEnemyList.IsEmpty();
      case kFireball:
        Fireball(cx, cy);
        Bullet(cx + dx, cy + dy);
        BulletsHitEnemyBullets();
        return EnemyBulletList.IsEmpty();
      case kFireballOnPlayer:
        PlayerX = cx, PlayerY = cy;
        Fireball(cx + dx, cy + dy);
        EnemyBulletsHitPlayer();
        return PlayerDead == 1;
      case kRam:
        PlayerX = cx, PlayerY = cy;
        Ship(cx + dx, cy + dy);
        EnemiesRamPlayer();
        return PlayerDead == 1;
    }
    return false;
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(hits(c.kind, c.lowHit, 0)) << c.what;
    EXPECT_FALSE(hits(c.kind, c.lowHit - 1, 0)) << c.what;
    EXPECT_TRUE(hits(c.kind, c.highHit, 0)) << c.what;
    EXPECT_FALSE(hits(c.kind, c.highHit + 1, 0)) << c.what;
    EXPECT_TRUE(hits(c.kind, 0, c.lowHit)) << c.what;
    EXPECT_FALSE(hits(c.kind, 0, c.lowHit - 1)) << c.what;
    EXPECT_TRUE(hits(c.kind, 0, c.highHit)) << c.what;
    EXPECT_FALSE(hits(c.kind, 0, c.highHit + 1)) << c.what;
  }
}

TEST_F(Collisions, TruncationMakesTheBoxes) {
  // A ship at x 500.9 has its box from 480 (T(480.9)); a bullet at 476.99 has its box at 476,
  // reaching 479; one at 477.2 reaches 480.
  Ship(500.9f, 400);
  Bullet(476.99f, 400);
  BulletsHitBigEnemies();
  EXPECT_FALSE(BigEnemyList.IsEmpty());
  BulletList.Clear();
  Bullet(477.2f, 400);
  BulletsHitBigEnemies();
  EXPECT_TRUE(BigEnemyList.IsEmpty());
}

TEST_F(Collisions, PartsAreHitAtTheirDrawnPosition) {
  smallenemies* s = Part(500, 400);
  s->retning = 67.5f;
  s->dist = 100;
  // Drawn at (592.39, 361.73): the centre is far from it.
  Bullet(500, 400);
  BulletsHitSmallEnemies();
  EXPECT_EQ(SmallEnemyList.Count(), 1u);
  Bullet(592, 361);
  BulletsHitSmallEnemies();
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  ASSERT_EQ(EnemyFragList.Count(), 4u);
  EXPECT_FLOAT_EQ(EnemyFragList.First()->x, 592);
  EXPECT_FLOAT_EQ(EnemyFragList.First()->y, 361);
  EXPECT_EQ(EnemyFragList.First()->nummer, 5);  // kind 1
}

TEST_F(Collisions, WaitingPartsCannotBeHit) {
  Part(500, 400, 1);
  Bullet(500, 400);
  BulletsHitSmallEnemies();
  EXPECT_EQ(SmallEnemyList.Count(), 1u);
  EXPECT_EQ(BulletList.Count(), 1u);
  EXPECT_EQ(Score, 0);
}

TEST_F(Collisions, FirstHitRules) {
  // One bullet over two parts: only the first in list order goes.
  smallenemies* a = Part(500, 400);
  Part(505, 400);
  Bullet(500, 400);
  BulletsHitSmallEnemies();
  ASSERT_EQ(SmallEnemyList.Count(), 1u);
  EXPECT_NE(SmallEnemyList.First(), a);
  EXPECT_TRUE(BulletList.IsEmpty());

  // Two bullets over one part, a second part further on: the second bullet takes that.
  ClearAllLists();
  Part(500, 400);
  Part(540, 400);
  Bullet(510, 400);
  Bullet(518, 400);
  BulletsHitSmallEnemies();
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  EXPECT_TRUE(BulletList.IsEmpty());

  // Two bullets over one part and nothing else: the second survives.
  ClearAllLists();
  Part(500, 400);
  Bullet(500, 400);
  bullets* second = Bullet(501, 400);
  BulletsHitSmallEnemies();
  ASSERT_EQ(BulletList.Count(), 1u);
  EXPECT_EQ(BulletList.First(), second);

  // A bullet over a part and a ship: the part test runs first and uses the bullet up.
  ClearAllLists();
  Score = 0;
  Part(500, 400);
  Ship(500, 400);
  Bullet(500, 400);
  BulletsHitSmallEnemies();
  BulletsHitBigEnemies();
  BulletsHitEnemyBullets();
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  EXPECT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_EQ(Score, 10);
}

TEST_F(Collisions, PartScores) {
  struct Case {
    int stage, wave, score;
  };
  const Case cases[] = {{0, 1, 10}, {1, 1, 15}, {3, 5, 65}, {1, 2, 25}, {2, 5, 60}};
  for (const Case& c : cases) {
    ClearAllLists();
    Score = 1000;
    Stage = c.stage;
    Wave = c.wave;
    Part(500, 400);
    Bullet(500, 400);
    BulletsHitSmallEnemies();
    EXPECT_EQ(Score, 1000 + c.score) << c.stage << "/" << c.wave;
  }
}

TEST_F(Collisions, ShipScores) {
  struct Case {
    int stage, wave, parts, score;
  };
  const Case cases[] = {
      {0, 1, 1, 40},  {0, 1, 4, 20},  {0, 2, 2, 80},  {0, 2, 4, 40},  {0, 3, 3, 150},
      {0, 3, 4, 80},  {0, 4, 1, 300}, {0, 4, 4, 150}, {3, 4, 3, 375}, {3, 4, 4, 225},
      {1, 1, 4, 45},  {0, 5, 1, 600}, {0, 5, 4, 300}, {2, 5, 2, 650}, {3, 5, 1, 675},
      {3, 5, 4, 375},  // wave 5, the endless wave of the last stage, pays too
  };
  for (const Case& c : cases) {
    ClearAllLists();
    Score = 0;
    Stage = c.stage;
    Wave = c.wave;
    Ship(500, 400, c.parts);
    Bullet(500, 400);
    BulletsHitBigEnemies();
    EXPECT_TRUE(BigEnemyList.IsEmpty());
    EXPECT_EQ(Score, c.score) << c.stage << "/" << c.wave << " parts " << c.parts;
    EXPECT_EQ(EnemyFragList.Count(), 5u);
    EXPECT_EQ(EnemyFragList.First()->nummer, 10);  // kind 2
  }
}

TEST_F(Collisions, FireballScores) {
  struct Case {
    int stage, wave, bonus;
  };
  const Case cases[] = {{0, 1, 30}, {0, 2, 60}, {2, 3, 100}, {3, 4, 200}, {0, 5, 400}, {3, 5, 400}};
  for (const Case& c : cases) {
    for (int seed = 0; seed < 8; ++seed) {
      ClearAllLists();
      Score = 0;
      Stage = c.stage;
      Wave = c.wave;
      SeedRandomGenerator(seed);
      const int roll = RandomIntRange(1, 5);
      SeedRandomGenerator(seed);
      Fireball(500, 400);
      Bullet(500, 400);
      BulletsHitEnemyBullets();
      EXPECT_EQ(Score, 100 * roll + c.bonus) << c.wave;
      EXPECT_EQ(BulletFragList.Count(), 8u);
    }
  }
}

TEST_F(Collisions, OneFireballHitsThePlayerPerFrame) {
  PlayerX = 500;
  PlayerY = 400;
  Fireball(495, 395);
  EnemyBullets* other = Fireball(500, 400);
  EnemyBulletsHitPlayer();
  EXPECT_EQ(PlayerDead, 1);
  ASSERT_EQ(EnemyBulletList.Count(), 1u);
  EXPECT_EQ(EnemyBulletList.First(), other);
  EXPECT_EQ(BulletFragList.Count(), 8u);
  EXPECT_EQ(FragList.Count(), 9u);
  EXPECT_FLOAT_EQ(FragList.First()->x, 500);
  EXPECT_FLOAT_EQ(BulletFragList.First()->x, 495);
}

TEST_F(Collisions, ARamScoresNothingAndBothTestsMayHit) {
  PlayerX = 500.7f;
  PlayerY = 400;
  Score = 7;
  Fireball(500, 400);
  bigenemies* first = Ship(490, 400);
  Ship(495, 400);
  EnemyBulletsHitPlayer();
  EnemiesRamPlayer();
  EXPECT_EQ(PlayerDead, 1);
  EXPECT_EQ(Score, 7);
  ASSERT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_NE(BigEnemyList.First(), first);
  EXPECT_EQ(FragList.Count(), 18u);  // two bursts of ship fragments
  EXPECT_EQ(EnemyFragList.Count(), 5u);
  EXPECT_FLOAT_EQ(FragList.First()->x, 500);
}

}  // namespace
