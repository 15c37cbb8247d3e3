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

void LoadGameImages() {
  RegisterBuiltInMedia();
  ASSERT_EQ(OpenGraphics(1024, 768, 0, 60), 1);
  const int flags = kImageMasked | kImageFiltered;
  EnemyImage = LoadImageStrip("res\\g_fjender1.png", 145, 145, 0, 80, flags);
  EnemyFragsImage = LoadImageStrip("res\\g_EnemyFrags1.png", 145, 145, 0, 80, flags);
  PlayerImage = LoadImageStrip("res\\g_player.png", 200, 200, 0, 10, flags);
  GlowDotImage = LoadImageFile("res\\g_glowing_dot.png", flags);
  FireballImage = LoadImageFile("res\\g_enemybullet.png", flags);
  FontYellow = LoadImageStrip("res\\g_font.png", 75, 75, 0, 50, flags);
  FontRed = LoadImageStrip("res\\g_font2.png", 75, 75, 0, 50, flags);
  FontBlue = LoadImageStrip("res\\g_font2blue.png", 75, 75, 0, 50, flags);
  FontCyan = LoadImageStrip("res\\g_font2cyan.png", 75, 75, 0, 50, flags);
  FontGreen = LoadImageStrip("res\\g_font2green.png", 75, 75, 0, 50, flags);
  PlayerFragsImage = LoadImageStrip("res\\g_playerfrags.png", 100, 100, 0, 25, flags);
  BulletFragsImage = LoadImageStrip("res\\g_BulletFrags.png", 64, 64, 0, 5, flags);
  for (TImage* image : {PlayerImage, GlowDotImage, EnemyImage, FireballImage, PlayerFragsImage,
                        BulletFragsImage, EnemyFragsImage}) {
    ASSERT_NE(image, nullptr);
    CenterImageHandle(image);
  }
  SetDrawingBlend(kBlendLight);
}

class GameplayScenario : public GameplayTest {
 protected:
  void SetUp() override {
    GameplayTest::SetUp();
    LoadGameImages();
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

  bool fired = false, partShot = false, joined = false, otherScore = false;
  for (size_t i = 1; i < log.size(); ++i) {
    const FrameLog& a = log[i - 1];
    const FrameLog& b = log[i];
    fired |= b.bullets > a.bullets;
    // A group part shot in stage 0, wave 1 pays 10 x 1 + 5 x 0.
    if (b.score - a.score == 10 && b.parts == a.parts - 1) partShot = true;
    else if (b.score != a.score) otherScore = true;
    // A whole group joins: four parts go, one ship comes.
    if (b.ships == a.ships + 1 && b.parts == a.parts - 4) joined = true;
  }
  EXPECT_TRUE(fired);
  EXPECT_TRUE(partShot);
  EXPECT_TRUE(joined);
  (void)otherScore;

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
