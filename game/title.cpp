#include "game.h"

// Not built yet.

int TitleScreen() { return 0; }
