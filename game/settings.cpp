#include "game.h"

// Not built yet.

void LoadSettings() {  }
void SaveSettings() {  }
