#include "game.h"

// Not built yet.

int ProgramEntry() { return 0; }
int GameMain() { return 0; }
