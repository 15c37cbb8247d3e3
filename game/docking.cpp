// The docking screen: a timed chance to fly the ship into one of the docks round the centre,
// for an upgrade and the pay-out of the round bonus.
#include "game.h"

int Docked = 0;
int DockingSndOn = 0;

namespace {

// Indexes DockingState::door and selects the cases of Spec and HeadingFits, whose default branches
// stand for kBottom.
enum DockIndex { kTop, kLeft, kRight, kBottom, kDockCount };

struct DockSpec {
  // Points at the global flag of this dock: 1 while it can be entered, set to 0 by TestDock once
  // its door has closed.
  int* open;
  int firstFrame;  // outer piece, middle piece, outer piece
  float outerX1, outerY1, middleX, middleY, outerX2, outerY2;
  // Which coordinate of the outer pieces the door offset moves (0: x, 1: y).
  int doorAxis;
  float windowLeft, windowRight, windowTop, windowBottom;
  // Must lie inside the window above, with a heading that HeadingFits accepts: TestDock puts the
  // ship here and has to find it inside again on the next frame for the door to go on closing.
  float placeX, placeY, placeHeading;
  int shipType;
  int wingOffset;
  // Frames per pixel of door travel. The top dock needs 4 x 26 = 104 frames to close, the bottom
  // one 2 x 26 = 52.
  int doorStep;
  int finalOffset;
};

DockSpec Spec(int dock) {
  switch (dock) {
    case kTop:
      return {&DockTopOpen, 3, 392, 200, 454, 208, 510, 200, 0,
              506, 518, 262, 274, 512, 266, 0, 4, 0, 4, -26};
    case kLeft:
      return {&DockLeftOpen, 0, 312, 272, 296, 320, 312, 369, 1,
              369, 380, 380, 394, 370, 387, 270, 2, 0, 4, -19};
    case kRight:
      return {&DockRightOpen, 6, 582, 274, 600, 321, 582, 369, 1,
              646, 657, 378, 390, 652, 383, 90, 6, -10, 4, -19};
    default:
      return {&DockBottomOpen, 9, 384, 442, 450, 448, 517, 442, 0,
              512, 521, 504, 512, 517, 508, 180, 8, 0, 2, -26};
  }
}

bool HeadingFits(int dock, float h) {
  switch (dock) {
    case kTop:
      // Upright lies where the heading wraps round, so the two halves are joined with "or": 352
      // and 8 both fit, 10 does not.
      return h > 350 || h < 10;
    case kLeft:
      return h > 260 && h < 280;
    case kRight:
      return h > 84 && h < 96;
    default:
      return h > 174 && h < 186;
  }
}

// Draws the three pieces of a dock with its door offset s. While the bonus is paid out the
// bottom dock's outer pieces stand 5 pixels further in.
void DrawDock(int dock, int s, bool payOut) {
  DockSpec d = Spec(dock);
  if (payOut && dock == kBottom) {
    d.outerX1 = 389;
    d.outerX2 = 512;
  }
  float x1 = d.outerX1, y1 = d.outerY1, x2 = d.outerX2, y2 = d.outerY2;
  // Offsets run from 0 down to finalOffset, so subtracting a negative s draws the pieces together:
  // at -26 the top dock's stand at x 418 and 484.
  if (d.doorAxis == 0) {
    x1 -= s;
    x2 += s;
  } else {
    y1 -= s;
    y2 += s;
  }
  DrawImageFrame(DocksImage, x1, y1, d.firstFrame);
  DrawImageFrame(DocksImage, d.middleX, d.middleY, d.firstFrame + 1);
  DrawImageFrame(DocksImage, x2, y2, d.firstFrame + 2);
}

struct DockingState {
  int timer = 0;
  int door[kDockCount] = {0, 0, 0, 0};
  int doorCounter = 0;
  int payCounter = 0;
  int counting = 0;
  int timeShown = 0;
  int arrived = 0;
};

// Runs every frame for each open dock. While the ship is inside, it is pinned in place again and
// the door advances, so repeated calls carry the docking to its end.
void TestDock(int dock, DockingState& st) {
  const DockSpec d = Spec(dock);
  const bool inside = PlayerX > d.windowLeft && PlayerX < d.windowRight &&
                      PlayerY > d.windowTop && PlayerY < d.windowBottom &&
                      HeadingFits(dock, Heading);
  if (!inside) return;

  if (DockingSndOn == 0) {
    Sound::Play("DockingSnd");
    DockingSndOn = 1;
  }
  Docked = 1;
  ShipType = d.shipType;
  PlayerX = d.placeX;
  PlayerY = d.placeY;
  Heading = d.placeHeading;
  PlayerXs = 0;
  PlayerYs = 0;
  WingOffset = d.wingOffset;

  st.doorCounter += 1;
  if (st.doorCounter == d.doorStep) {
    st.doorCounter = 0;
    if (st.door[dock] > d.finalOffset) st.door[dock] -= 1;
    if (st.door[dock] == d.finalOffset) {
      // A timer of 0 is the signal for the pay-out; the countdown in DockingProcedure stops at 100
      // and cannot give it by itself.
      st.timer = 0;
      *d.open = 0;
    }
  }
}

// The reverse of shipType in Spec; the two must agree, or the pay-out would draw the wrong dock.
int DockForShipType(int type) {
  switch (type) {
    case 2:
      return kLeft;
    case 4:
      return kTop;
    case 6:
      return kRight;
    case 8:
      return kBottom;
    default:
      return -1;
  }
}

void CentreShip() {
  PlayerX = 512;
  PlayerY = 386;
  PlayerXs = 0;
  PlayerYs = 0;
  ThrustIndex = 0;
  Heading = 0;
}

}  // namespace

void PrepareDocking() {
  // The loop below reads no input, so an engine sound left on would last through the whole notice.
  Sound::ChannelVolume("ThrustSnd", 0);
  Sound::Play("EnterDockSnd");
  SetDrawingRotation(0);
  for (int frame = 0; frame < 120; ++frame) {
    ClearBackBuffer();
    DrawYellowText("prepare for Docking", 9, 15);
    DrawWarpStars();
    PresentFrame(-1);
  }
  ClearAllLists();
}

void DockingProcedure() {
  if (DockLeftOpen + DockTopOpen + DockRightOpen + DockBottomOpen <= 0) return;
  PrepareDocking();

  DockingSndOn = 0;
  FlushKeyboard();
  FlushJoystickPorts(-1);

  DockingState st;
  // A draw of 6 gives 600, shown as "time: 6"; without docking the screen ends 500 frames later,
  // when the timer reaches 100.
  st.timer = RandomIntRange(5, 8) * 100;
  Docked = 0;
  CentreShip();

  for (;;) {
    ClearBackBuffer();
    DrawYellowText("Docking procedure", 9, 2);

    if (Docked == 0 && st.timer > 100) st.timer -= 1;
    const int time = st.timeShown == 0 ? st.timer : st.timeShown;
    DrawYellowText("time: " + IntAsText(time / 100), 14, 1);

    if (!st.counting) PlayerInput();
    DrawStars();
    if (!st.counting) {
      MovePlayer();
      PlayerPhysics();
    }

    SetDrawingRotation(Heading);
    DrawImageFrame(PlayerImage, PlayerX, PlayerY, Thrusting);
    SetDrawingRotation(0);

    for (int dock = kTop; dock < kDockCount; ++dock) {
      if (*Spec(dock).open == 1) {
        DrawDock(dock, st.door[dock], false);
        TestDock(dock, st);
      }
    }

    if (st.counting) {
      const int dock = DockForShipType(ShipType);
      if (dock >= 0) DrawDock(dock, st.door[dock], true);
    }

    // Only whole hundreds are paid: of 5130 the last 30 are dropped when Bonus is reset after the
    // loop.
    ShownBonus = Bonus / 100 * 100;
    if (st.timer <= 0 && ShownBonus > 0) {
      st.counting = 1;
      st.payCounter += 1;
      // One hundred moves to the score every third frame, so 5100 takes 51 x 3 = 153 frames.
      if (st.payCounter == 3) {
        st.payCounter = 0;
        Bonus -= 100;
        Score += 100;
        Sound::Play("AddScoreSnd");
      }
      SetDrawingAlpha(0.5f);
      DrawRedText(ZeroPadded(Score, 6), 0, 0);
      // Worked out again so that the text and the exit test see the bonus after this payment.
      ShownBonus = Bonus / 100 * 100;
      DrawRedText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0);
      SetDrawingAlpha(1.0f);
    }

    DrawYellowText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0);
    DrawYellowText(ZeroPadded(Score, 6), 0, 0);
    DrawYellowText(ZeroPadded(Lives, 2), 4, 1);

    if (Docked == 1 && !st.counting && !st.arrived) {
      st.arrived = 1;
      // Freezes the displayed time before the closing door sets the timer to 0. The timer is at
      // least 100 here, so 0 in timeShown can mean "not docked yet".
      st.timeShown = st.timer;
      Sound::Play("DockingCompleteSnd");
    }

    PresentFrame(-1);

    if (st.counting && DockingSndOn == 1 && Sound::IsPlaying("DockingSnd") != 0) {
      Sound::Stop("DockingSnd");
      DockingSndOn = 0;
    }

    // A docked ship stays until its bonus is paid, even if it arrived just as the timer reached
    // 100. With no bonus left, it stays until the timer is down to 100 or the door has closed.
    if (st.timer <= 100 && (ShownBonus <= 0 || Docked == 0)) break;
  }

  // Nothing of this screen may sound on into the next round: the docking hum when no pay-out
  // followed the docking, and the engine when thrust was held as the screen ended.
  if (DockingSndOn == 1) {
    Sound::Stop("DockingSnd");
    DockingSndOn = 0;
  }
  Sound::ChannelVolume("ThrustSnd", 0);

  // A ship that missed the docks also loses the type it came with.
  if (Docked == 0) ShipType = 0;
  ClearAllLists();
  Bonus = 5100;
  CentreShip();
  MaxBullets = 4;
  // Nine leaves room for three volleys of three; UpdateBullets removes the oldest shots beyond the
  // limit.
  if (ShipType > 0) MaxBullets = 9;
  FlushKeyboard();
}
