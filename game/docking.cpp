#include "game.h"

// Not built yet.

void PrepareDocking() {  }
void DockingProcedure() {  }
