// The sounds of play, and the demo's silence.
#include "recorders.h"
#include "test_gameplay_fixture.h"

namespace {

const std::vector<std::string> kSounds = {
    "PlayerShootSnd", "EnemySpawnSnd",      "EnemyAssembleSnd",   "EnemyShootSnd",
    "BulletExplodeSnd", "EnemyExplodeSndBig", "EnemyExplodeSndSmall", "PlayerExplodeSnd"};

class PlaySounds : public GameplayTest {};

// A shot, a group showing and joining, and a ship firing, with and without the demo flag.
std::vector<std::string> SoundsOfPlay(SoundRecorder& rec, int demo) {
  ResetGameState();
  Stage = 0;
  Wave = 1;
  DemoMode = demo;
  rec.Clear();
  PlayerShoot();
  CreateGroup(500, 400, 1, 177, 0);
  for (smallenemies* s : SmallEnemyList) s->ActiveDelay = 1, s->dist = 20;
  UpdateSmallEnemies();  // the delay runs out: the parts show
  UpdateSmallEnemies();  // they join
  FireEnemyBullet(100, 100, 0);
  return rec.played;
}

TEST_F(PlaySounds, TheDemoPlaysSilently) {
  SoundRecorder rec(kSounds);
  EXPECT_EQ(SoundsOfPlay(rec, 0),
            (std::vector<std::string>{"playershootsnd", "enemyspawnsnd", "enemyspawnsnd",
                                      "enemyspawnsnd", "enemyspawnsnd", "enemyassemblesnd",
                                      "enemyshootsnd"}));
  EXPECT_TRUE(SoundsOfPlay(rec, 1).empty());
  // The demo's play itself goes on: the shot, the ship and the fireball are there.
  EXPECT_EQ(BulletList.Count(), 1u);
  EXPECT_EQ(BigEnemyList.Count(), 1u);
  EXPECT_EQ(EnemyBulletList.Count(), 1u);
}

TEST_F(PlaySounds, ExplosionsByWhatWasHit) {
  SoundRecorder rec(kSounds);
  auto bullet = [] {
    bullets* b = BulletList.AddLast();
    b->x = 500;
    b->y = 400;
  };
  smallenemies* s = SmallEnemyList.AddLast();
  s->x = 500, s->y = 400;
  bullet();
  BulletsHitSmallEnemies();
  bigenemies* e = BigEnemyList.AddLast();
  e->x = 500, e->y = 400, e->WhatType = 4;
  bullet();
  BulletsHitBigEnemies();
  EnemyBullets* f = EnemyBulletList.AddLast();
  f->x = 500, f->y = 400;
  bullet();
  BulletsHitEnemyBullets();
  EXPECT_EQ(rec.played, (std::vector<std::string>{"enemyexplodesndsmall", "enemyexplodesndbig",
                                                   "bulletexplodesnd"}));
  rec.Clear();
  PlayerX = 500, PlayerY = 400;
  f = EnemyBulletList.AddLast();
  f->x = 500, f->y = 400;
  e = BigEnemyList.AddLast();
  e->x = 500, e->y = 400;
  EnemyBulletsHitPlayer();
  EnemiesRamPlayer();
  EXPECT_EQ(rec.Count("PlayerExplodeSnd"), 2);  // both hits, in one frame
}

}  // namespace
