// When the game holds the keyboard (so that the desktop's shortcuts cannot take its keys): from
// the start of a game to its end, but not in the hold, not in the exit prompt and not on the
// screens outside a game. The whole program played headless, with the moments in one table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "game.h"
#include "headless.h"

namespace {

constexpr int kEnter = 13, kEsc = 27, kY = 89, kN = 78, kPause = 19;

class KeyboardGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.Ok());
    StartHeadlessProgram();
    // The notice was seen; default keys (hold on Pause).
    std::ofstream("Settings.dat", std::ios::binary) << kAceSettings;
  }
  void TearDown() override {
    SetPresentHook(nullptr);
  }
  ScratchFolder folder_{"grab"};
};

TEST_F(KeyboardGrab, HeldFromTheStartOfAGameToItsEndExceptInTheHoldAndThePrompt) {
  std::vector<std::pair<std::string, bool>> seen;
  int phase = 0;
  int64_t mark = 0;
  auto at = [&](int64_t f, int64_t offset) { return f == mark + offset; };
  SetPresentHook([&](int64_t f) {
    bool grab = KeyboardGrabWanted();
    switch (phase) {
      case 0:  // the title screen, once the intro is over
        if (f == 1 + 420 + 3) {
          seen.emplace_back("title", grab);
          ScriptKeyPress(f + 1, kEnter);
          phase = 1;
        }
        break;
      case 1:  // the tenth frame of play
        if (DemoMode == 0 && Bonus == 5090) {
          seen.emplace_back("in play", grab);
          mark = f;
          ScriptKeyPress(f + 1, kPause);
          ScriptKeyPress(f + 10, 'A');  // any key ends the hold
          ScriptKeyPress(f + 20, kEsc);
          ScriptKeyPress(f + 30, kN);
          phase = 2;
        }
        break;
      case 2:
        if (at(f, 6)) seen.emplace_back("in the hold", grab);
        if (at(f, 16)) seen.emplace_back("in play after the hold", grab);
        if (at(f, 26)) seen.emplace_back("in the exit prompt", grab);
        if (at(f, 36)) {
          seen.emplace_back("in play after the prompt", grab);
          Lives = 0;
          PlayerDead = 1;  // the last life goes: the game-over screen follows
          phase = 3;
        }
        break;
      case 3:
        if (QuitGame == 1) {
          seen.emplace_back("game-over screen", grab);
          phase = 4;
        }
        break;
      case 4:
        if (DemoMode == 1) {
          seen.emplace_back("title after the game", grab);
          ScriptKeyPress(f + 1, kEsc);
          ScriptKeyPress(f + 10, kY);
          mark = f;
          phase = 5;
        }
        break;
      case 5:
        if (at(f, 5)) seen.emplace_back("exit prompt of the title", grab);
        break;
    }
    if (f > 20000) throw StopRun{f};
  });
  try {
    GameMain();
    ADD_FAILURE() << "the program did not end";
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.code, 0);
  }
  seen.emplace_back("program ended", KeyboardGrabWanted());

  const std::vector<std::pair<std::string, bool>> expected = {
      {"title", false},
      {"in play", true},
      {"in the hold", false},
      {"in play after the hold", true},
      {"in the exit prompt", false},
      {"in play after the prompt", true},
      {"game-over screen", true},
      {"title after the game", false},
      {"exit prompt of the title", false},
      {"program ended", false},
  };
  EXPECT_EQ(seen, expected);
}

// Leaving a game through its exit prompt lets go as well.
TEST_F(KeyboardGrab, LeavingThroughTheExitPromptLetsGo) {
  bool inPlay = false, afterGame = false;
  int phase = 0;
  SetPresentHook([&](int64_t f) {
    if (phase == 0 && f == 1 + 420 + 3) {
      ScriptKeyPress(f + 1, kEnter);
      phase = 1;
    } else if (phase == 1 && DemoMode == 0 && Bonus == 5090) {
      inPlay = KeyboardGrabWanted();
      ScriptKeyPress(f + 1, kEsc);
      ScriptKeyPress(f + 10, kY);
      phase = 2;
    } else if (phase == 2 && DemoMode == 1) {
      afterGame = KeyboardGrabWanted();
      throw StopRun{f};
    }
    if (f > 20000) throw StopRun{f};
  });
  EXPECT_THROW(GameMain(), StopRun);
  EXPECT_EQ(phase, 2);
  EXPECT_TRUE(inPlay);
  EXPECT_FALSE(afterGame);
}

}  // namespace
