// The moving objects of the game: plain records, one ordered list per kind.
#pragma once

#include <cstdint>

#include "platform.h"

struct bullets {
  float x, y, xspeed, yspeed, angle, screenlife;
};

struct stars {
  float x, y, speed, angle, dist;
  int32_t color;
};

struct smallenemies {
  // x and y are the group's centre, the same for its four parts; a part is drawn dist away from it
  // along the bearing retning.
  float x, y, angle;
  // Shared by the parts of one group; AssembleGroup joins whatever carries the same value.
  int32_t ident;
  float dist;
  int32_t del;
  float retning;
  int32_t ActiveDelay;
  float Alpha;
  int32_t Enemy14;
  float AssembleSpeed;
};

struct bigenemies {
  // angle steers the flight, while ShowAngle only turns the picture.
  float x, y, speedx, speedy, TurnSpeed, angle, ShowAngle;
  // WhatType is the number of parts joined: below 4 the ship homes, at 4 it flies straight and
  // fires.
  int32_t WhatType, ident;
  float dist;
  int32_t del;
  float retning;
  int32_t FireDelay, Enemy14;
};

struct enemyexplode {
  float x, y, a, xs, ys, dist, life;
  int32_t color;
};

struct frags {
  float x, y, xs, ys;
  int32_t nummer;
  float angle;
  int32_t dir;
  float alpha;
  // Holds the frame offset from ShipTypeFrameOffset, not the global ShipType itself: type 4 is
  // stored as 10.
  int32_t ShipType;
};

struct BulletFrags {
  float x, y, xs, ys;
  int32_t nummer;
  float angle;
  int32_t dir;
  float alpha;
};

struct EnemyFrags {
  float x, y, xs, ys;
  int32_t nummer;
  float angle;
  int32_t dir;
  float alpha;
};

struct EnemyBullets {
  float x, y, xs, ys, angle, angleadd;
  int32_t WhichEnemy;
};

extern TList<bullets> BulletList;
extern TList<stars> StarList;
extern TList<smallenemies> SmallEnemyList;
extern TList<bigenemies> BigEnemyList;
extern TList<enemyexplode> ExplodeList;
extern TList<frags> FragList;
extern TList<BulletFrags> BulletFragList;
extern TList<EnemyFrags> EnemyFragList;
extern TList<EnemyBullets> EnemyBulletList;

// Empties the eight game lists (all but StarList). Touches no global.
int ClearAllLists();
