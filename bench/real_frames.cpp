// The real program, timed frame by frame: the game's own start-up in a real window (the platform
// in its real mode, real pacing, real sound), with the time of every frame presented taken from
// a monotonic clock. Someone (bench/measure-frames, with xdotool) plays it meanwhile. After the
// given seconds it prints the frame intervals from the first frame of the title screen on:
// p50, p99 and the longest, apart from the frames that hold one of the game's own waits
// (SleepMillis, such as the 25 ms pause when a life is lost), which are counted on their own.
//
//   zorvath_bench_frames [--seconds N] [--from-second S] [--intervals FILE]
// Linked with --wrap of SleepMillis (by its C++ symbol name), so that the game's waits are seen.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game.h"

// SleepMillis(int) by its symbol name: the wrapper sees every wait, then the platform's own waits.
extern "C" void __real__Z11SleepMillisi(int ms);

namespace {

using Clock = std::chrono::steady_clock;
bool g_waitedThisFrame = false;

struct Interval {
  double ms;
  bool ownWait;
  double at;  // seconds since the start
};

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p / 100.0 * static_cast<double>(v.size())));
  return v[i];
}

}  // namespace

extern "C" void __wrap__Z11SleepMillisi(int ms) {
  if (ms > 0) g_waitedThisFrame = true;
  __real__Z11SleepMillisi(ms);
}

int main(int argc, char** argv) {
  double seconds = 90, fromSecond = 11;
  const char* dump = nullptr;  // every interval, one a line: seconds since the start, ms, own wait
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) seconds = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--from-second") && i + 1 < argc) fromSecond = std::atof(argv[++i]);
    else if (!std::strcmp(argv[i], "--intervals") && i + 1 < argc) dump = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--seconds N] [--from-second S] [--intervals FILE]\n", argv[0]);
      return 2;
    }
  }
  if (chdir(ExecutableFolder().c_str()) != 0) return 1;
  PlatformSetMode(PlatformMode::Real);

  const Clock::time_point start = Clock::now();
  Clock::time_point last{};
  bool haveLast = false;
  std::vector<Interval> intervals;
  intervals.reserve(static_cast<size_t>(seconds * 70));
  SetPresentHook([&](int64_t) {
    const Clock::time_point now = Clock::now();
    const double since = std::chrono::duration<double>(now - start).count();
    if (since >= fromSecond) {
      if (haveLast) intervals.push_back({std::chrono::duration<double, std::milli>(now - last).count(), g_waitedThisFrame, since});
      last = now;
      haveLast = true;
    }
    g_waitedThisFrame = false;
    if (since < seconds) return;

    if (FILE* f = dump ? std::fopen(dump, "w") : nullptr) {
      for (const Interval& i : intervals) std::fprintf(f, "%.3f %.3f %d\n", i.at, i.ms, i.ownWait ? 1 : 0);
      std::fclose(f);
    }
    std::vector<double> plain;
    int ownWaits = 0;
    double ownWaitMax = 0;
    for (const Interval& i : intervals) {
      if (i.ownWait) {
        ++ownWaits;
        ownWaitMax = std::max(ownWaitMax, i.ms);
      } else {
        plain.push_back(i.ms);
      }
    }
    const auto over = [&plain](double ms) { return std::count_if(plain.begin(), plain.end(), [ms](double v) { return v > ms; }); };
    std::printf("frames of the real program in a window (%.0f s from second %.0f): %zu frames, %.1f a second\n",
                seconds - fromSecond, fromSecond, intervals.size(), static_cast<double>(intervals.size()) / (seconds - fromSecond));
    std::printf("  frame interval p50 %.2f ms, p99 %.2f ms, max %.2f ms (targets: p99 at most 17.5 ms, none over 20 ms)\n",
                Percentile(plain, 50), Percentile(plain, 99), plain.empty() ? 0.0 : *std::max_element(plain.begin(), plain.end()));
    std::printf("  intervals over 17.5 ms: %ld, over 20 ms: %ld; holding the game's own waits: %d (longest %.1f ms)\n",
                static_cast<long>(over(17.5)), static_cast<long>(over(20.0)), ownWaits, ownWaitMax);
    std::string late;
    for (const Interval& i : intervals)
      if (!i.ownWait && i.ms > 20.0 && late.size() < 400) late += " " + std::to_string(static_cast<int>(i.ms)) + " ms at " + std::to_string(static_cast<int>(i.at)) + " s;";
    if (!late.empty()) std::printf("  over 20 ms:%s\n", late.c_str());
    std::fflush(stdout);
    std::_Exit(0);
  });
  ProgramEntry();
  return 0;
}
