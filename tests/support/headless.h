// The common start of a headless game test.
#pragma once

// Headless platform, every global at its start value, the trig tables filled as start-up fills
// them, the given seed, and a game in its first round: stage 0, wave 1, four lives, the next
// life at 50000, the play's own sounds on and every dock open.
void StartHeadlessGame(int seed);
