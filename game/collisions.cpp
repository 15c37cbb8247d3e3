// Hit tests and scoring: player bullets against parts, ships and fireballs; fireballs and ships
// against the player ship.
#include "game.h"

namespace {

// A box is a top left corner and a size. A bullet's box starts at its own position, while the
// callers start a target's box up and left of the target, by 10 pixels for fireballs and 20 for
// the rest, so a size and its offset belong together.
constexpr int kBulletBox = 3;
constexpr int kPartBox = 40;
constexpr int kShipBoxForBullets = 50;
constexpr int kFireballBox = 20;
constexpr int kPlayerBox = 36;
constexpr int kShipBoxForPlayer = 60;

// Ship score by wave for a partial ship (1..3 parts) and a complete one (4 parts). Wave 5, in
// which the last stage stays for good, has its own row.
int ShipScore(int wave, int whatType) {
  static const int kPartial[5] = {40, 80, 150, 300, 600};
  static const int kComplete[5] = {20, 40, 80, 150, 300};
  // Guards the table index; a wave outside 1 to 5 pays nothing, not even the stage part.
  if (wave < 1 || wave > 5) return 0;
  // A complete ship pays less than a partial one: in wave 3 of stage 2 it is 80 + 50 = 130 against
  // 150 + 50 = 200.
  const int base = whatType == 4 ? kComplete[wave - 1] : kPartial[wave - 1];
  return base + 25 * Stage;
}

// Wave bonus for a fireball shot.
int FireballWaveBonus(int wave) {
  static const int kBonus[5] = {30, 60, 100, 200, 400};
  if (wave < 1 || wave > 5) return 0;
  return kBonus[wave - 1];
}

bool BulletOverlaps(const bullets* b, int x, int y, int w, int h) {
  return BoxesOverlap(TruncateToInt(b->x), TruncateToInt(b->y), kBulletBox, kBulletBox, x, y, w,
                      h) != 0;
}

// The box runs from 20 pixels before the ship's position to 16 after it on both axes: at x 512 it
// covers 492 to 528.
bool PlayerOverlaps(int x, int y, int w, int h) {
  return BoxesOverlap(TruncateToInt(PlayerX - 20.0f), TruncateToInt(PlayerY - 20.0f), kPlayerBox,
                      kPlayerBox, x, y, w, h) != 0;
}

}  // namespace

// Touching edges count as overlap: a box 40 wide at x 60 meets one that starts at 100, but not one
// at 101.
int BoxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2) {
  if (x1 > x2 + w2 || x1 + w1 < x2 || y1 > y2 + h2 || y1 + h1 < y2) return 0;
  return 1;
}

int BulletsHitSmallEnemies() {
  for (bullets* b : BulletList) {
    for (smallenemies* s : SmallEnemyList) {
      if (s->ActiveDelay > 0) continue;
      // The part sits dist pixels from (x, y) along retning; 0 degrees points up the screen, hence
      // the minus on the cosine.
      const double px = s->x + SinDegrees(s->retning) * s->dist;
      const double py = s->y - CosDegrees(s->retning) * s->dist;
      if (!BulletOverlaps(b, TruncateToInt(px - 20), TruncateToInt(py - 20), kPartBox, kPartBox)) {
        continue;
      }
      CreateEnemyFrags(TruncateToInt(px), TruncateToInt(py), 3, s->Enemy14);
      Sound::Play("EnemyExplodeSndSmall");
      Score += 10 * Wave + 5 * Stage;
      // Both items leave their lists while the loops walk them, so TList's iteration has to
      // withstand removal of the current item. The break keeps the spent bullet from being tested
      // against a second part.
      SmallEnemyList.Remove(s);
      BulletList.Remove(b);
      break;
    }
  }
  return 0;
}

int BulletsHitBigEnemies() {
  for (bullets* b : BulletList) {
    for (bigenemies* e : BigEnemyList) {
      if (!BulletOverlaps(b, TruncateToInt(e->x - 20.0f), TruncateToInt(e->y - 20.0f),
                          kShipBoxForBullets, kShipBoxForBullets)) {
        continue;
      }
      Score += ShipScore(Wave, e->WhatType);
      CreateEnemyFrags(TruncateToInt(e->x), TruncateToInt(e->y), 4, e->Enemy14);
      Sound::Play("EnemyExplodeSndBig");
      BigEnemyList.Remove(e);
      BulletList.Remove(b);
      break;
    }
  }
  return 0;
}

int BulletsHitEnemyBullets() {
  for (bullets* b : BulletList) {
    for (EnemyBullets* f : EnemyBulletList) {
      if (!BulletOverlaps(b, TruncateToInt(f->x - 10.0f), TruncateToInt(f->y - 10.0f),
                          kFireballBox, kFireballBox)) {
        continue;
      }
      // A draw of 3 in wave 2 pays 300 + 60 = 360.
      Score += 100 * RandomIntRange(1, 5);
      Score += FireballWaveBonus(Wave);
      CreateBulletFrags(TruncateToInt(f->x), TruncateToInt(f->y), 8);
      Sound::Play("BulletExplodeSnd");
      EnemyBulletList.Remove(f);
      BulletList.Remove(b);
      break;
    }
  }
  return 0;
}

int EnemyBulletsHitPlayer() {
  for (EnemyBullets* f : EnemyBulletList) {
    if (!PlayerOverlaps(TruncateToInt(f->x - 10.0f), TruncateToInt(f->y - 10.0f), kFireballBox,
                        kFireballBox)) {
      continue;
    }
    CreateBulletFrags(TruncateToInt(f->x), TruncateToInt(f->y), 8);
    CreatePlayerFrags(TruncateToInt(PlayerX), TruncateToInt(PlayerY), 8);
    Sound::Play("PlayerExplodeSnd");
    // The hit is reported through this flag, as the return value is 0 either way. The break below
    // leaves other overlapping fireballs in the list.
    PlayerDead = 1;
    EnemyBulletList.Remove(f);
    break;
  }
  return 0;
}

int EnemiesRamPlayer() {
  for (bigenemies* e : BigEnemyList) {
    if (!PlayerOverlaps(TruncateToInt(e->x - 20.0f), TruncateToInt(e->y - 20.0f),
                        kShipBoxForPlayer, kShipBoxForPlayer)) {
      continue;
    }
    CreateEnemyFrags(TruncateToInt(e->x), TruncateToInt(e->y), 4, e->Enemy14);
    CreatePlayerFrags(TruncateToInt(PlayerX), TruncateToInt(PlayerY), 8);
    Sound::Play("PlayerExplodeSnd");
    BigEnemyList.Remove(e);
    PlayerDead = 1;
    break;
  }
  return 0;
}
