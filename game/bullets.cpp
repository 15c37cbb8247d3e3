// The player's shots: the volley of each ship type, and the bullets' flight.
#include "game.h"

namespace {

constexpr float kBulletSpeed = 20;
constexpr int kShotCooldownFrames = 4;
constexpr float kBulletLifeFrames = 28;

// Appends one bullet at (x, y) flying at 20 pixels a frame along `direction`.
void AddBullet(double x, double y, double direction, float angle) {
  bullets* b = BulletList.AddLast();
  b->x = static_cast<float>(x);
  b->y = static_cast<float>(y);
  b->xspeed = static_cast<float>(kBulletSpeed * SinDegrees(direction));
  b->yspeed = static_cast<float>(-kBulletSpeed * CosDegrees(direction));
  b->angle = angle;
  b->screenlife = 0;
}

// Forward bullet from one pixel ahead of the ship's centre.
void AddForwardBullet() {
  const double h = Heading;
  AddBullet(PlayerX + SinDegrees(h), PlayerY - CosDegrees(h), h, Heading);
}

// A bullet from a side point `side` pixels to the right (negative: left) and `ahead` pixels ahead
// (negative: behind), flying forward (1) or backward (-1), drawn unrotated.
void AddSideBullet(double side, double ahead, int forward) {
  const double h = Heading;
  const double rx = SinDegrees(h + 90), ry = -CosDegrees(h + 90);
  const double fx = SinDegrees(h), fy = -CosDegrees(h);
  const double x = PlayerX + side * rx + ahead * fx;
  const double y = PlayerY + side * ry + ahead * fy;
  bullets* b = BulletList.AddLast();
  b->x = static_cast<float>(x);
  b->y = static_cast<float>(y);
  b->xspeed = static_cast<float>(forward * kBulletSpeed * fx);
  b->yspeed = static_cast<float>(forward * kBulletSpeed * fy);
  b->screenlife = 0;
}

// A bullet flying straight out sideways along the whole-degree direction a, from 48 pixels out.
void AddOutwardBullet(int a) {
  AddBullet(PlayerX + 48 * SinDegrees(a), PlayerY - 48 * CosDegrees(a), a, static_cast<float>(a));
}

}  // namespace

void PlayerShoot() {
  if (ShotCooldown != 0) return;
  if (DemoMode == 0) Sound::Play("PlayerShootSnd");
  ShotCooldown = kShotCooldownFrames;

  switch (ShipType) {
    case 0:
      AddForwardBullet();
      break;
    case 2:
      AddForwardBullet();
      AddSideBullet(31, 20, 1);
      AddSideBullet(-31, 20, 1);
      break;
    case 4:
      AddForwardBullet();
      AddOutwardBullet(TruncateToInt(Heading - 90.0f));
      AddOutwardBullet(TruncateToInt(Heading + 90.0f));
      break;
    case 6:
      AddForwardBullet();
      AddSideBullet(31, -20, -1);
      AddSideBullet(-31, -20, -1);
      break;
    case 8:
      AddSideBullet(56, 20, 1);
      AddSideBullet(-56, 20, 1);
      break;
    default:
      break;  // an unknown ship type fires nothing
  }
}

void UpdateBullets() {
  int n = 0;
  for (bullets* b : BulletList) {
    b->x += b->xspeed;
    b->y += b->yspeed;
    SetDrawingRotation(b->angle);
    DrawImageFrame(GlowDotImage, b->x, b->y, 0);
    ++n;
    if (b->x < 0) b->x += 1024;
    if (b->x > 1023) b->x -= 1024;
    if (b->y < 0) b->y += 768;
    if (b->y > 767) b->y -= 768;
    b->screenlife += 1;
    if (b->screenlife > kBulletLifeFrames) {
      BulletList.Remove(b);
      --n;
    }
  }
  // Keep no more than MaxBullets alive: the oldest go first.
  while (n > MaxBullets) {
    BulletList.Remove(BulletList.First());
    --n;
  }
  SetDrawingRotation(0);
}
