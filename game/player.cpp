// The player ship: controls, thrust, the hold pause, fire, wrap, movement and physics.
#include "game.h"

namespace {

// Working values of the physics step: length and direction of the velocity. The direction is
// counter-clockwise from the +x axis with y pointing up.
float PlayerSpeed = 0;
float MoveAngle = 0;

constexpr float kPadTurnThreshold = 0.9f;
constexpr float kThrustVolume = 0.32f;

}  // namespace

void PlayerInput() {
  // Turn left, then turn right: both apply when both controls are active.
  if (IsKeyHeld(KeyLeft) != 0 || (PadEnabled == 1 && JoyAxisX(0) < -kPadTurnThreshold)) {
    TurnRate -= TurnAccel;
    if (TurnRate < -MaxTurn) TurnRate = -MaxTurn;
  }
  if (IsKeyHeld(KeyRight) != 0 || (PadEnabled == 1 && JoyAxisX(0) > kPadTurnThreshold)) {
    TurnRate += TurnAccel;
    if (TurnRate > MaxTurn) TurnRate = MaxTurn;
  }

  // Thrust along the heading, weaker when it pushes the ship down the screen.
  Thrusting = 0;
  if (IsKeyHeld(KeyThrust) != 0 || (PadEnabled == 1 && IsJoyButtonHeld(PadThrustButton, 0) != 0)) {
    Thrusting = 1;
    Sound::ChannelVolume("ThrustSnd", kThrustVolume);
    PlayerXs += CosTable[ThrustIndex] * ThrustX;
    float t = -SinTable[ThrustIndex];
    if (t > 0) {
      t = t * ThrustUp;
    } else {
      t = t * ThrustDown;
    }
    PlayerYs -= t;
  } else {
    Sound::ChannelVolume("ThrustSnd", 0);
  }

  // Hold: the game stands still until a key is pressed, with the keyboard left to the desktop.
  // Modifiers pressed alone do not count, so the desktop's shortcuts (Ctrl+Alt+Right, Alt+Tab)
  // can be used in the hold and the game is still held when the player comes back.
  if (TakeKeyHits(KeyHold) != 0) {
    Sound::Play("PauseSnd");
    bool keyboardHeld = KeyboardGrabWanted();
    SetKeyboardGrab(false);
    FlushKeyboard();
    WaitAnyKey();
    FlushKeyboard();
    SetKeyboardGrab(keyboardHeld);
    Sound::Play("PauseSnd");
  }

  // Fire: one volley however many presses came in.
  if (TakeKeyHits(KeyFire) != 0 ||
      (PadEnabled == 1 && TakeJoyButtonHits(PadFireButton, 0) != 0)) {
    PlayerShoot();
  }

  // Screen wrap, before the move of this frame.
  if (PlayerX < 0) PlayerX += 1024;
  if (PlayerX > 1023) PlayerX -= 1024;
  if (PlayerY < 0) PlayerY += 768;
  if (PlayerY > 767) PlayerY -= 768;
}

void MovePlayer() {
  PlayerX += PlayerXs;
  PlayerY += PlayerYs;
}

void PlayerPhysics() {
  PlayerYs += Gravity;
  PlayerSpeed = static_cast<float>(SquareRootOf(static_cast<double>(PlayerXs) * PlayerXs +
                                                static_cast<double>(PlayerYs) * PlayerYs));
  MoveAngle = static_cast<float>(FloatModulo(Atan2Degrees(PlayerXs, PlayerYs) + 270, 360));
  if (PlayerSpeed > MaxSpeed) PlayerSpeed = MaxSpeed;
  PlayerSpeed -= Friction;
  if (PlayerSpeed < 0) PlayerSpeed = 0;
  PlayerXs = static_cast<float>(CosDegrees(MoveAngle) * PlayerSpeed);
  PlayerYs = static_cast<float>(-SinDegrees(MoveAngle) * PlayerSpeed);

  Heading = static_cast<float>(FloatModulo(360.0f + Heading + TurnRate, 360));
  ThrustIndex = TruncateToInt(FloatModulo(270.0f + Heading, 360));

  if (TurnRate > 0) {
    TurnRate -= TurnDecay;
    if (TurnRate < 0) TurnRate = 0;
  } else {
    TurnRate += TurnDecay;
    if (TurnRate > 0) TurnRate = 0;
  }
}
