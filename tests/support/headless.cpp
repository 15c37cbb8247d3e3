#include "headless.h"

#include <gtest/gtest.h>

#include "game.h"

void StartHeadlessGame(int seed) {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  FillTrigTables();
  SeedRandomGenerator(seed);
  DemoMode = 0;
  Stage = 0;
  Wave = 1;
  Lives = 4;
  NextLifeScore = 50000;
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
}

std::vector<uint32_t> ReadWholeFrame() {
  std::vector<uint32_t> out;
  out.reserve(static_cast<size_t>(kScreenWidth) * kScreenHeight);
  for (int y = 0; y < kScreenHeight; ++y)
    for (int x = 0; x < kScreenWidth; ++x) out.push_back(BackBufferPixel(x, y));
  return out;
}

bool OpenHeadlessScreen() {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  RegisterBuiltInMedia();
  return OpenGraphics(1024, 768, 0, 60) == 1;
}

int CountFrames(const std::function<void()>& body, const std::function<void(int)>& onFrame,
                int limit) {
  int frames = 0;
  bool overLimit = false;
  SetPresentHook([&](int64_t f) {
    ++frames;
    if (onFrame) onFrame(frames);
    if (frames >= limit) {
      overLimit = true;
      throw StopRun{f};
    }
  });
  try {
    body();
  } catch (const StopRun&) {
    if (overLimit) ADD_FAILURE() << "still running after " << limit << " frames";
  }
  SetPresentHook(nullptr);
  return frames;
}
