#include "game.h"

// Not built yet.

int ScanKeyHits() { return 0; }
int WaitForKeyDown() { return 0; }
int DrawKeyName(const std::string& /*label*/, int /*key*/, int /*x*/, int /*y*/, int /*labelOnly*/) { return 0; }
int DrawHeading() { return 0; }
