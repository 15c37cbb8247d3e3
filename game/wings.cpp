#include "game.h"

// Not built yet.

int WithinRadius(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/, int /*r*/) { return 0; }
void HitWings() {  }
