// The first seconds of a game, played headless with a fixed seed and scripted keys: the ship
// turns, thrusts and fires, group parts are shot, a group joins into a ship, and the ship is
// finally hit. Frames of the busy moments are saved for a look.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

#include "recorders.h"
#include "test_gameplay_fixture.h"

namespace {

void LoadMediaAndOpenDisplay() {
  RegisterBuiltInMedia();
  ASSERT_EQ(OpenGraphics(1024, 768, 0, 60), 1);
  LoadGameImages();
  for (TImage* image : {EnemyImage, EnemyFragsImage, PlayerImage, GlowDotImage, FireballImage,
                        FontYellow, PlayerFragsImage, BulletFragsImage}) {
    ASSERT_NE(image, nullptr);
  }
  CenterGameImageHandles();
  SetDrawingBlend(kBlendLight);
}

class GameplayScenario : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    LoadMediaAndOpenDisplay();
    CreateStars();
    // A new game, as the title screen sets it up.
    SeedRandomGenerator(2024);
    Score = 0;
    Stage = 0;
    Wave = 1;
    Lives = 4;
    DemoMode = 0;
    NextLifeScore = 50000;
    ClearAllLists();
    ResetPlayer();
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    GameplayTest::TearDown();
  }
};

struct FrameLog {
  int frame;
  float heading, x, y;
  int thrusting, bullets, parts, ships, fireballs, score, dead;
};

int ActiveParts() {
  int n = 0;
  for (smallenemies* s : SmallEnemyList) n += s->ActiveDelay <= 0 ? 1 : 0;
  return n;
}

TEST_F(GameplayScenario, FirstSecondsOfAGame) {
  // The script: a turn to the right while thrusting, then steady fire while the ship sweeps
  // round, with short turns between the volleys.
  ScriptKeyDown(0, KeyRight);
  ScriptKeyUp(12, KeyRight);
  ScriptKeyDown(5, KeyThrust);
  ScriptKeyUp(25, KeyThrust);
  for (int f = 30; f < 1800; f += 6) ScriptKeyPress(f, KeyFire);
  for (int f = 40; f < 1800; f += 30) {
    ScriptKeyDown(f, KeyRight);
    ScriptKeyUp(f + 4, KeyRight);
  }

  // Frames are saved only when a folder is given (ZORVATH_CAPTURE_DIR).
  const char* dir = std::getenv("ZORVATH_CAPTURE_DIR");
  std::map<std::string, int> captured;
  auto capture = [&](const std::string& what, int frame) {
    if (!dir || captured.count(what)) return;
    captured[what] = frame;
    EXPECT_TRUE(CaptureBackBuffer(std::string(dir) + "/gameplay_" + what + ".png"));
  };

  std::vector<FrameLog> log;
  SetPresentHook([&](int64_t f) {
    log.push_back({static_cast<int>(f), Heading, PlayerX, PlayerY, Thrusting,
                   static_cast<int>(BulletList.Count()), static_cast<int>(SmallEnemyList.Count()),
                   static_cast<int>(BigEnemyList.Count()),
                   static_cast<int>(EnemyBulletList.Count()), Score, PlayerDead});
    const FrameLog& now = log.back();
    if (log.size() > 1) {
      const FrameLog& before = log[log.size() - 2];
      if (now.score > before.score) capture("hit", now.frame);
      if (now.ships > before.ships) capture("join", now.frame);
    }
    if (now.bullets >= 2 && ActiveParts() >= 6 && !EnemyFragList.IsEmpty()) {
      capture("busy", now.frame);
    }
    if (PlayerDead == 1) {
      capture("dead", now.frame);
      throw StopRun{f};
    }
    if (f >= 3000) throw StopRun{f};
  });
  EXPECT_THROW(PlayGame(), StopRun);
  ASSERT_GT(log.size(), 30u);

  // The ship turned and thrust in the first frames, and drifted away from the centre.
  EXPECT_NEAR(log[11].heading, 1.5f + 2.5f + 3.5f + 4.5f + 5 * 8, 1e-3);
  EXPECT_EQ(log[4].thrusting, 0);
  EXPECT_EQ(log[5].thrusting, 1);
  EXPECT_EQ(log[25].thrusting, 0);
  EXPECT_GT(std::hypot(log[30].x - 512, log[30].y - 386), 50);

  // Every point scored is accounted for: in stage 0, wave 1 a group part pays 10 x 1 + 5 x 0
  // and a complete ship 20.
  bool fired = false, partShot = false, shipShot = false, joined = false;
  std::vector<int> unexplained;
  for (size_t i = 1; i < log.size(); ++i) {
    const FrameLog& a = log[i - 1];
    const FrameLog& b = log[i];
    fired |= b.bullets > a.bullets;
    if (b.score - a.score == 10 && b.parts == a.parts - 1) {
      partShot = true;
    } else if (b.score - a.score == 20 && b.ships == a.ships - 1) {
      shipShot = true;
    } else if (b.score != a.score) {
      unexplained.push_back(b.frame);
    }
    // A whole group joins: four parts go, one ship comes.
    if (b.ships == a.ships + 1 && b.parts == a.parts - 4) joined = true;
  }
  EXPECT_TRUE(fired);
  EXPECT_TRUE(partShot);
  EXPECT_TRUE(shipShot);
  EXPECT_TRUE(joined);
  EXPECT_TRUE(unexplained.empty()) << "a score change in frame " << unexplained.front();

  // The run ended with the ship hit by a fireball or rammed by a ship.
  const FrameLog& last = log.back();
  const FrameLog& before = log[log.size() - 2];
  EXPECT_EQ(last.dead, 1);
  EXPECT_EQ(before.dead, 0);
  EXPECT_FALSE(FragList.IsEmpty());  // the ship's fragments fly
  EXPECT_TRUE(last.fireballs < before.fireballs || last.ships < before.ships ||
              last.fireballs == 0 || last.ships == 0);

  for (const auto& [what, frame] : captured) std::printf("captured %s at frame %d\n", what.c_str(), frame);
}

}  // namespace
