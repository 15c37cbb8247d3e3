#include "game.h"

// Not built yet.

void PlayerInput() {  }
void MovePlayer() {  }
void PlayerPhysics() {  }
