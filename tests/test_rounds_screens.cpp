// Round screens, lives and game over, played headless: frame counts, the bonus pay-out, the
// quota handed back after a lost life, the game-over screen and the extra lives.
#include <gtest/gtest.h>

#include <vector>

#include "game.h"
#include "headless.h"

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

TEST_F(RoundScreensTest, LosingTheLastShipRunsTheGameOver) {
  Lives = 0;
  PlayerDead = 1;
  ToSpawn = 5;
  AddShip(100, 100);
  const int frames = CountFrames(LifeLost);
  EXPECT_EQ(Lives, -1);
  EXPECT_EQ(QuitGame, 1);
  EXPECT_EQ(ToSpawn, 5);  // no hand-back after the last life
  EXPECT_GT(frames, 1);   // the game-over screen followed the explosion pass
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

TEST_F(RoundScreensTest, TheTauntBelongsToTheStage) {
  Stage = 3;
  std::vector<std::string> seen;
  for (int seed = 1; seed <= 12; ++seed) {
    SeedRandomGenerator(seed);
    ScriptKeyPress(FrameCounter(), kEsc);
    CountFrames(GameOver);
    EXPECT_TRUE(CurrentVoice == "ExitTaunt4x1" || CurrentVoice == "ExitTaunt4x2") << CurrentVoice;
    seen.push_back(CurrentVoice);
  }
  // Both taunts turn up.
  EXPECT_NE(std::count(seen.begin(), seen.end(), "ExitTaunt4x1"), 0);
  EXPECT_NE(std::count(seen.begin(), seen.end(), "ExitTaunt4x2"), 0);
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
