// Shared set-up of the gameplay tests: a clean game state with the trig tables filled as the
// start-up fills them, sounds of the play switched on and a fixed seed.
#pragma once

#include <gtest/gtest.h>

#include "game.h"

class GameplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ResetGameState();
    FillTrigTables();
    DemoMode = 0;
    Stage = 0;
    Wave = 1;
    SeedRandomGenerator(1234);
  }
  void TearDown() override { ResetGameState(); }
};

template <class T>
std::vector<T*> Items(const TList<T>& list) {
  std::vector<T*> out;
  for (T* r : list) out.push_back(r);
  return out;
}
