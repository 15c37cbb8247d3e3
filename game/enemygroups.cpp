#include "game.h"

// Not built yet.

int SpawnGroup(int /*kind*/) { return 0; }
int CreateGroup(int /*x*/, int /*y*/, int /*ident*/, int /*radius*/, int /*kind*/) { return 0; }
int UpdateSmallEnemies() { return 0; }
int AssembleGroup(int /*ident*/) { return 0; }
int ClearSmallEnemies() { return 0; }
