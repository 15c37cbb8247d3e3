#include "game.h"

// Not built yet.

void CountEnemies() {  }
void RoundControl() {  }
