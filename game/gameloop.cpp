#include "game.h"

// Not built yet.

int PlayGame() { return 0; }
int ResetPlayer() { return 0; }
int InGameExitPrompt() { return 0; }
