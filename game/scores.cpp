#include "game.h"

// Not built yet.

int ScoresScreen() { return 0; }
