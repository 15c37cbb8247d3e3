#include "game.h"

// Not built yet.

int CutScene(int /*picture*/, int /*voice*/) { return 0; }
