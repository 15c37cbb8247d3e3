// Round screens, lives and game over, played headless: frame counts, the bonus pay-out, the
// quota handed back after a lost life, the game-over screen and the extra lives.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "game.h"
#include "headless.h"
#include "recorders.h"

namespace {

constexpr int kEsc = 27;

class RoundScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame(4321);
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    ResetGameState();
  }

  static void AddShip(float x, float y) {
    bigenemies* s = BigEnemyList.AddLast();
    s->x = x;
    s->y = y;
    s->WhatType = 4;
    s->FireDelay = 1000;
  }
  // One group of four parts, far from each other, waiting `delay` frames (0: active).
  static void AddGroup(int ident, int delay) {
    for (int i = 0; i < 4; ++i) {
      smallenemies* p = SmallEnemyList.AddLast();
      p->x = 200;
      p->y = 200;
      p->angle = static_cast<float>(i * 90);
      p->ident = ident;
      p->dist = 300;
      p->del = i;
      p->ActiveDelay = delay;
      p->Alpha = delay <= 0 ? 1.0f : 0.0f;
    }
  }
};

TEST_F(RoundScreensTest, GetReadyRuns131FramesAndPreparesTheRound) {
  Bonus = 17;
  PlayerX = 100;
  PlayerY = 50;
  Heading = 123;
  PlayerXs = 3;
  int bonusDuring = -1;
  EXPECT_EQ(CountFrames(GetReady, [&](int n) {
              if (n == 1) bonusDuring = Bonus;
            }),
            131);
  EXPECT_EQ(bonusDuring, 5100);  // set before the first frame
  EXPECT_EQ(Bonus, 5100);
  EXPECT_FLOAT_EQ(PlayerX, 512);
  EXPECT_FLOAT_EQ(PlayerY, 386);
  EXPECT_FLOAT_EQ(Heading, 0);
  EXPECT_FLOAT_EQ(PlayerXs, 0);
}

TEST_F(RoundScreensTest, WellDonePaysWholeHundredsEveryThirdFrame) {
  struct Case {
    int bonus;
    int frames;
    int paid;
  };
  const Case cases[] = {
      {4937, 147, 4900},  // 49 steps in frames 3 .. 147
      {99, 138, 0},       // nothing to pay: the timer alone
      {0, 138, 0},
      {4600, 138, 4600},  // 46 steps end in frame 138, with the timer
      {4700, 141, 4700},
      {5100, 153, 5100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bonus);
    Score = 1000;
    Bonus = c.bonus;
    ShownBonus = c.bonus / 100 * 100;
    PlayerX = 30;
    std::vector<int> payFrames;
    int last = Score;
    const int frames = CountFrames(WellDone, [&](int n) {
      if (Score != last) payFrames.push_back(n);
      last = Score;
    });
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(Score, 1000 + c.paid);
    ASSERT_EQ(payFrames.size(), static_cast<size_t>(c.paid / 100));
    for (size_t i = 0; i < payFrames.size(); ++i) EXPECT_EQ(payFrames[i], 3 * (int(i) + 1));
    EXPECT_EQ(Bonus, 5100);  // the unpaid rest is dropped
    EXPECT_EQ(ShownBonus, 0);
    EXPECT_FLOAT_EQ(PlayerX, 512);
  }
}

TEST_F(RoundScreensTest, LifeLostIsIgnoredWhileTheShipLives) {
  PlayerDead = 0;
  Lives = 3;
  AddShip(100, 100);
  EXPECT_EQ(CountFrames(LifeLost), 0);
  EXPECT_EQ(Lives, 3);
  EXPECT_EQ(BigEnemyList.Count(), 1u);
}

TEST_F(RoundScreensTest, LifeLostHandsTheEnemiesBackToTheQuota) {
  struct Case {
    const char* what;
    int stage, ships, activeGroups, waitingGroups, toSpawn, expected;
  };
  const Case cases[] = {
      {"one lone ship, two groups to come", 0, 1, 0, 0, 2, 4},
      {"nothing left in stage 2", 2, 0, 0, 0, 0, 8},
      {"nothing left in stage 0", 0, 0, 0, 0, 0, 6},
      {"waiting groups are lost", 1, 0, 0, 2, 0, 7},
      {"active parts count as four", 0, 2, 2, 1, 3, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stage = c.stage;
    Lives = 2;
    QuitGame = 0;
    PlayerDead = 1;
    ShipFragCount = 0;
    ToSpawn = c.toSpawn;
    Bonus = 1234;
    for (int i = 0; i < c.ships; ++i) AddShip(100.0f + 300 * i, 600);
    for (int i = 0; i < c.activeGroups; ++i) AddGroup(10 + i, 0);
    for (int i = 0; i < c.waitingGroups; ++i) AddGroup(20 + i, 60);
    EnemyBulletList.AddLast()->x = 500;

    // One pass of the explosion (no ship fragment is left), then the get-ready screen.
    EXPECT_EQ(CountFrames(LifeLost), 1 + 131);
    EXPECT_EQ(ToSpawn, c.expected);
    EXPECT_EQ(Lives, 1);
    EXPECT_EQ(PlayerDead, 0);
    EXPECT_EQ(QuitGame, 0);
    EXPECT_EQ(Bonus, 5100);
    EXPECT_TRUE(BigEnemyList.IsEmpty());
    EXPECT_TRUE(SmallEnemyList.IsEmpty());
    EXPECT_TRUE(EnemyBulletList.IsEmpty());
  }
}

// The ship's explosion plays out for as long as its fragments fly, and the enemies do not wait
// for it: ships fly on, a group joins up, complete ships fire. The wrecked ship is not drawn,
// nothing new comes and the bonus stands still.
TEST_F(RoundScreensTest, TheEnemiesFlyJoinAndFireWhileTheShipExplodes) {
  DrawRecorder draws;
  Lives = 2;
  PlayerDead = 1;
  Bonus = 3000;
  SpawnTimer = 50;
  ToSpawn = 5;
  CreatePlayerFrags(512, 386, 8);  // nine pieces, each alive for 84 updates
  for (int i = 0; i < 4; ++i) {
    bigenemies* s = BigEnemyList.AddLast();
    s->x = 100;
    s->y = 100.0f + 150 * i;
    s->angle = 90;  // flying right, 2 pixels a frame
    s->WhatType = 4;
  }
  for (int i = 0; i < 4; ++i) {  // a whole group 40 pixels out: it joins in its 8th frame
    smallenemies* p = SmallEnemyList.AddLast();
    p->x = 700;
    p->y = 600;
    p->ident = 9;
    p->dist = 40;
    p->retning = i * 90 - 22.5f;
    p->Alpha = 1;
    p->AssembleSpeed = 2.45f;
  }

  std::vector<float> leadX;
  int joinedIn = 0, fireballs = 0, playerDrawn = 0, bonusChanged = 0, spawned = 0;
  std::set<EnemyBullets*> seen;
  const int frames = CountFrames(LifeLost, [&](int n) {
    if (n > 85) return;  // the get-ready screen
    leadX.push_back(BigEnemyList.First()->x);
    if (!joinedIn && BigEnemyList.Count() == 5) joinedIn = n;
    for (EnemyBullets* b : EnemyBulletList) fireballs += seen.insert(b).second ? 1 : 0;
    playerDrawn += static_cast<int>(draws.Of(DrawRecorder::Player).size());
    draws.Clear();
    bonusChanged += Bonus != 3000;
    spawned += SpawnTimer != 50 || ToSpawn != 5;
  });
  // 84 passes with pieces alive, one that finds none left, then the get-ready screen.
  EXPECT_EQ(frames, 85 + 131);
  ASSERT_EQ(leadX.size(), 85u);
  for (size_t i = 0; i < leadX.size(); ++i) EXPECT_FLOAT_EQ(leadX[i], 100 + 2.0f * (i + 1));
  EXPECT_EQ(joinedIn, 8);
  EXPECT_GT(fireballs, 0);
  EXPECT_EQ(playerDrawn, 0);
  EXPECT_EQ(bonusChanged, 0);
  EXPECT_EQ(spawned, 0);
  // Five ships and no active part were present: five groups back to the quota, and one more.
  EXPECT_EQ(ToSpawn, 5 + 5 + 1);
  EXPECT_EQ(Lives, 1);
}

TEST_F(RoundScreensTest, LosingTheLastShipRunsTheGameOver) {
  Lives = 0;
  PlayerDead = 1;
  ToSpawn = 5;
  AddShip(100, 100);
  const int frames = CountFrames(LifeLost);
  EXPECT_EQ(Lives, -1);
  EXPECT_EQ(QuitGame, 1);
  EXPECT_EQ(ToSpawn, 5);  // no hand-back after the last life
  // One explosion pass (no fragment was left), then the game-over screen, which keeps its fixed
  // length when the taunt cannot be heard.
  EXPECT_EQ(frames, 1 + 180);
  EXPECT_TRUE(BigEnemyList.IsEmpty());
  EXPECT_EQ(CurrentVoice.rfind("ExitTaunt1x", 0), 0u);
}

// Without the taunt's sound (not loaded, or no sound output) the screen keeps a fixed length
// instead of ending at once or waiting for ever; Escape still cuts it short.
TEST_F(RoundScreensTest, GameOverWithoutItsTauntKeepsAFixedLength) {
  AddShip(300, 300);
  EXPECT_EQ(CountFrames(GameOver), 180);
  EXPECT_TRUE(BigEnemyList.IsEmpty());
}

TEST_F(RoundScreensTest, EscapeEndsTheGameOverScreen) {
  // Pressed while the explosion played out: the screen ends after its first frame.
  ScriptKeyPress(0, kEsc);
  EXPECT_EQ(CountFrames(GameOver), 1);

  // Pressed during the screen: it ends after the frame that follows the press.
  ScriptKeyPress(FrameCounter() + 40, kEsc);
  EXPECT_EQ(CountFrames(GameOver), 40);
}

// The taunt is the stage's "x1" when the screen's first draw from 0 .. 20 is below 10 (odds of
// 10 in 21), else its "x2".
TEST_F(RoundScreensTest, TheTauntFollowsTheStageAndADrawFrom0To20) {
  bool drewNine = false, drewTen = false;
  for (int seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE(seed);
    Stage = seed % 4;
    SeedRandomGenerator(seed);
    const int r = RandomIntRange(0, 20);
    drewNine |= r == 9;
    drewTen |= r == 10;
    SeedRandomGenerator(seed);
    ScriptKeyPress(FrameCounter(), kEsc);
    CountFrames(GameOver);
    EXPECT_EQ(CurrentVoice, "ExitTaunt" + IntAsText(Stage + 1) + (r < 10 ? "x1" : "x2")) << r;
  }
  EXPECT_TRUE(drewNine && drewTen);  // both sides of the line were tried
}

TEST_F(RoundScreensTest, ExtraLifeComesAboveEachFiftyThousand) {
  struct Case {
    int score, next, lives, expectedNext, expectedLives;
  };
  const Case cases[] = {
      {50000, 50000, 2, 50000, 2},    // exactly the threshold: nothing yet
      {50001, 50000, 2, 100000, 3},
      {49999, 50000, 2, 50000, 2},
      {180000, 50000, 0, 100000, 1},  // at most one life per call
      {100100, 100000, 1, 150000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.score);
    Score = c.score;
    NextLifeScore = c.next;
    Lives = c.lives;
    CheckExtraLife();
    EXPECT_EQ(NextLifeScore, c.expectedNext);
    EXPECT_EQ(Lives, c.expectedLives);
  }
}

}  // namespace
