#include "game.h"

// Not built yet.

void GetReady() {  }
void WellDone() {  }
void LifeLost() {  }
void GameOver() {  }
void CheckExtraLife() {  }
