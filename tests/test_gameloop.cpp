// The game loop: HUD bonus, shot cooldown rhythm and the in-game exit prompt, played headless.
#include <gtest/gtest.h>

#include <vector>

#include "game.h"
#include "headless.h"

namespace {

constexpr int kEsc = 27, kY = 89, kN = 78;

class GameLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame(1234);
    ResetPlayer();
  }
  void TearDown() override { SetPresentHook(nullptr); }

  // Runs PlayGame; `onFrame` sees every presented frame (counted from 1) and may stop the run.
  // Returns true when PlayGame returned by itself.
  bool Play(const std::function<void(int)>& onFrame, int maxFrames) {
    int shown = 0;
    SetPresentHook([&](int64_t f) {
      ++shown;
      onFrame(shown);
      if (shown >= maxFrames) throw StopRun{f};
    });
    try {
      PlayGame();
      return true;
    } catch (const StopRun&) {
      return false;
    }
  }
};

TEST_F(GameLoopTest, BonusCountsDownOncePerFrameAndStopsAtZero) {
  std::vector<int> bonus, shown;
  Play(
      [&](int n) {
        bonus.push_back(Bonus);
        shown.push_back(ShownBonus);
        if (n == 10) Bonus = 101;  // late in a round: the shown bonus is about to drop to 0
        if (n == 13) Bonus = 1;    // the last frame of the count-down
      },
      16);
  ASSERT_GE(bonus.size(), 15u);
  EXPECT_EQ(bonus[0], 5099);  // the first frame shows 5000
  EXPECT_EQ(shown[0], 5000);
  EXPECT_EQ(bonus[1], 5098);
  EXPECT_EQ(bonus[10], 100);
  EXPECT_EQ(shown[10], 100);
  EXPECT_EQ(bonus[11], 99);  // from here the shown bonus is 0
  EXPECT_EQ(shown[11], 0);
  EXPECT_EQ(bonus[13], 0);
  EXPECT_EQ(bonus[14], 0);  // and it stays there
}

TEST_F(GameLoopTest, StartOfGameValues) {
  Play([](int) {}, 1);
  EXPECT_EQ(MaxBullets, 4);
  EXPECT_EQ(DockLeftOpen + DockTopOpen + DockRightOpen + DockBottomOpen, 4);
  EXPECT_EQ(ShipType, 0);
  EXPECT_EQ(QuitGame, 0);
}

TEST_F(GameLoopTest, ExitPromptYesLeavesTheGameAtOnce) {
  Score = 1230;
  int64_t start = FrameCounter();
  ScriptKeyPress(start + 3, kEsc);  // seen after the third game frame
  ScriptKeyPress(start + 5, kY);    // answered in the prompt
  bool returned = Play([](int) {}, 200);
  EXPECT_TRUE(returned);
  EXPECT_EQ(QuitGame, 1);
  EXPECT_EQ(Score, 1230);
}

struct PromptCase {
  const char* name;
  std::vector<int> keys;  // pressed together in one prompt frame
  bool leaves;
};

class ExitPromptAnswers : public GameLoopTest, public ::testing::WithParamInterface<PromptCase> {};

TEST_P(ExitPromptAnswers, Answer) {
  const PromptCase& c = GetParam();
  int64_t start = FrameCounter();
  ScriptKeyPress(start + 3, kEsc);
  for (int k : c.keys) ScriptKeyPress(start + 6, k);
  bool returned = Play([](int) {}, 60);
  EXPECT_EQ(returned, c.leaves) << c.name;
  EXPECT_EQ(QuitGame, c.leaves ? 1 : 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ExitPromptAnswers,
    ::testing::Values(PromptCase{"y", {kY}, true}, PromptCase{"right", {39}, true},
                      PromptCase{"n", {kN}, false}, PromptCase{"left", {37}, false},
                      PromptCase{"esc", {kEsc}, false}, PromptCase{"y and n", {kY, kN}, false}),
    [](const ::testing::TestParamInfo<PromptCase>& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

// A game over ends the game: an ESC pressed as its screen closes (too late for the screen to
// take it) opens no exit prompt.
TEST_F(GameLoopTest, AGameOverNeverOpensTheExitPrompt) {
  int frames = 0;
  const bool returned = Play(
      [&](int n) {
        frames = n;
        if (n == 1) {  // the last ship is hit in the first frame
          Lives = 0;
          PlayerDead = 1;
        }
        // One explosion pass, then the game-over screen's 180 frames (its taunt is not heard).
        if (n == 1 + 1 + 180) ScriptKeyPress(FrameCounter(), kEsc);
      },
      400);
  EXPECT_TRUE(returned);
  EXPECT_EQ(frames, 182);
  EXPECT_EQ(QuitGame, 1);
}

TEST_F(GameLoopTest, PromptFreezesTheGame) {
  // While the prompt is shown the bonus is not counted down.
  int64_t start = FrameCounter();
  ScriptKeyPress(start + 3, kEsc);
  ScriptKeyPress(start + 20, kN);
  std::vector<int> bonus;
  Play([&](int) { bonus.push_back(Bonus); }, 30);
  ASSERT_GE(bonus.size(), 25u);
  EXPECT_EQ(bonus[3], bonus[10]);  // frames 4 to 11 are prompt frames
}

TEST_F(GameLoopTest, ShotCooldownAllowsAShotEveryFourthFrame) {
  // Fire pressed in every frame: a volley in every fourth frame, the first in the frame that
  // takes the first press. A volley shows as a new newest bullet (the cap of 4 keeps the
  // count from growing).
  int64_t start = FrameCounter();
  for (int i = 1; i < 30; ++i) ScriptKeyPress(start + i, KeyFire);
  std::vector<int> shots;
  bullets* newest = nullptr;
  Play(
      [&](int n) {
        if (BulletList.Last() != newest && BulletList.Last() != nullptr) shots.push_back(n);
        newest = BulletList.Last();
      },
      30);
  EXPECT_EQ(shots, (std::vector<int>{2, 6, 10, 14, 18, 22, 26, 30}));
  EXPECT_EQ(BulletList.Count(), 4u);
}

TEST_F(GameLoopTest, ResetPlayerPutsTheShipBack) {
  PlayerX = 10;
  PlayerY = 20;
  PlayerXs = 3;
  Heading = 90;
  TurnRate = 4;
  ShipType = 4;
  ResetPlayer();
  EXPECT_EQ(PlayerX, 512.0f);
  EXPECT_EQ(PlayerY, 386.0f);
  EXPECT_EQ(PlayerXs, 0.0f);
  EXPECT_EQ(Heading, 0.0f);
  EXPECT_EQ(TurnRate, 0.0f);
  EXPECT_EQ(MaxSpeed, 12.0f);
  EXPECT_FLOAT_EQ(Friction, 0.04f);
  EXPECT_EQ(ShipType, 4);  // the upgrade stays
}

}  // namespace
