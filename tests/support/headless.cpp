#include "headless.h"

#include "game.h"

void StartHeadlessGame(int seed) {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  FillTrigTables();
  SeedRandomGenerator(seed);
  DemoMode = 0;
  Stage = 0;
  Wave = 1;
  Lives = 4;
  NextLifeScore = 50000;
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
}
