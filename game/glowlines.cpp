#include "tpoly.h"

// Not built yet.

int TPoly::Line(TImage*, int, float, float, int32_t, float, float, int32_t, float, uint8_t, uint8_t) { return 0; }
int TPoly::_Begin() { return 0; }
int TPoly::_End() { return 0; }
int TPoly::Initialise() { return 0; }
int TPoly::GetFrame(TImage*, int, int, int) { return 0; }
int TPoly::Draw(TImage*, int, const std::vector<float>&, int, int) { return 0; }
