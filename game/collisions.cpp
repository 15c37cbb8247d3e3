#include "game.h"

// Not built yet.

int BoxesOverlap(int /*x1*/, int /*y1*/, int /*w1*/, int /*h1*/, int /*x2*/, int /*y2*/, int /*w2*/, int /*h2*/) { return 0; }
int BulletsHitSmallEnemies() { return 0; }
int BulletsHitBigEnemies() { return 0; }
int BulletsHitEnemyBullets() { return 0; }
int EnemyBulletsHitPlayer() { return 0; }
int EnemiesRamPlayer() { return 0; }
