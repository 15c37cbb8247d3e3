#pragma once

#include <string>
#include <vector>

#include "dsp.h"

struct Effect {
  std::string name;  // file name without ".ogg"
  Sound (*make)();
  bool loops;  // played in a loop: must join its end to its start without a click
};

std::vector<Effect> AllEffects();

// The two music loops.
Sound MakeGameMusic();
Sound MakeMenuMusic();
