// The docking screen (entry windows, headings, doors, timer, pay-out, end rules) and the wing
// hits of an upgraded ship.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game.h"
#include "headless.h"
#include "recorders.h"

namespace {

// The announcement screen before the docking screen.
constexpr int kAnnounce = 120;

class DockingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessGame(99);
    Wave = 3;
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    ResetGameState();
  }

  // Runs the docking screen. `onFrame` sees every frame (counted from 1, the announcement
  // included) and may throw StopRun. Returns the number of frames presented.
  static int Dock(const std::function<void(int)>& onFrame) {
    return CountFrames(DockingProcedure, onFrame, 3000);
  }

  // Puts the ship at a place after the first docking frame, so that it is tested in the next.
  static void PlaceAfterFirstFrame(int n, float x, float y, float heading) {
    if (n == kAnnounce + 1) {
      PlayerX = x;
      PlayerY = y;
      Heading = heading;
    }
  }
};

struct Entry {
  const char* what;
  float x, y, heading;
  int accepted;
  int shipType;
  float placedX, placedY, placedHeading;
};

TEST_F(DockingTest, EntryWindowsAndHeadingsAreStrict) {
  const Entry cases[] = {
      {"top, heading 355", 512, 268, 355, 1, 4, 512, 266, 0},
      {"top, heading 5", 510, 270, 5, 1, 4, 512, 266, 0},
      {"top, heading 10", 512, 268, 10, 0, 0, 0, 0, 0},
      {"top, heading 350", 512, 268, 350, 0, 0, 0, 0, 0},
      {"top, x 518", 518, 268, 0, 0, 0, 0, 0, 0},
      {"top, x 506", 506, 268, 0, 0, 0, 0, 0, 0},
      {"top, y 274", 512, 274, 0, 0, 0, 0, 0, 0},
      {"left, heading 270", 375, 390, 270, 1, 2, 370, 387, 270},
      {"left, heading 260", 375, 390, 260, 0, 0, 0, 0, 0},
      {"left, heading 279", 379.5f, 380.5f, 279, 1, 2, 370, 387, 270},
      {"right, heading 90", 650, 385, 90, 1, 6, 652, 383, 90},
      {"right, heading 96", 650, 385, 96, 0, 0, 0, 0, 0},
      {"right, x 657", 657, 385, 90, 0, 0, 0, 0, 0},
      {"bottom, heading 180", 517, 508, 180, 1, 8, 517, 508, 180},
      {"bottom, heading 174", 517, 508, 174, 0, 0, 0, 0, 0},
      {"bottom, heading 185.5", 515, 506, 185.5f, 1, 8, 517, 508, 180},
      {"bottom, y 512", 517, 512, 180, 0, 0, 0, 0, 0},
  };
  for (const Entry& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformReset();
    DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
    ShipType = 0;
    int typeAfter = -1;
    float x = 0, y = 0, h = 0;
    Dock(
        [&](int n) {
          PlaceAfterFirstFrame(n, c.x, c.y, c.heading);
          if (n == kAnnounce + 2) {
            typeAfter = ShipType;
            x = PlayerX;
            y = PlayerY;
            h = Heading;
            throw StopRun{n};
          }
        });
    if (c.accepted) {
      EXPECT_EQ(typeAfter, c.shipType);
      EXPECT_FLOAT_EQ(x, c.placedX);
      EXPECT_FLOAT_EQ(y, c.placedY);
      EXPECT_FLOAT_EQ(h, c.placedHeading);
    } else {
      EXPECT_EQ(typeAfter, 0);
      EXPECT_FLOAT_EQ(x, c.x);  // left where it was: no pull into the dock
    }
  }
}

TEST_F(DockingTest, NoOpenDockMeansNoScreen) {
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 0;
  Bonus = 2345;
  Score = 10;
  ShipType = 6;
  EXPECT_EQ(Dock(nullptr), 0);
  EXPECT_EQ(Bonus, 2345);
  EXPECT_EQ(Score, 10);
  EXPECT_EQ(ShipType, 6);
}

TEST_F(DockingTest, AShipThatNeverDocksLosesItsUpgrade) {
  ShipType = 4;
  MaxBullets = 9;
  Bonus = 3000;
  Score = 100;
  PlayerX = 40;
  const int frames = Dock(nullptr);
  // The timer starts at 500 .. 800 and the screen ends when it reaches 100.
  const int screen = frames - kAnnounce;
  EXPECT_TRUE(screen == 400 || screen == 500 || screen == 600 || screen == 700) << screen;
  EXPECT_EQ(ShipType, 0);
  EXPECT_EQ(MaxBullets, 4);
  EXPECT_EQ(Score, 100);  // nothing paid
  EXPECT_EQ(Bonus, 5100);
  EXPECT_EQ(DockLeftOpen + DockTopOpen + DockRightOpen + DockBottomOpen, 4);
  EXPECT_FLOAT_EQ(PlayerX, 512);
  EXPECT_FLOAT_EQ(PlayerY, 386);
}

struct DoorCase {
  const char* what;
  float x, y, heading;
  int* open;
  int closeFrames;
  int shipType;
  int wingOffset;
  // The dock's three pieces as the pay-out draws them, doors shut: frame, x, y.
  float pieces[3][3];
};

TEST_F(DockingTest, DoorsCloseThenTheBonusIsPaid) {
  const DoorCase cases[] = {
      {"top", 512, 268, 0, &DockTopOpen, 104, 4, 0, {{3, 418, 200}, {4, 454, 208}, {5, 484, 200}}},
      {"left", 375, 387, 270, &DockLeftOpen, 76, 2, 0,
       {{0, 312, 291}, {1, 296, 320}, {2, 312, 350}}},
      {"right", 652, 383, 90, &DockRightOpen, 76, 6, -10,
       {{6, 582, 293}, {7, 600, 321}, {8, 582, 350}}},
      // The bottom dock's outer pieces stand 5 pixels further in while the bonus is paid.
      {"bottom", 517, 508, 180, &DockBottomOpen, 52, 8, 0,
       {{9, 415, 442}, {10, 450, 448}, {11, 486, 442}}},
  };
  for (const DoorCase& c : cases) {
    SCOPED_TRACE(c.what);
    PlatformReset();
    DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
    WingOffset = 5;
    Score = 1000;
    Bonus = 2345;
    DrawRecorder draws;
    TextRecorder text;
    const int arrival = kAnnounce + 2;
    int closedIn = 0;
    int lastPay = 0;
    int payments = 0;
    int scoreBefore = Score;
    std::string firstTime, lastTime;
    std::vector<DrawRecorder::Draw> lastPieces;
    const int frames = Dock([&](int n) {
      PlaceAfterFirstFrame(n, c.x, c.y, c.heading);
      if (!closedIn && *c.open == 0) closedIn = n;
      if (Score != scoreBefore) {
        ++payments;
        lastPay = n;
        scoreBefore = Score;
      }
      if (n == kAnnounce + 1) firstTime = text.TextAt(TextRecorder::Yellow, 14, 1, 7);
      lastTime = text.TextAt(TextRecorder::Yellow, 14, 1, 7);
      lastPieces.clear();
      for (const DrawRecorder::Draw& d : draws.Of(DrawRecorder::Docks))
        if (d.frame >= c.pieces[0][0] && d.frame <= c.pieces[2][0]) lastPieces.push_back(d);
      draws.Clear();
      text.Clear();
    });
    // The time shown at arrival stays through the closing doors and the pay-out (the timer
    // itself is then 0).
    EXPECT_NE(firstTime, "time: 0");
    EXPECT_EQ(lastTime, firstTime);
    // In the last pay-out frame the closed dock is drawn once, with its doors shut.
    ASSERT_EQ(lastPieces.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(lastPieces[i].frame, c.pieces[i][0]);
      EXPECT_FLOAT_EQ(lastPieces[i].x, c.pieces[i][1]);
      EXPECT_FLOAT_EQ(lastPieces[i].y, c.pieces[i][2]);
    }
    ASSERT_NE(closedIn, 0);
    EXPECT_EQ(closedIn - arrival + 1, c.closeFrames);
    // The pay-out starts in the frame the doors close: 23 steps, one in every third frame.
    EXPECT_EQ(payments, 23);
    EXPECT_EQ(lastPay - closedIn + 1, 69);
    EXPECT_EQ(frames, lastPay);  // ends in the frame the last step is paid
    EXPECT_EQ(Score, 1000 + 2300);
    EXPECT_EQ(Bonus, 5100);  // the 45 left over are dropped
    EXPECT_EQ(ShipType, c.shipType);
    EXPECT_EQ(MaxBullets, 9);
    EXPECT_EQ(WingOffset, c.wingOffset);
    EXPECT_EQ(DockLeftOpen + DockTopOpen + DockRightOpen + DockBottomOpen, 3);
    EXPECT_FLOAT_EQ(PlayerX, 512);
    EXPECT_FLOAT_EQ(PlayerY, 386);
    EXPECT_FLOAT_EQ(Heading, 0);
  }
}

TEST_F(DockingTest, DockingWithNoBonusEndsWhenTheDoorsClose) {
  Bonus = 99;
  Score = 7;
  int closedIn = 0;
  const int frames = Dock([&](int n) {
    PlaceAfterFirstFrame(n, 517, 508, 180);
    if (!closedIn && DockBottomOpen == 0) closedIn = n;
  });
  EXPECT_EQ(closedIn, kAnnounce + 2 + 52 - 1);
  EXPECT_EQ(frames, closedIn);
  EXPECT_EQ(Score, 7);
  EXPECT_EQ(ShipType, 8);  // the upgrade stays
  EXPECT_EQ(MaxBullets, 9);
  EXPECT_EQ(DockBottomOpen, 0);
}

TEST_F(DockingTest, AClosedDockIsNeitherDrawnNorEnteredAgain) {
  DockTopOpen = 0;
  ShipType = 0;
  int typeAfter = -1;
  Dock([&](int n) {
    PlaceAfterFirstFrame(n, 512, 268, 0);
    if (n == kAnnounce + 2) {
      typeAfter = ShipType;
      throw StopRun{n};
    }
  });
  EXPECT_EQ(typeAfter, 0);
}

TEST_F(DockingTest, EnteringAsTheTimerRunsOutKeepsTheUpgradeAndTheDock) {
  // Measure the length of an undocked screen with this seed, then enter the left dock in its
  // last frame with no bonus to pay.
  SeedRandomGenerator(5);
  const int undocked = Dock(nullptr);
  PlatformReset();
  SeedRandomGenerator(5);
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
  ShipType = 0;
  Bonus = 50;
  const int frames = Dock([&](int n) {
    if (n == undocked - 1) {
      PlayerX = 375;
      PlayerY = 387;
      Heading = 270;
    }
  });
  EXPECT_EQ(frames, undocked);
  EXPECT_EQ(ShipType, 2);
  EXPECT_EQ(MaxBullets, 9);
  EXPECT_EQ(DockLeftOpen, 1);
}

// ---- Wing hits ------------------------------------------------------------------------------

class WingsTest : public DockingTest {
 protected:
  void SetUp() override {
    DockingTest::SetUp();
    PlayerX = 512;
    PlayerY = 386;
    Heading = 0;
    WingOffset = 0;
    ShipType = 4;
    MaxBullets = 9;
  }
  static EnemyBullets* Fireball(float x, float y) {
    EnemyBullets* b = EnemyBulletList.AddLast();
    b->x = x;
    b->y = y;
    return b;
  }
  static bigenemies* Ship(float x, float y, int kind) {
    bigenemies* s = BigEnemyList.AddLast();
    s->x = x;
    s->y = y;
    s->WhatType = 4;
    s->Enemy14 = kind;
    return s;
  }
};

TEST_F(WingsTest, WithinRadiusIsStrict) {
  EXPECT_EQ(WithinRadius(0, 0, 3, 4, 5), 0);
  EXPECT_EQ(WithinRadius(0, 0, 3, 4, 6), 1);
  EXPECT_EQ(WithinRadius(552, 410, 552, 386, 24), 0);
  EXPECT_EQ(WithinRadius(552, 409, 552, 386, 24), 1);
  EXPECT_EQ(WithinRadius(-3, -4, 0, 0, 6), 1);
  EXPECT_EQ(WithinRadius(0, 0, 100000, 100000, 24), 0);  // no overflow far away
}

TEST_F(WingsTest, TipsSitBesideTheShipShiftedByTheOffset) {
  struct Case {
    const char* what;
    float heading;
    int offset;
    float bx, by;
    int hit;
  };
  const Case cases[] = {
      {"right tip, 23 below", 0, 0, 552, 409, 1},
      {"right tip, 24 below", 0, 0, 552, 410, 0},
      {"left tip, 23 above", 0, 0, 472, 363, 1},
      {"left tip, 24 above", 0, 0, 472, 362, 0},
      {"offset -10 moves the right tip back", 0, -10, 552, 419, 1},
      {"offset -10, 24 from the moved tip", 0, -10, 552, 420, 0},
      {"offset -10 moves the left tip back", 0, -10, 472, 373, 1},
      {"offset -10, 24 above the moved left tip", 0, -10, 472, 372, 0},
      {"heading 90: the right tip is below", 90, 0, 512, 426, 1},
      {"heading 90: the nose is not a tip", 90, 0, 552, 386, 0},
      {"fireball coordinates are truncated", 0, 0, 552.9f, 409.9f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAllLists();
    ShipType = 6;
    Heading = c.heading;
    WingOffset = c.offset;
    Fireball(c.bx, c.by);
    HitWings();
    EXPECT_EQ(EnemyBulletList.Count(), c.hit ? 0u : 1u);
    EXPECT_EQ(ShipType, c.hit ? 0 : 6);
    EXPECT_EQ(MaxBullets, c.hit ? 4 : 9);
  }
}

// A wing breaks into six pieces of the upgraded ship's own images, and the object that hit it
// bursts where it was: a fireball into four fireball pieces, an enemy ship into five pieces of
// its kind.
TEST_F(WingsTest, AWingHitLeavesTheFragmentsOfTheWingAndOfWhatHitIt) {
  struct Case {
    const char* what;
    int shipType;
    bool ship;  // an enemy ship, else a fireball
    float x, y;
    int kind;
    int shipFrameOffset;
    int bulletPieces;
    std::vector<int> enemyPieces;  // their frames
  };
  const Case cases[] = {
      {"fireball on the right tip", 4, false, 552.7f, 390.2f, 0, 10, 4, {}},
      {"fireball on the left tip", 2, false, 470.5f, 380.9f, 0, 5, 4, {}},
      {"ship of kind 2 on the left tip", 8, true, 474.9f, 386.5f, 2, 20, 0, {10, 11, 12, 13, 14}},
      {"ship of kind 0 on the right tip", 6, true, 550.2f, 380.3f, 0, 15, 0, {0, 1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearAllLists();
    ShipType = c.shipType;
    if (c.ship) {
      Ship(c.x, c.y, c.kind);
    } else {
      Fireball(c.x, c.y);
    }
    HitWings();
    EXPECT_EQ(ShipType, 0);
    const float px = static_cast<float>(static_cast<int>(c.x));
    const float py = static_cast<float>(static_cast<int>(c.y));
    ASSERT_EQ(FragList.Count(), 6u);
    for (frags* f : FragList) {
      EXPECT_EQ(f->ShipType, c.shipFrameOffset);
      EXPECT_EQ(f->x, px);
      EXPECT_EQ(f->y, py);
    }
    EXPECT_EQ(BulletFragList.Count(), static_cast<size_t>(c.bulletPieces));
    for (BulletFrags* f : BulletFragList) EXPECT_TRUE(f->x == px && f->y == py);
    std::vector<int> enemyFrames;
    for (EnemyFrags* f : EnemyFragList) {
      enemyFrames.push_back(f->nummer);
      EXPECT_TRUE(f->x == px && f->y == py);
    }
    EXPECT_EQ(enemyFrames, c.enemyPieces);
  }
}

TEST_F(WingsTest, APlainShipHasNoWings) {
  ShipType = 0;
  MaxBullets = 9;
  Fireball(552, 386);
  Ship(472, 386, 1);
  HitWings();
  EXPECT_EQ(EnemyBulletList.Count(), 1u);
  EXPECT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_EQ(MaxBullets, 4);
}

TEST_F(WingsTest, OneObjectPerFrameRightTipFirst) {
  // A fireball on the left tip and a ship on the right tip: the ship goes.
  EnemyBullets* left = Fireball(472, 386);
  Ship(552, 386, 2);
  Score = 300;
  HitWings();
  EXPECT_TRUE(BigEnemyList.IsEmpty());
  ASSERT_EQ(EnemyBulletList.Count(), 1u);
  EXPECT_EQ(EnemyBulletList.First(), left);
  EXPECT_EQ(ShipType, 0);
  EXPECT_EQ(MaxBullets, 4);
  EXPECT_EQ(Score, 300);  // no points at a wing

  // Two fireballs on the right tip: only the first in list order.
  ClearAllLists();
  ShipType = 8;
  Fireball(550, 390);
  EnemyBullets* second = Fireball(553, 383);
  HitWings();
  ASSERT_EQ(EnemyBulletList.Count(), 1u);
  EXPECT_EQ(EnemyBulletList.First(), second);

  // The right tip's fireballs come before its ships.
  ClearAllLists();
  ShipType = 2;
  Ship(552, 386, 0);
  Fireball(552, 390);
  HitWings();
  EXPECT_TRUE(EnemyBulletList.IsEmpty());
  EXPECT_EQ(BigEnemyList.Count(), 1u);
}

}  // namespace
