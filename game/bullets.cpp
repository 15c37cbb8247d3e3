#include "game.h"

// Not built yet.

void PlayerShoot() {  }
void UpdateBullets() {  }
