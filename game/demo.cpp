#include "game.h"

// Not built yet.

int LoadGhost() { return 0; }
void DemoStep() {  }
