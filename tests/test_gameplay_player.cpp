// The player ship: turn rate, thrust, speed cap and friction, heading and wrap.
#include <cmath>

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

}  // namespace
