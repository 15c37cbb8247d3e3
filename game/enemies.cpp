// Enemy ships (homing partial ships, straight-flying complete ships), their fireballs and the
// explosion streaks.
#include "game.h"

namespace {

constexpr float kShipSpeed = 2;
constexpr float kShipTurnSpeed = 6;
constexpr float kStreakLife = 60;

// One step per wave, five per stage: stage 1, wave 1 gives 6. Fire rate and fireball speed both
// rise with it.
int DifficultyIndex() { return Stage * 5 + Wave; }

// Compass bearing from (x, y) to the player ship, in (-90, 270].
double BearingToPlayer(double x, double y) {
  // Screen y grows downwards, so a player straight above gives -90 + 90 = 0 and one to the right
  // gives 90.
  return Atan2Degrees(PlayerY - y, PlayerX - x) + 90;
}

}  // namespace

int CreateBigEnemy(int x, int y, int heading, int parts, int kind) {
  if (DemoMode == 0) Sound::Play("EnemyAssembleSnd");
  bigenemies* e = BigEnemyList.AddLast();
  e->x = static_cast<float>(x);
  e->y = static_cast<float>(y);
  e->angle = static_cast<float>(heading);
  e->WhatType = parts;
  e->TurnSpeed = kShipTurnSpeed;
  e->Enemy14 = kind;
  return 0;
}

int DrawBigEnemies() {
  for (bigenemies* e : BigEnemyList) {
    // Spins the picture only; the flight heading is kept apart in angle.
    e->ShowAngle += static_cast<float>(FloatModulo(e->TurnSpeed, 360));
    SetDrawingRotation(e->ShowAngle);
    // A stage has 20 frames, five per kind: three parts of kind 2 in stage 1 use 3 + 10 + 20 = 33.
    DrawImageFrame(EnemyImage, e->x, e->y, e->WhatType + e->Enemy14 * 5 + Stage * 20);
  }
  SetDrawingRotation(0);
  return 0;
}

int UpdateBigEnemies() {
  const int n = DifficultyIndex();
  for (bigenemies* e : BigEnemyList) {
    if (e->WhatType < 4) {
      // Home in on the player: turn towards the shorter side, the tie clockwise.
      const float target = static_cast<float>(BearingToPlayer(e->x, e->y));
      // With heading 350 and target 10 the difference of -340 ends up as 20, a short clockwise
      // turn.
      float d = static_cast<float>(FloatModulo(target - e->angle, 360));
      if (d < 0) d += 360;
      if (d >= 360) d -= 360;
      if (d >= 0 && d <= 180) {
        // The step is never shortened near the target, so a ship swings about the bearing instead
        // of settling on it.
        e->angle += e->TurnSpeed;
        if (e->angle >= 360) e->angle -= 360;
      } else {
        e->angle -= e->TurnSpeed;
        if (e->angle < 0) e->angle += 360;
      }
    }

    e->speedx = static_cast<float>(kShipSpeed * SinDegrees(e->angle));
    e->speedy = static_cast<float>(-kShipSpeed * CosDegrees(e->angle));
    e->x += e->speedx;
    e->y += e->speedy;

    // Only ships of four parts shoot. Once FireDelay has run out, each frame draws from 1 to 120 -
    // 2n (108 at n = 6) and fires on a 3.
    if (e->WhatType == 4) {
      if (e->FireDelay > 0) {
        e->FireDelay -= 1;
      } else if (RandomIntRange(1, TruncateToInt(120 - 2 * n)) == 3) {
        e->FireDelay = RandomIntRange(40, TruncateToInt(90 - n));
        FireEnemyBullet(TruncateToInt(e->x), TruncateToInt(e->y), e->Enemy14);
      }
    }

    // An x of 1025 comes back as 1. One of 1023.5 turns into -0.5 and the next line restores it,
    // so the crossing happens at 1024.
    if (e->x > 1023) e->x -= 1024;
    if (e->x < 0) e->x += 1024;
    if (e->y > 767) e->y -= 768;
    if (e->y < 0) e->y += 768;
  }
  return 0;
}

int FireEnemyBullet(int x, int y, int kind) {
  if (DemoMode == 0) Sound::Play("EnemyShootSnd");
  EnemyBullets* b = EnemyBulletList.AddLast();
  b->x = static_cast<float>(x);
  b->y = static_cast<float>(y);
  b->WhichEnemy = kind;
  // Aimed once, at where the player is now; the fireball then flies straight.
  const float aim = static_cast<float>(BearingToPlayer(x, y));
  const float speed = 2.5f + 0.05f * static_cast<float>(DifficultyIndex());
  b->xs = static_cast<float>(speed * SinDegrees(aim));
  b->ys = static_cast<float>(-speed * CosDegrees(aim));
  b->angleadd = b->xs < 0 ? -6.0f : 6.0f;
  return 0;
}

int UpdateEnemyBullets() {
  for (EnemyBullets* b : EnemyBulletList) {
    b->x += b->xs;
    b->y += b->ys;
    b->angle += static_cast<float>(FloatModulo(b->angleadd, 360));
    SetDrawingRotation(b->angle);
    DrawImageFrame(FireballImage, b->x, b->y, 0);
    if (b->x > 1023 || b->x < 0 || b->y > 767 || b->y < 0) EnemyBulletList.Remove(b);
  }
  return 0;
}

int ShatterEnemyBullets() {
  for (EnemyBullets* b : EnemyBulletList) {
    CreateBulletFrags(TruncateToInt(b->x), TruncateToInt(b->y), 8);
    EnemyBulletList.Remove(b);
  }
  return 0;
}

int UpdateEnemyExplode() {
  for (enemyexplode* e : ExplodeList) {
    const int life = TruncateToInt(e->life);
    int k;
    // The streak grows from k = 5 at life 60 to 20 at life 30, then shrinks to 0 at life 1.
    if (life > 30) {
      k = (70 - life) / 2;
    } else {
      k = TruncateToInt(life / 1.5);
    }
    TPoly::Line(GlowDotImage, 0, e->x, e->y, e->color, e->x + k * e->xs, e->y + k * e->ys,
                e->color, 30, 1, 0);
    e->x += e->xs;
    e->y += e->ys;
    e->life -= 1;
    // The exact test works because life starts at 60 and falls by whole ones.
    if (e->life == 0) ExplodeList.Remove(e);
  }
  return 0;
}

int CreateEnemyExplode(int a, int x, int y) {
  enemyexplode* e = ExplodeList.AddLast();
  e->a = static_cast<float>(a);
  e->x = static_cast<float>(x);
  e->y = static_cast<float>(y);
  e->life = kStreakLife;
  // A direction of length one, so k in UpdateEnemyExplode is the streak's length in pixels.
  e->xs = static_cast<float>(SinDegrees(a));
  e->ys = static_cast<float>(-CosDegrees(a));
  e->color = RandomIntRange(-5000000, 5000000);
  e->dist = 0;
  return 0;
}
