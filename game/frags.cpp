#include "game.h"

// Not built yet.

void CreatePlayerFrags(int /*x*/, int /*y*/, int /*n*/) {  }
void CreateBulletFrags(int /*x*/, int /*y*/, int /*n*/) {  }
void CreateEnemyFrags(int /*x*/, int /*y*/, int /*n*/, int /*kind*/) {  }
void UpdateFrags() {  }
void UpdateBulletFrags() {  }
void UpdateEnemyFrags() {  }
