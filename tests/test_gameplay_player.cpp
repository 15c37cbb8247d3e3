// The player ship: turn rate, thrust, speed cap and friction, heading and wrap.
#include <cmath>

#include "headless.h"
#include "recorders.h"
#include "test_gameplay_fixture.h"

namespace {

class PlayerShip : public GameplayTest {};

// Turn-rate decay and heading step of one physics step, without controls.
TEST_F(PlayerShip, PhysicsTurnsThenDecaysTheRate) {
  struct Case {
    float heading, rate, wantHeading, wantRate;
  };
  const Case cases[] = {
      {0, 4.5f, 4.5f, 4.0f},
      {10, 0.3f, 10.3f, 0.0f},   // not -0.2
      {10, -0.3f, 9.7f, 0.0f},   // not +0.2
      {0, -5, 355, -4.5f},       // a left turn through 0 lands in [0, 360)
      {358, 5, 3, 4.5f},         // a right turn through 360
      {100, 0, 100, 0},          // a rate of 0 stays 0
  };
  for (const Case& c : cases) {
    Heading = c.heading;
    TurnRate = c.rate;
    PlayerPhysics();
    EXPECT_NEAR(Heading, c.wantHeading, 1e-4) << c.heading << " " << c.rate;
    EXPECT_FLOAT_EQ(TurnRate, c.wantRate) << c.heading << " " << c.rate;
  }
}

TEST_F(PlayerShip, ThrustIndexFollowsTheNewHeading) {
  struct Case {
    float heading, rate;
    int want;
  };
  const Case cases[] = {{0, 0, 270}, {90, 0, 0}, {180, 0, 90}, {45.7f, 0, 315}, {89, 1.5f, 0},
                        {359.5f, 0, 269}};
  for (const Case& c : cases) {
    Heading = c.heading;
    TurnRate = c.rate;
    PlayerPhysics();
    EXPECT_EQ(ThrustIndex, c.want) << c.heading;
  }
}

TEST_F(PlayerShip, SpeedIsCappedThenSlowedKeepingTheDirection) {
  struct Case {
    float xs, ys, wantSpeed;
  };
  const Case cases[] = {
      {12.3f, 0, 11.96f},     // capped to 12, then friction
      {0, -12.3f, 11.96f},
      {3, -4, 4.96f},          // below the cap: friction only
      {0.03f, 0, 0},           // friction eats it all
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    PlayerXs = c.xs;
    PlayerYs = c.ys;
    PlayerPhysics();
    const float speed = std::sqrt(PlayerXs * PlayerXs + PlayerYs * PlayerYs);
    EXPECT_NEAR(speed, c.wantSpeed, 1e-4) << c.xs << "," << c.ys;
    if (c.wantSpeed > 0) {
      const float len = std::sqrt(c.xs * c.xs + c.ys * c.ys);
      EXPECT_NEAR(PlayerXs, c.xs / len * c.wantSpeed, 1e-4);
      EXPECT_NEAR(PlayerYs, c.ys / len * c.wantSpeed, 1e-4);
    } else {
      EXPECT_NEAR(PlayerXs, 0, 1e-6);
      EXPECT_NEAR(PlayerYs, 0, 1e-6);
    }
  }
}

TEST_F(PlayerShip, MoveAddsTheVelocity) {
  PlayerX = 100;
  PlayerY = 200;
  PlayerXs = 1.5f;
  PlayerYs = -2.25f;
  MovePlayer();
  EXPECT_FLOAT_EQ(PlayerX, 101.5f);
  EXPECT_FLOAT_EQ(PlayerY, 197.75f);
}

// The wrap runs at the end of the input step, the four tests in their order.
TEST_F(PlayerShip, InputWrapsThePosition) {
  struct Case {
    float x, y, wantX, wantY;
  };
  const Case cases[] = {
      {1023, 767, 1023, 767},     // on the last pixel: stays
      {1023.5f, 10, -0.5f, 10},   // past the right edge
      {-3, 10, 1021, 10},         // past the left edge
      {-0.5f, 10, -0.5f, 10},     // 1023.5 first, then straight back to -0.5
      {10, 767.2f, 10, -0.8f},    // past the bottom
      {10, -5, 10, 763},          // past the top
      {10, -0.5f, 10, -0.5f},     // 767.5, then back
  };
  for (const Case& c : cases) {
    PlayerX = c.x;
    PlayerY = c.y;
    PlayerInput();
    EXPECT_NEAR(PlayerX, c.wantX, 1e-3) << c.x << "," << c.y;
    EXPECT_NEAR(PlayerY, c.wantY, 1e-3) << c.x << "," << c.y;
  }
}

TEST_F(PlayerShip, NoControlsNoThrust) {
  Thrusting = 1;
  PlayerXs = 1;
  PlayerYs = 2;
  TurnRate = 3;
  PlayerInput();
  EXPECT_EQ(Thrusting, 0);
  EXPECT_FLOAT_EQ(PlayerXs, 1);
  EXPECT_FLOAT_EQ(PlayerYs, 2);
  EXPECT_FLOAT_EQ(TurnRate, 3);
  EXPECT_TRUE(BulletList.IsEmpty());
}

// ---- Controls (scripted keys and joystick) ----

// One frame of the ship as the game loop runs it.
void ShipFrame() {
  PlayerInput();
  MovePlayer();
  PlayerPhysics();
  PresentFrame(-1);
}

TEST_F(PlayerShip, TurnRateRisesToTheLimitAndDecaysToZero) {
  ScriptKeyDown(0, KeyRight);
  ScriptKeyUp(6, KeyRight);
  std::vector<float> steps;
  for (int i = 0; i < 17; ++i) {
    const float before = Heading;
    ShipFrame();
    steps.push_back(Heading - before);
  }
  const std::vector<float> want = {1.5f, 2.5f, 3.5f, 4.5f, 5, 5, 4.5f, 4, 3.5f,
                                   3,    2.5f, 2,    1.5f, 1, 0.5f, 0, 0};
  ASSERT_EQ(steps.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(steps[i], want[i], 1e-4) << i;
  EXPECT_EQ(TurnRate, 0.0f);

  // Left: the same the other way, through 0 into [0, 360).
  ScriptKeyDown(FrameCounter(), KeyLeft);
  const float start = Heading;
  ShipFrame();
  EXPECT_NEAR(FloatModulo(start - Heading + 360, 360), 1.5f, 1e-4);
}

TEST_F(PlayerShip, BothTurnKeysApplyLeftThenRight) {
  TurnRate = -5;
  ScriptKeyDown(0, KeyLeft);
  ScriptKeyDown(0, KeyRight);
  PlayerInput();
  EXPECT_FLOAT_EQ(TurnRate, -3.5f);  // -6.5, clamped to -5, then +1.5
}

TEST_F(PlayerShip, JoystickTurnsOnlyBeyondTheThreshold) {
  struct Case {
    int padEnabled;
    float axis, wantRate;
  };
  const Case cases[] = {
      {1, -0.9f, 0}, {1, 0.9f, 0}, {1, -0.95f, -1.5f}, {1, 0.95f, 1.5f}, {1, -1, -1.5f},
      {0, -1, 0},  // joystick switched off in the options
  };
  for (const Case& c : cases) {
    PlatformReset();
    PadEnabled = c.padEnabled;
    TurnRate = 0;
    ScriptJoystick(0, 1);
    ScriptJoyAxis(0, 0, c.axis);
    PlayerInput();
    EXPECT_FLOAT_EQ(TurnRate, c.wantRate) << c.padEnabled << " " << c.axis;
  }
}

TEST_F(PlayerShip, ThrustFactorsByHeading) {
  struct Case {
    float heading, dxs, dys;
  };
  const float s45 = static_cast<float>(std::sqrt(0.5));
  const Case cases[] = {
      {0, 0, -0.4f},               // up: full push
      {180, 0, 0.2f},              // down: half push
      {90, 0.4f, 0},               // right: sideways only
      {270, -0.4f, 0},
      {45, 0.4f * s45, -0.4f * s45},
      {135, 0.4f * s45, 0.2f * s45},
      {225, -0.4f * s45, 0.2f * s45},
  };
  for (const Case& c : cases) {
    PlatformReset();
    PlayerXs = 0;
    PlayerYs = 0;
    Heading = c.heading;
    ThrustIndex = TruncateToInt(FloatModulo(270 + c.heading, 360));
    ScriptKeyDown(0, KeyThrust);
    PlayerInput();
    EXPECT_EQ(Thrusting, 1);
    EXPECT_NEAR(PlayerXs, c.dxs, 1e-6) << c.heading;
    EXPECT_NEAR(PlayerYs, c.dys, 1e-6) << c.heading;
  }
}

TEST_F(PlayerShip, FirstThrustAfterAResetPushesRight) {
  ResetPlayer();
  ScriptKeyDown(0, KeyThrust);
  PlayerInput();
  EXPECT_NEAR(PlayerXs, 0.4f, 1e-6);
  EXPECT_EQ(PlayerYs, 0.0f);
}

TEST_F(PlayerShip, JoystickThrustAndFire) {
  PadEnabled = 1;
  ScriptJoystick(0, 1);
  ScriptJoyButtonDown(0, 0, PadThrustButton);
  ScriptJoyButtonDown(0, 0, PadFireButton);
  ThrustIndex = 270;
  PlayerInput();
  EXPECT_EQ(Thrusting, 1);
  EXPECT_NEAR(PlayerYs, -0.4f, 1e-6);
  EXPECT_EQ(BulletList.Count(), 1u);
}

TEST_F(PlayerShip, ThreePressesInOneFrameFireOnce) {
  MaxBullets = 9;
  for (int i = 0; i < 3; ++i) {
    ScriptKeyDown(0, KeyFire);
    ScriptKeyUp(0, KeyFire);
  }
  PlayerInput();
  EXPECT_EQ(BulletList.Count(), 1u);
  EXPECT_EQ(ShotCooldown, 4);
  ShotCooldown = 0;
  PlayerInput();  // the presses were all taken
  EXPECT_EQ(BulletList.Count(), 1u);
}

float ThrustVolume() {
  for (Sound* s : Sound::SoundList) {
    if (s->FX == "thrustsnd") return s->cvolume;
  }
  return -1;
}

TEST_F(PlayerShip, EngineVolumeFollowsTheThrustKey) {
  SoundRecorder rec({"ThrustSnd", "PauseSnd"});
  ScriptKeyDown(0, KeyThrust);
  ScriptKeyUp(2, KeyThrust);
  std::vector<float> volumes;
  for (int i = 0; i < 4; ++i) {
    ShipFrame();
    volumes.push_back(ThrustVolume());
  }
  EXPECT_EQ(volumes, (std::vector<float>{0.32f, 0.32f, 0, 0}));
}

// The hold key pauses inside the input step until another key is pressed; the engine keeps its
// volume, and the press that ends the pause is dropped: fire pressed to resume fires nothing
// (fire on a letter here, which ends the hold at its press).
TEST_F(PlayerShip, HoldPausesUntilAKeyIsPressedAndDropsThatPress) {
  SoundRecorder rec({"ThrustSnd", "PauseSnd"});
  KeyFire = 'F';
  ScriptKeyDown(0, KeyThrust);
  ScriptKeyPress(0, KeyHold);
  ScriptKeyPress(20, KeyFire);
  PlayerInput();
  EXPECT_EQ(FrameCounter(), 20);
  EXPECT_EQ(rec.Count("PauseSnd"), 2);
  EXPECT_FLOAT_EQ(ThrustVolume(), 0.32f);
  EXPECT_TRUE(BulletList.IsEmpty());
  EXPECT_EQ(ShotCooldown, 0);
}

// In the hold the keyboard is the desktop's. Shift, Ctrl or Alt tapped alone ends the hold as
// any key does, on its release (the default fire and thrust keys among them; the press is dropped
// like any other, so fire fires nothing). The modifiers of a chord (Ctrl+Alt+Right or Alt+Tab,
// whose last key the desktop takes) and the logo keys leave the game held; the first other key,
// with or without a modifier down, ends the hold.
TEST_F(PlayerShip, HoldEndsOnAModifierTappedAloneButNotOnAChord) {
  struct Case {
    const char* name;
    std::vector<ScriptedKey> keys;  // after the hold key at frame 0
    int64_t endFrame;
  };
  const Case cases[] = {
      {"fire (left Ctrl) tapped", {{5, 162, true}, {8, 162, false}}, 8},
      {"thrust (left Alt) tapped", {{5, 164, true}, {8, 164, false}}, 8},
      {"right Shift tapped", {{5, 161, true}, {8, 161, false}}, 8},
      {"AltGr tapped", {{5, 165, true}, {8, 165, false}}, 8},
      {"Ctrl, then Alt (desktop switch), then a letter with Ctrl down",
       {{5, 162, true}, {8, 164, true}, {11, 164, false}, {14, 162, false}, {35, 162, true}, {40, 'A', true}},
       40},
      {"both shifts, then Space", {{5, 160, true}, {8, 161, true}, {11, 160, false}, {14, 161, false}, {40, 32, true}},
       40},
      {"the logo keys, then ESC", {{5, 91, true}, {8, 91, false}, {11, 92, true}, {14, 92, false}, {40, 27, true}}, 40},
      {"Super with Ctrl, then cursor right",
       {{5, 91, true}, {8, 162, true}, {11, 162, false}, {14, 91, false}, {40, 39, true}},
       40},
  };
  ASSERT_EQ(KeyFire, 162);
  ASSERT_EQ(KeyThrust, 164);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformReset();
    SoundRecorder rec({"PauseSnd"});
    ScriptKeyPress(0, KeyHold);
    ScriptKeys(c.keys);
    PlayerInput();
    EXPECT_EQ(FrameCounter(), c.endFrame);
    EXPECT_EQ(rec.Count("PauseSnd"), 2);
    EXPECT_TRUE(BulletList.IsEmpty());
  }
}

}  // namespace
