#include "game.h"

// Not built yet.

void Intro() {  }
void UpdateIntroStars() {  }
void DrawIntroLogo() {  }
void OnlineWarning() {  }
