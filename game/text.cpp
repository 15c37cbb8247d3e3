#include "game.h"

// Not built yet.

void DrawYellowText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawRedText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawBlueText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawCyanText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawGreenText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawNarrowYellowText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
void DrawMediumYellowText(const std::string& /*text*/, float /*column*/, float /*row*/) {  }
