/*
 * Gives each picture label the same one-element array holding zero, so code such as ScoresScreen
 * can pass a label like HeadingScores to LoadLinePicture.
 */
#include "gamedata.h"

// Not made yet.

namespace {
// The 1 in each label below matches this array's single element.
const DataItem kEmpty[] = {0};
}

const DataLabel CommanderPicture1 = {kEmpty, 1};
const DataLabel CommanderPicture2 = {kEmpty, 1};
const DataLabel CommanderPicture3 = {kEmpty, 1};
const DataLabel CommanderPicture4 = {kEmpty, 1};
const DataLabel TitleWord1 = {kEmpty, 1};
const DataLabel TitleWord2 = {kEmpty, 1};
const DataLabel IntroLogo = {kEmpty, 1};
const DataLabel BetaPicture = {kEmpty, 1};
const DataLabel HeadingScores = {kEmpty, 1};
const DataLabel HeadingOptions = {kEmpty, 1};
const DataLabel HeadingInstructions = {kEmpty, 1};
const DataLabel HeadingRedefineKeys = {kEmpty, 1};
const DataLabel HeadingNameEntry = {kEmpty, 1};
const DataLabel HeadingCredits = {kEmpty, 1};
