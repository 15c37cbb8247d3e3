// Round control: the enemy count, the spawn timer and batches, the lone-ship rule, the round end
// with its screens, and the advance of wave and stage.
#include <gtest/gtest.h>

#include "game.h"
#include "headless.h"

namespace {

class RoundControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame(777);
    ToSpawn = 10;
    SpawnTimer = 60;
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    ResetGameState();
  }

  static void AddShips(int n) {
    for (int i = 0; i < n; ++i) {
      bigenemies* s = BigEnemyList.AddLast();
      s->x = 100.0f + 150 * i;
      s->y = 650;
    }
  }
  static void AddParts(int n, int delay) {
    for (int i = 0; i < n; ++i) {
      smallenemies* p = SmallEnemyList.AddLast();
      p->x = 300;
      p->y = 300;
      p->dist = 300;
      p->ActiveDelay = delay;
    }
  }
};

TEST_F(RoundControlTest, CountEnemiesCountsShipsAndActiveGroupsOnly) {
  struct Case {
    const char* what;
    int ships, activeParts, waitingParts, fireballs, toSpawn;
    int present, loneAdded;
  };
  const Case cases[] = {
      {"empty field", 0, 0, 0, 0, 0, 0, 0},
      {"ships count one each", 3, 0, 0, 0, 5, 3, 0},
      {"any active part adds four", 1, 1, 0, 0, 5, 5, 0},
      {"a part whose delay is 0 is active", 0, 6, 0, 0, 0, 4, 0},
      {"waiting parts and fireballs add nothing", 0, 0, 8, 3, 0, 0, 0},
      {"one lone ship with the quota spent", 1, 0, 4, 2, 0, 1, 1},
      {"one lone ship with groups to come", 1, 0, 0, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAllLists();
    AddShips(c.ships);
    AddParts(c.activeParts, 0);
    AddParts(c.waitingParts, 40);
    for (int i = 0; i < c.fireballs; ++i) EnemyBulletList.AddLast();
    ToSpawn = c.toSpawn;
    LoneShipFrames = 7;
    CountEnemies();
    EXPECT_EQ(EnemiesPresent, c.present);
    EXPECT_EQ(LoneShipFrames, 7 + c.loneAdded);
  }
}

TEST_F(RoundControlTest, SpawnTimerRunsOnlyWhileFewerThanThreeArePresent) {
  struct Case {
    int ships, activeParts, fall;
  };
  const Case cases[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {0, 4, 0}, {5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ships * 10 + c.activeParts);
    ClearAllLists();
    AddShips(c.ships);
    AddParts(c.activeParts, 0);
    SpawnTimer = 50;
    ToSpawn = 5;
    RoundControl();
    EXPECT_EQ(SpawnTimer, 50 - c.fall);
    EXPECT_EQ(ToSpawn, 5);
  }
}

TEST_F(RoundControlTest, ABatchComesWhenTheTimerRunsOut) {
  // Stage 0, wave 3: N = 3, so the new timer is 75 .. 114 and a batch brings 1 .. 3 groups.
  Wave = 3;
  AddShips(1);
  int sizes[4] = {0, 0, 0, 0};
  for (int i = 0; i < 60; ++i) {
    SpawnTimer = 0;
    ToSpawn = 20;
    RoundControl();
    const int batch = 20 - ToSpawn;
    ASSERT_GE(batch, 1);
    ASSERT_LE(batch, 3);
    ++sizes[batch];
    EXPECT_GE(SpawnTimer, 75);
    EXPECT_LE(SpawnTimer, 114);
  }
  EXPECT_GT(sizes[1], 0);
  EXPECT_GT(sizes[3], 0);
}

// Waves 1 to 4 bring groups of kind Wave - 1; wave 5 draws a kind for every group, right after
// the timer and the batch size.
TEST_F(RoundControlTest, TheKindOfEachGroupFollowsTheWave) {
  AddShips(1);  // keeps the round open
  for (int wave = 1; wave <= 4; ++wave) {
    SCOPED_TRACE(wave);
    Wave = wave;
    SmallEnemyList.Clear();
    SpawnTimer = 0;
    ToSpawn = 20;
    RoundControl();
    ASSERT_FALSE(SmallEnemyList.IsEmpty());
    for (smallenemies* p : SmallEnemyList) EXPECT_EQ(p->Enemy14, wave - 1);
  }

  Stage = 0;
  Wave = 5;
  bool mixedBatch = false;
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    SeedRandomGenerator(seed);
    RandomIntRange(75, 120 - 2 * 5);  // the new timer
    const int groups = RandomIntRange(1, 3);
    const int firstKind = RandomIntRange(0, 3);
    SeedRandomGenerator(seed);
    SmallEnemyList.Clear();
    SpawnTimer = 0;
    ToSpawn = 32;
    RoundControl();
    ASSERT_EQ(SmallEnemyList.Count(), static_cast<size_t>(4 * groups));
    EXPECT_EQ(SmallEnemyList.First()->Enemy14, firstKind);
    for (smallenemies* p : SmallEnemyList) mixedBatch |= p->Enemy14 != firstKind;
  }
  EXPECT_TRUE(mixedBatch);  // one batch can bring groups of different kinds
}

TEST_F(RoundControlTest, ABatchIsNeverCutToTheQuota) {
  Stage = 3;
  Wave = 2;
  AddShips(1);  // keeps the round open
  for (int i = 0; i < 40; ++i) {
    SpawnTimer = 0;
    ToSpawn = 1;
    RoundControl();
    EXPECT_EQ(ToSpawn, 0);
    // With the quota spent the timer is still reset, and nothing more comes.
    SpawnTimer = 0;
    RoundControl();
    EXPECT_EQ(ToSpawn, 0);
    EXPECT_GE(SpawnTimer, 75);
  }
}

TEST_F(RoundControlTest, ALoneShipBringsReinforcementsAfter181Frames) {
  Stage = 2;
  Wave = 4;
  AddShips(1);
  ToSpawn = 0;
  LoneShipFrames = 0;
  SpawnTimer = 100000;
  for (int i = 0; i < 180; ++i) RoundControl();
  EXPECT_EQ(LoneShipFrames, 180);
  EXPECT_EQ(SpawnTimer, 100000 - 180);
  EXPECT_EQ(ToSpawn, 0);

  RoundControl();  // the 181st counted frame
  EXPECT_EQ(LoneShipFrames, 0);
  EXPECT_GE(SpawnTimer, 75);
  EXPECT_LE(SpawnTimer, 92);  // 120 - 2 x 14
  // The quota became Stage + 1 = 3 and one batch of 1 .. 5 groups left at once.
  EXPECT_GE(ToSpawn, 0);
  EXPECT_LE(ToSpawn, 2);
}

// The lone-ship count is not cleared at a round end: frames counted in one round bring the next
// round's reinforcements sooner.
TEST_F(RoundControlTest, TheLoneShipCountCarriesOverIntoTheNextRound) {
  Stage = 1;
  Wave = 2;
  Bonus = 0;
  LoneShipFrames = 150;
  ToSpawn = 0;
  SpawnTimer = 500;
  EXPECT_EQ(CountFrames(RoundControl), 138);  // the round ends at the well-done screen
  EXPECT_EQ(Wave, 3);
  EXPECT_EQ(LoneShipFrames, 150);

  // Later in that round one lone ship is left with the quota spent: 31 counted frames to go.
  AddShips(1);
  ToSpawn = 0;
  SpawnTimer = 100000;
  for (int i = 0; i < 30; ++i) RoundControl();
  EXPECT_EQ(LoneShipFrames, 180);
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  RoundControl();
  EXPECT_EQ(LoneShipFrames, 0);
  EXPECT_FALSE(SmallEnemyList.IsEmpty());  // the reinforcements
}

TEST_F(RoundControlTest, TheRoundStaysOpenWhileAnythingIsLeft) {
  struct Case {
    const char* what;
    int toSpawn, ships, activeParts, frags;
  };
  const Case cases[] = {
      {"groups still to come", 1, 0, 0, 0},
      {"a ship on the field", 0, 1, 0, 0},
      {"an active group", 0, 0, 1, 0},
      {"enemy fragments alive", 0, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAllLists();
    AddShips(c.ships);
    AddParts(c.activeParts, 0);
    ToSpawn = c.toSpawn;
    EnemyFragCount = c.frags;
    SpawnTimer = 500;
    Wave = 2;
    EXPECT_EQ(CountFrames(RoundControl), 0);
    EXPECT_EQ(Wave, 2);
  }
}

TEST_F(RoundControlTest, TheRoundEndsWithWellDoneTwiceThenDocking) {
  // Rounds 1 and 2 end with the well-done screen (138 frames with no bonus left), round 3 with
  // the docking screen (its announcement alone is 120 frames) and the get-ready screen.
  Bonus = 0;
  ShownBonus = 0;
  SpawnTimer = 500;
  const int expectedQuota[] = {10, 16, 24};
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    ToSpawn = 0;
    EnemyFragCount = 0;
    BigEnemyList.AddLast();  // the last ship ...
    EXPECT_EQ(CountFrames(RoundControl), 0);
    ClearAllLists();  // ... is shot down
    Bonus = 0;
    const int frames = CountFrames(RoundControl);
    if (round < 3) {
      EXPECT_EQ(frames, 138);
      EXPECT_EQ(RoundCounter, round);
    } else {
      // Announcement, 400 to 700 frames of an undocked screen, then the get-ready screen.
      EXPECT_GE(frames, 120 + 400 + 131);
      EXPECT_LE(frames, 120 + 700 + 131);
      EXPECT_EQ((frames - 120 - 131) % 100, 0);
      EXPECT_EQ(RoundCounter, 0);
    }
    EXPECT_EQ(Wave, round + 1);
    EXPECT_EQ(Stage, 0);
    EXPECT_EQ(ToSpawn, expectedQuota[round - 1]);
    EXPECT_EQ(Bonus, 5100);
  }
}

TEST_F(RoundControlTest, WithEveryDockUsedTheThirdRoundEndsAtGetReadyAlone) {
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 0;
  RoundCounter = 2;
  ToSpawn = 0;
  Bonus = 3000;
  Score = 500;
  EXPECT_EQ(CountFrames(RoundControl), 131);
  EXPECT_EQ(Score, 500);  // the bonus is not paid
  EXPECT_EQ(Bonus, 5100);
  EXPECT_EQ(RoundCounter, 0);
}

TEST_F(RoundControlTest, TheLastBatchOnAnEmptyFieldEndsTheRoundAtOnce) {
  Wave = 2;
  ToSpawn = 1;
  SpawnTimer = 0;
  Bonus = 0;
  EXPECT_EQ(CountFrames(RoundControl), 138);
  // The groups of that batch never appear: the round end cleared them.
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  EXPECT_EQ(Wave, 3);
  EXPECT_EQ(ToSpawn, 16);
}

TEST_F(RoundControlTest, WavesAndStagesAdvanceWithTheirQuotas) {
  struct Case {
    int stage, wave, nextStage, nextWave, quota;
  };
  const Case cases[] = {
      {0, 1, 0, 2, 10}, {0, 4, 0, 5, 32}, {0, 5, 1, 1, 8},  {1, 1, 1, 2, 16},
      {1, 5, 2, 1, 16}, {2, 3, 2, 4, 40}, {2, 5, 3, 1, 20}, {3, 1, 3, 2, 32},
      {3, 4, 3, 5, 64}, {3, 5, 3, 5, 64},  // the last wave of the last stage goes on for good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage * 10 + c.wave);
    Stage = c.stage;
    Wave = c.wave;
    RoundCounter = 0;
    ToSpawn = 0;
    Bonus = 0;
    ClearAllLists();
    CountFrames(RoundControl);
    EXPECT_EQ(Stage, c.nextStage);
    EXPECT_EQ(Wave, c.nextWave);
    EXPECT_EQ(ToSpawn, c.quota);
  }
}

}  // namespace
