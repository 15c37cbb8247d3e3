#include "game.h"

// Not built yet.

void CreateStars() {  }
void DrawStars() {  }
void DrawWarpStars() {  }
