#include "game.h"

// Not built yet.

int RedefineKeys() { return 0; }
int NameEntry() { return 0; }
int OptionsScreen() { return 0; }
