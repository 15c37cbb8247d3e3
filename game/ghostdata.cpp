#include "gamedata.h"

// Not recorded yet.

namespace {
const DataItem kEmpty[] = {0.0f};
}

const DataLabel GhostMovementData = {kEmpty, 1};
