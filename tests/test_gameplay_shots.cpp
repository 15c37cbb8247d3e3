// The player's shots: volleys, cooldown, flight, wrap, life and the cap.
#include <cmath>

#include "test_gameplay_fixture.h"

namespace {

// Checks firing through PlayerShoot, which adds bullets to BulletList and starts ShotCooldown, and
// flight through UpdateBullets, which moves, wraps, ages and removes them. The ship stands at
// (512, 386) facing up, so expected positions are plain offsets from that point. Tests of life,
// wrap and cap put bullets into the list by hand, which lets them start from exact values without
// a volley.
class PlayerShots : public GameplayTest {
 protected:
  void SetUp() override {
    // The base set-up resets the game state, so it has to run before the values of this fixture
    // are set.
    GameplayTest::SetUp();
    PlayerX = 512;
    PlayerY = 386;
    Heading = 0;
    MaxBullets = 9;
  }
};

struct Shot {
  float x, y, xs, ys, angle;
};

// Every volley at heading 0 from (512, 386): start points, velocities, angles, list order.
TEST_F(PlayerShots, VolleysAtHeadingZero) {
  struct Case {
    int shipType;
    std::vector<Shot> shots;
  };
  // The middle shot starts 1 pixel ahead of the ship, the side shots of type 4 start 48 pixels
  // out. The rear shots of type 6 fly down with ys 20 yet keep angle 0, so the angle does not tell
  // the direction of flight.
  const Case cases[] = {
      {0, {{512, 385, 0, -20, 0}}},
      {2, {{512, 385, 0, -20, 0}, {543, 366, 0, -20, 0}, {481, 366, 0, -20, 0}}},
      {4, {{512, 385, 0, -20, 0}, {464, 386, -20, 0, -90}, {560, 386, 20, 0, 90}}},
      {6, {{512, 385, 0, -20, 0}, {543, 406, 0, 20, 0}, {481, 406, 0, 20, 0}}},
      {8, {{568, 366, 0, -20, 0}, {456, 366, 0, -20, 0}}},
      {3, {}},  // no volley for an unknown type
  };
  for (const Case& c : cases) {
    ClearAllLists();
    ShipType = c.shipType;
    // The previous case left the cooldown at 4, which would block this volley.
    ShotCooldown = 0;
    PlayerShoot();
    // Holds for type 3 as well: the cooldown starts even when no bullet is made.
    EXPECT_EQ(ShotCooldown, 4) << "type " << c.shipType;
    auto got = Items(BulletList);
    ASSERT_EQ(got.size(), c.shots.size()) << "type " << c.shipType;
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE("type " + std::to_string(c.shipType) + " bullet " + std::to_string(i));
      EXPECT_NEAR(got[i]->x, c.shots[i].x, 1e-3);
      EXPECT_NEAR(got[i]->y, c.shots[i].y, 1e-3);
      EXPECT_NEAR(got[i]->xspeed, c.shots[i].xs, 1e-4);
      EXPECT_NEAR(got[i]->yspeed, c.shots[i].ys, 1e-4);
      EXPECT_FLOAT_EQ(got[i]->angle, c.shots[i].angle);
      EXPECT_EQ(got[i]->screenlife, 0);
    }
  }
}

TEST_F(PlayerShots, SideDirectionsAreTruncatedTowardZero) {
  Heading = 45.7f;
  ShipType = 4;
  PlayerShoot();
  auto got = Items(BulletList);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_FLOAT_EQ(got[0]->angle, 45.7f);
  // 45.7 - 90 = -44.3 becomes -44, where rounding down would give -45; on the other side 135.7
  // becomes 135.
  EXPECT_FLOAT_EQ(got[1]->angle, -44);
  EXPECT_FLOAT_EQ(got[2]->angle, 135);
  // Start point and velocity are expected from the truncated angle, not from -44.3.
  EXPECT_NEAR(got[1]->x, 512 + 48 * std::sin(-44 * M_PI / 180), 1e-3);
  EXPECT_NEAR(got[1]->y, 386 - 48 * std::cos(-44 * M_PI / 180), 1e-3);
  EXPECT_NEAR(got[1]->xspeed, 20 * std::sin(-44 * M_PI / 180), 1e-4);
  EXPECT_NEAR(got[2]->yspeed, -20 * std::cos(135 * M_PI / 180), 1e-4);
}

TEST_F(PlayerShots, CooldownBlocksAndDemoFiresToo) {
  ShotCooldown = 3;
  PlayerShoot();
  EXPECT_TRUE(BulletList.IsEmpty());
  EXPECT_EQ(ShotCooldown, 3);

  DemoMode = 1;  // silent, but fired all the same
  ShotCooldown = 0;
  PlayerShoot();
  EXPECT_EQ(BulletList.Count(), 1u);
  EXPECT_EQ(ShotCooldown, 4);
}

TEST_F(PlayerShots, ABulletIsDrawnTwentyNineTimes) {
  PlayerShoot();
  bullets* b = BulletList.First();
  UpdateBullets();
  EXPECT_FLOAT_EQ(b->x, 512);
  EXPECT_FLOAT_EQ(b->y, 365);  // first seen 20 pixels beyond its start
  int updates = 1;
  while (!BulletList.IsEmpty()) {
    UpdateBullets();
    ++updates;
    ASSERT_LE(updates, 100);
  }
  // Screenlife reaches 28 after 28 updates, and the next one removes the bullet.
  EXPECT_EQ(updates, 29);
  EXPECT_FLOAT_EQ(GetDrawingRotation(), 0);
}

TEST_F(PlayerShots, LifeEndsInTheUpdateAfter28) {
  bullets* b = BulletList.AddLast();
  b->x = 100;
  b->y = 100;
  // One short of the limit: the first update brings it to 28 and keeps the bullet, the second
  // removes it.
  b->screenlife = 27;
  UpdateBullets();
  EXPECT_EQ(BulletList.Count(), 1u);
  EXPECT_FLOAT_EQ(b->screenlife, 28);
  UpdateBullets();
  EXPECT_TRUE(BulletList.IsEmpty());
}

TEST_F(PlayerShots, BulletsWrapAfterTheirMove) {
  struct Case {
    float x, y, xs, ys, wantX, wantY;
  };
  // A wrap shifts by the full screen, 1024 across or 768 down: 1010 + 20 = 1030 becomes 6, and 5 -
  // 20 = -15 becomes 1009 across or 753 down.
  const Case cases[] = {
      {1010, 100, 20, 0, 6, 100},
      {5, 100, -20, 0, 1009, 100},
      {1003, 100, 20, 0, 1023, 100},    // exactly 1023: stays
      {1003.5f, 100, 20, 0, -0.5f, 100},  // past 1023, and not brought back
      {100, 760, 0, 7.2f, 100, -0.8f},
      {100, 5, 0, -20, 100, 753},
  };
  for (const Case& c : cases) {
    ClearAllLists();
    bullets* b = BulletList.AddLast();
    b->x = c.x;
    b->y = c.y;
    b->xspeed = c.xs;
    b->yspeed = c.ys;
    UpdateBullets();
    EXPECT_NEAR(b->x, c.wantX, 1e-3) << c.x;
    EXPECT_NEAR(b->y, c.wantY, 1e-3) << c.y;
  }
}

TEST_F(PlayerShots, TheCapDropsTheOldest) {
  struct Case {
    int alive, cap, expiring, wantLeft;
  };
  // In the third case 6 - 2 expired = 4 fits the cap of 4, so no further bullet is dropped. The
  // last case stays below its cap and loses only the expired one.
  const Case cases[] = {
      {6, 4, 0, 4},
      {4, 4, 0, 4},
      {6, 4, 2, 4},   // the two that expire are not counted against the cap
      {10, 9, 0, 9},
      {3, 4, 1, 2},
  };
  for (const Case& c : cases) {
    ClearAllLists();
    MaxBullets = c.cap;
    for (int i = 0; i < c.alive; ++i) {
      bullets* b = BulletList.AddLast();
      b->x = 100;
      b->y = static_cast<float>(100 + i);  // tells the bullets apart
      // At 28 the life is used up, so the coming update removes these; they are also the oldest,
      // which keeps the survivors at the end of the list.
      b->screenlife = i < c.expiring ? 28.0f : 0.0f;
    }
    UpdateBullets();
    auto left = Items(BulletList);
    ASSERT_EQ(static_cast<int>(left.size()), c.wantLeft) << c.alive << "/" << c.cap;
    // The survivors are the newest, in their order.
    for (int i = 0; i < c.wantLeft; ++i) {
      // With 6 alive and 4 left the first survivor is bullet 2, at y 102.
      EXPECT_FLOAT_EQ(left[i]->y, 100.0f + (c.alive - c.wantLeft + i));
    }
  }
}

}  // namespace
