#include "game.h"

// Not built yet.

int CreateBigEnemy(int /*x*/, int /*y*/, int /*heading*/, int /*parts*/, int /*kind*/) { return 0; }
int DrawBigEnemies() { return 0; }
int UpdateBigEnemies() { return 0; }
int FireEnemyBullet(int /*x*/, int /*y*/, int /*kind*/) { return 0; }
int UpdateEnemyBullets() { return 0; }
int ShatterEnemyBullets() { return 0; }
int UpdateEnemyExplode() { return 0; }
int CreateEnemyExplode(int /*a*/, int /*x*/, int /*y*/) { return 0; }
