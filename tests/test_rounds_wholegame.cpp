// A whole game played headless with a fixed seed: a scripted pilot clears the first rounds
// (two well-done screens), flies into a dock on the docking screen, and then leaves the ship to
// the enemies until the game is over. Score, lives, wave and stage are checked along the way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game.h"
#include "recorders.h"

namespace {

constexpr int kSeed = 2;
constexpr int kFrameLimit = 60000;

float Wrap180(float a) {
  while (a > 180) a -= 360;
  while (a <= -180) a += 360;
  return a;
}

// Keys held by the pilot, applied from the next frame on.
class Pilot {
 public:
  void Hold(int vk, bool down) {
    bool& held = vk == KeyLeft ? left_ : vk == KeyRight ? right_ : thrust_;
    if (held == down) return;
    held = down;
    if (down) {
      ScriptKeyDown(FrameCounter(), vk);
    } else {
      ScriptKeyUp(FrameCounter(), vk);
    }
  }
  void Release() {
    Hold(KeyLeft, false);
    Hold(KeyRight, false);
    Hold(KeyThrust, false);
  }
  void Fire() {
    if (FrameCounter() >= nextFire_) {
      ScriptKeyPress(FrameCounter(), KeyFire);
      nextFire_ = FrameCounter() + 2;
    }
  }
  // Turns towards `target` (compass degrees), gently when close.
  void TurnTowards(float target) {
    const float error = Wrap180(target - Heading);
    Hold(KeyLeft, error < -4);
    Hold(KeyRight, error > 4);
  }

  // In play: stay put, turn to the nearest enemy and fire when it is ahead.
  void Fight() {
    Hold(KeyThrust, false);
    float best = 1e9f, bx = 0, by = 0;
    auto consider = [&](float x, float y) {
      const float d = std::hypot(x - PlayerX, y - PlayerY);
      if (d < best) {
        best = d;
        bx = x;
        by = y;
      }
    };
    for (bigenemies* s : BigEnemyList) consider(s->x, s->y);
    for (smallenemies* p : SmallEnemyList)
      if (p->ActiveDelay <= 0) consider(p->x, p->y);
    for (EnemyBullets* b : EnemyBulletList) consider(b->x, b->y);
    if (best > 1e8f) {
      Release();
      return;
    }
    const float target =
        static_cast<float>(Atan2Degrees(by - PlayerY, bx - PlayerX) + 90.0);
    TurnTowards(target);
    if (std::fabs(Wrap180(target - Heading)) < 12) Fire();
  }

  // On the docking screen: let the turn die away, point straight up, push gently and coast
  // into the top dock.
  void Dock(int frameOfScreen) {
    Hold(KeyThrust, false);
    if (frameOfScreen < 12) {
      Release();
      return;
    }
    const float error = Wrap180(0 - Heading);
    if (std::fabs(error) > 1.5f && PlayerY > 380) {
      // One short tap turns the ship by 3 degrees once the turn rate has died away.
      Hold(KeyLeft, false);
      Hold(KeyRight, false);
      if (TurnRate == 0 && FrameCounter() >= nextTap_) {
        ScriptKeyPress(FrameCounter(), error > 0 ? KeyRight : KeyLeft);
        nextTap_ = FrameCounter() + 6;
      }
      return;
    }
    Hold(KeyThrust, PlayerY > 300 && PlayerYs > -2.0f);
  }

 private:
  bool left_ = false, right_ = false, thrust_ = false;
  int64_t nextFire_ = 0, nextTap_ = 0;
};

struct Snapshot {
  int frame, score, lives, wave, stage;
};

class WholeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ResetGameState();
    SoundResetForTests(nullptr);
    FillTrigTables();
    SeedRandomGenerator(kSeed);
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    ResetGameState();
  }
};

TEST_F(WholeGameTest, AGameFromTheFirstRoundToGameOver) {
  TextRecorder text;
  Pilot pilot;

  enum Screen { None, WellDoneScreen, DockingScreen };
  Screen screen = None;
  int frame = 0, dockingFrame = 0;
  int screenScore = 0, screenBonus = 0, screenWave = 0;
  bool docked = false, fighting = true, gameOverSeen = false, zeroLivesShown = false;
  int wellDones = 0, dockings = 0, livesLost = 0, livesLostInPlay = 0, wavesSeen = 1;
  int lastScore = 0, lastLives = 4, lastWave = 1;
  std::vector<Snapshot> log;
  std::vector<std::string> faults;
  auto fault = [&](const std::string& what) {
    if (faults.size() < 20) faults.push_back("frame " + IntAsText(frame) + ": " + what);
  };

  SetPresentHook([&](int64_t f) {
    ++frame;
    const bool wellDoneText = text.Shows(TextRecorder::Yellow, "well done player...", 9, 7);
    const bool dockingText = text.Shows(TextRecorder::Yellow, "Docking procedure", 9, 2);
    if (text.Shows(TextRecorder::Yellow, "game over player", 10, 5)) {
      gameOverSeen = true;
      zeroLivesShown = text.Shows(TextRecorder::Yellow, "00", 4, 1);
    }
    text.Clear();

    if (screen == None && wellDoneText) {
      screen = WellDoneScreen;
      ++wellDones;
      screenScore = Score;
      screenBonus = ShownBonus;  // nothing is paid in the first frame
      screenWave = Wave;
    }
    if (screen == None && dockingText) {
      screen = DockingScreen;
      ++dockings;
      dockingFrame = 0;
      screenScore = Score;
      screenBonus = Bonus / 100 * 100;
      screenWave = Wave;
    }

    // The round is over once the wave has moved on.
    if (Wave != lastWave) {
      ++wavesSeen;
      if (Wave != lastWave + 1) fault("wave " + IntAsText(lastWave) + " -> " + IntAsText(Wave));
      if (screen == WellDoneScreen && Score != screenScore + screenBonus)
        fault("well done paid " + IntAsText(Score - screenScore));
      if (screen == DockingScreen) {
        docked = ShipType > 0;
        const int paid = docked ? screenBonus : 0;
        if (Score != screenScore + paid) fault("docking paid " + IntAsText(Score - screenScore));
        if (docked && MaxBullets != 9) fault("no bigger volley after docking");
        fighting = false;  // from here on the enemies have their way
      }
      if (screen == None) fault("a round ended without its screen");
      if (Bonus != 5100) fault("bonus not reset for the new round");
      screen = None;
      log.push_back({frame, Score, Lives, Wave, Stage});
    }
    if (Score < lastScore) fault("the score fell");
    if (Lives != lastLives) {
      if (Lives == lastLives - 1) {
        ++livesLost;
        if (fighting) ++livesLostInPlay;
        log.push_back({frame, Score, Lives, Wave, Stage});
      } else if (!(Lives == lastLives + 1 && Score > 50000)) {
        fault("lives " + IntAsText(lastLives) + " -> " + IntAsText(Lives));
      }
    }
    lastScore = Score;
    lastLives = Lives;
    lastWave = Wave;

    if (screen == DockingScreen) {
      pilot.Dock(++dockingFrame);
    } else if (fighting) {
      pilot.Fight();
    } else {
      pilot.Release();
    }
    if (frame >= kFrameLimit) throw StopRun{f};
  });

  // The new game, as the title screen sets it up.
  SetNewGameValues();
  bool returned = false;
  try {
    GetReady();
    GhostIndex = 0;
    Sound::Play("musicgame");
    Sound::ChannelVolume("musicgame", 0.1f);
    CutScene(1, 1);
    FlushKeyboard();
    ClearAllLists();
    // The play itself starts from a known seed, whatever the screens before it drew.
    SeedRandomGenerator(kSeed);
    PlayGame();
    returned = true;
  } catch (const StopRun&) {
  }
  SetPresentHook(nullptr);

  for (const std::string& f : faults) ADD_FAILURE() << f;

  ASSERT_TRUE(returned) << "the game did not end within " << kFrameLimit << " frames";
  EXPECT_GE(wellDones, 2);
  EXPECT_EQ(dockings, 1);
  EXPECT_TRUE(docked);
  EXPECT_EQ(Stage, 0);
  EXPECT_EQ(Wave, 4);
  EXPECT_EQ(wavesSeen, 4);
  EXPECT_EQ(livesLost, 5);  // 4, 3, 2, 1, 0 and the last ship
  EXPECT_GE(livesLostInPlay, 1);  // a ship lost in a round that then went on to its end
  EXPECT_EQ(Lives, -1);
  EXPECT_EQ(QuitGame, 1);
  EXPECT_TRUE(gameOverSeen);
  EXPECT_TRUE(zeroLivesShown);
  EXPECT_GT(Score, 0);
  EXPECT_TRUE(SmallEnemyList.IsEmpty() && BigEnemyList.IsEmpty() && EnemyBulletList.IsEmpty());

  if (HasFailure()) {
    for (const Snapshot& s : log)
      std::printf("frame %6d  score %6d  lives %2d  stage %d wave %d\n", s.frame, s.score,
                  s.lives, s.stage, s.wave);
  }
}

}  // namespace
