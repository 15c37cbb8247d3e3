// The program's start-up and title screen played headless, every frame drawn as a window would
// draw it: prints the drawing time per frame over the title screen and, with --capture DIR,
// saves chosen frames as DIR/frame-N.png (to compare the drawing before and after a change).
//
//   zorvath_bench_title [--frames N] [--capture DIR] [--every K]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "game.h"
#include "sdl_internal.h"

int main(int argc, char** argv) {
  int frames = 2400;
  int every = 150;
  std::string capture;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--every") && i + 1 < argc) every = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--capture") && i + 1 < argc) capture = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--capture DIR] [--every K]\n", argv[0]);
      return 2;
    }
  }
  char tmpl[] = "/tmp/zorvath-title-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir || chdir(dir) != 0) return 1;
  {
    std::ofstream settings("Settings.dat", std::ios::binary);
    settings.write("\0\0", 2);  // the online notice already seen, a window
  }
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  sdlplat::SetRenderEveryFrame(true);

  using Clock = std::chrono::steady_clock;
  const int titleFrom = 480;  // the loading wait and the intro are over by then
  Clock::time_point last = Clock::now();
  double seconds = 0;
  SetPresentHook([&](int64_t f) {
    Clock::time_point now = Clock::now();
    if (f > titleFrom) seconds += std::chrono::duration<double>(now - last).count();
    if (!capture.empty() && f >= titleFrom && (f - titleFrom) % every == 0)
      CaptureBackBuffer(capture + "/frame-" + std::to_string(f) + ".png");
    if (f >= titleFrom + frames) throw StopRun{f};
    last = Clock::now();
  });
  try {
    GameMain();
  } catch (const StopRun&) {
  } catch (const ProgramEnded&) {
  }
  std::remove("Settings.dat");
  if (chdir("/") == 0) rmdir(dir);
  const sdlplat::StaticLayerCounts layer = sdlplat::GetStaticLayerCounts();
  std::printf("title screen, headless: %.3f ms a frame over %d frames\n", seconds * 1000 / frames, frames);
  std::printf("  frames drawn from the static layer: %lld, layers made: %lld\n",
              static_cast<long long>(layer.framesFromLayer), static_cast<long long>(layer.builds));
  return 0;
}
