#include "game.h"

// Not built yet.

void LoadLinePicture(const DataLabel& /*label*/, int* /*lines*/, int /*capacity*/, int* /*count*/) {  }
int DrawTitleWord1(int /*xOffset*/) { return 0; }
int DrawTitleWord2(int /*xOffset*/) { return 0; }
int DrawCutScenePicture() { return 0; }
int DrawSceneDetailA() { return 0; }
int DrawSceneDetailB() { return 0; }
int DrawBetaPicture() { return 0; }
