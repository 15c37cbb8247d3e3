#include "gamedata.h"

// Not written yet.

namespace {
const DataItem kEmpty[] = {0, ""};
}

const DataLabel KeyNameTable = {kEmpty, 2};
