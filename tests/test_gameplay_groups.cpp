// Enemy groups: spawning, fade-in and closing in, joining into ships.
#include <set>

#include "test_gameplay_fixture.h"

namespace {

class EnemyGroups : public GameplayTest {};

TEST_F(EnemyGroups, SpawnDrawsCentreIdRadiusThenDelay) {
  SeedRandomGenerator(77);
  const int x = RandomIntRange(100, 924);
  const int y = RandomIntRange(100, 668);
  const int ident = RandomIntRange(1, 500000);
  const int radius = RandomIntRange(15, 50) * 10 + 27;
  const int delay = RandomIntRange(50, 90);
  SeedRandomGenerator(77);
  SpawnGroup(2);
  auto parts = Items(SmallEnemyList);
  ASSERT_EQ(parts.size(), 4u);
  const float bearings[4] = {-22.5f, 67.5f, 157.5f, 247.5f};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(parts[i]->x, static_cast<float>(x));
    EXPECT_FLOAT_EQ(parts[i]->y, static_cast<float>(y));
    EXPECT_EQ(parts[i]->ident, ident);
    EXPECT_FLOAT_EQ(parts[i]->dist, radius * 0.75f);
    EXPECT_EQ(parts[i]->ActiveDelay, delay);
    EXPECT_EQ(parts[i]->del, i);
    EXPECT_FLOAT_EQ(parts[i]->angle, i * 90.0f);
    EXPECT_FLOAT_EQ(parts[i]->retning, bearings[i]);
    EXPECT_FLOAT_EQ(parts[i]->Alpha, 0.3f);
    EXPECT_EQ(parts[i]->Enemy14, 2);
  }
  EXPECT_EQ((radius - 27) % 10, 0);
  EXPECT_GE(radius, 177);
  EXPECT_LE(radius, 527);
}

TEST_F(EnemyGroups, SpeedGrowsWithTheDifficulty) {
  struct Case {
    int stage, wave;
    float speed;
  };
  const Case cases[] = {{0, 1, 2.45f}, {1, 3, 2.8f}, {3, 5, 3.4f}};
  for (const Case& c : cases) {
    ClearAllLists();
    Stage = c.stage;
    Wave = c.wave;
    CreateGroup(500, 400, 1, 177, 0);
    EXPECT_FLOAT_EQ(SmallEnemyList.First()->AssembleSpeed, c.speed);
    EXPECT_EQ(SmallEnemyList.First()->AssembleSpeed,
              2.4f + 0.05f * static_cast<float>(c.stage * 5 + c.wave));
  }
}

// A repeated id drawn for a new group while another group with that id is alive moves on to a
// free id, so the two groups never join into one ship.
TEST_F(EnemyGroups, LiveGroupsNeverShareAnId) {
  SeedRandomGenerator(5);
  RandomIntRange(100, 924);
  RandomIntRange(100, 668);
  const int ident = RandomIntRange(1, 500000);
  const int radius = RandomIntRange(15, 50) * 10 + 27;
  CreateGroup(300, 300, ident, 177, 0);
  CreateGroup(400, 400, ident % 500000 + 1, 177, 0);  // the next id is taken too
  SeedRandomGenerator(5);
  SpawnGroup(1);
  std::set<int> ids;
  for (smallenemies* s : SmallEnemyList) ids.insert(s->ident);
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(SmallEnemyList.Last()->ident, ident % 500000 + 2);
  EXPECT_FLOAT_EQ(SmallEnemyList.Last()->dist, radius * 0.75f);  // later draws unchanged
}

// The parts wait, show in the update after the delay ran out and fade in while closing in.
TEST_F(EnemyGroups, DelayFadeAndInwardSteps) {
  CreateGroup(500, 400, 9, 527, 0);
  smallenemies* s = SmallEnemyList.First();
  s->ActiveDelay = 2;
  for (smallenemies* p : SmallEnemyList) p->ActiveDelay = 2;
  UpdateSmallEnemies();
  EXPECT_EQ(s->ActiveDelay, 1);
  UpdateSmallEnemies();
  EXPECT_EQ(s->ActiveDelay, 0);
  EXPECT_FLOAT_EQ(s->Alpha, 0.3f);        // not shown yet
  EXPECT_FLOAT_EQ(s->dist, 395.25f);
  UpdateSmallEnemies();                   // first shown frame
  EXPECT_FLOAT_EQ(s->Alpha, 0.34f);
  EXPECT_FLOAT_EQ(s->dist, 395.25f - 2.45f);
  int shown = 1;
  while (s->Alpha < 1) {
    UpdateSmallEnemies();
    ++shown;
  }
  EXPECT_EQ(shown, 18);
  EXPECT_EQ(s->Alpha, 1.0f);
  EXPECT_FLOAT_EQ(GetDrawingRotation(), 0);
  EXPECT_FLOAT_EQ(GetDrawingAlpha(), 1);
}

// Frames from creation to the ship: delay, then the shown frames down to 25 pixels or less.
TEST_F(EnemyGroups, JoiningTime) {
  struct Case {
    int stage, wave, radius, shownFrames;
  };
  const Case cases[] = {{3, 5, 177, 33}, {0, 1, 527, 153}};
  for (const Case& c : cases) {
    ClearAllLists();
    Stage = c.stage;
    Wave = c.wave;
    CreateGroup(100, 100, 4, c.radius, 1);
    const int delay = SmallEnemyList.First()->ActiveDelay;
    int updates = 0;
    while (BigEnemyList.IsEmpty()) {
      UpdateSmallEnemies();
      ++updates;
      ASSERT_LT(updates, 400);
    }
    EXPECT_EQ(updates, delay + c.shownFrames) << c.radius;
    EXPECT_TRUE(SmallEnemyList.IsEmpty());
    bigenemies* e = BigEnemyList.First();
    EXPECT_FLOAT_EQ(e->x, 100);  // at the centre, even when parts started off-screen
    EXPECT_FLOAT_EQ(e->y, 100);
    EXPECT_EQ(e->WhatType, 4);
    EXPECT_EQ(e->Enemy14, 1);
  }
}

// The ship takes the bearing of the highest surviving part; a whole group draws a heading.
TEST_F(EnemyGroups, JoiningHeadings) {
  struct Case {
    std::vector<int> survivors;
    int heading;
  };
  const Case cases[] = {
      {{0}, -22}, {{0, 1}, 67}, {{0, 1, 2}, 157}, {{1, 3}, 247}, {{2}, 157}, {{0, 1, 3}, 247},
  };
  for (const Case& c : cases) {
    ClearAllLists();
    CreateGroup(321, 234, 7, 177, 3);
    auto parts = Items(SmallEnemyList);
    for (int i = 0; i < 4; ++i) {
      parts[i]->ActiveDelay = 0;
      parts[i]->dist = 20;
      bool keep = false;
      for (int k : c.survivors) keep |= k == i;
      if (!keep) SmallEnemyList.Remove(parts[i]);
    }
    UpdateSmallEnemies();
    ASSERT_EQ(BigEnemyList.Count(), 1u);
    bigenemies* e = BigEnemyList.First();
    EXPECT_FLOAT_EQ(e->angle, static_cast<float>(c.heading));
    EXPECT_EQ(e->WhatType, static_cast<int>(c.survivors.size()));
    EXPECT_EQ(e->Enemy14, 3);
    EXPECT_TRUE(SmallEnemyList.IsEmpty());
  }

  ClearAllLists();
  CreateGroup(321, 234, 7, 177, 3);
  for (smallenemies* s : SmallEnemyList) s->ActiveDelay = 0, s->dist = 20;
  SeedRandomGenerator(99);
  const int heading = RandomIntRange(0, 359);
  SeedRandomGenerator(99);
  UpdateSmallEnemies();
  ASSERT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_FLOAT_EQ(BigEnemyList.First()->angle, static_cast<float>(heading));
  EXPECT_EQ(BigEnemyList.First()->WhatType, 4);
}

TEST_F(EnemyGroups, AssemblingLeavesOtherGroupsAlone) {
  CreateGroup(100, 100, 1, 177, 0);
  CreateGroup(200, 200, 2, 177, 1);
  AssembleGroup(3);  // no such group: nothing
  EXPECT_EQ(SmallEnemyList.Count(), 8u);
  EXPECT_TRUE(BigEnemyList.IsEmpty());
  AssembleGroup(2);
  EXPECT_EQ(SmallEnemyList.Count(), 4u);
  EXPECT_EQ(SmallEnemyList.First()->ident, 1);
  ASSERT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_FLOAT_EQ(BigEnemyList.First()->x, 200);
  ClearSmallEnemies();
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
}

}  // namespace
