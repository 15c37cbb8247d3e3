// Built-in data tables (line pictures, the ghost flight, the key-name table).
#pragma once

#include "platform.h"

// Line pictures: a count n, then n records of 8 ints.
extern const DataLabel CommanderPicture1, CommanderPicture2, CommanderPicture3, CommanderPicture4;
extern const DataLabel TitleWord1, TitleWord2, IntroLogo, BetaPicture;
extern const DataLabel HeadingScores, HeadingOptions, HeadingInstructions, HeadingRedefineKeys,
    HeadingNameEntry, HeadingCredits;

// The recorded demo flight (floats).
extern const DataLabel GhostMovementData;

// The key-name table: 104 rows of (code, name).
extern const DataLabel KeyNameTable;
