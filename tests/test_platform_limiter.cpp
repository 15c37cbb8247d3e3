// The window's frame limiter, driven by a fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "frame_limiter.h"

namespace {

// A clock that moves only when the limiter sleeps or the "game" works.
struct FakeClock {
  int64_t now = 5'000'000;
  int64_t slept = 0;
  int sleeps = 0;
  int64_t oversleep = 0;  // how much later than asked each sleep wakes
};

class LimiterTest : public ::testing::Test {
 protected:
  FakeClock clock;
  FrameLimiter limiter{[this] { return clock.now; },
                       [this](int64_t us) {
                         clock.now += us + clock.oversleep;
                         clock.slept += us;
                         ++clock.sleeps;
                       }};

  // Runs frames that each take `workUs` of game time; returns the length of each frame.
  std::vector<int64_t> Run(int frames, int64_t workUs) {
    std::vector<int64_t> lengths;
    int64_t last = clock.now;
    for (int i = 0; i < frames; ++i) {
      clock.now += workUs;
      limiter.EndFrame();
      lengths.push_back(clock.now - last);
      last = clock.now;
    }
    return lengths;
  }
};

TEST_F(LimiterTest, SixtyFramesASecondEvenlySpaced) {
  limiter.EndFrame();  // the first frame starts the schedule
  int64_t start = clock.now;
  std::vector<int64_t> lengths = Run(600, 3000);
  EXPECT_EQ(clock.now - start, 10'000'000);  // 600 frames: exactly 10 s
  for (int64_t len : lengths) {  // each a sixtieth of a second, to the microsecond
    EXPECT_GE(len, 16666);
    EXPECT_LE(len, 16667);
  }
  EXPECT_GT(clock.sleeps, 0);  // the wait is a sleep
}

TEST_F(LimiterTest, ALateFrameIsNotMadeUpByABurst) {
  limiter.EndFrame();
  Run(10, 2000);
  clock.now += 80'000;  // the game stalls for 80 ms
  limiter.EndFrame();
  std::vector<int64_t> after = Run(30, 2000);
  for (int64_t len : after) EXPECT_GE(len, 16000);
  for (int64_t len : after) EXPECT_LE(len, 17000);
}

TEST_F(LimiterTest, SleepGranularityDoesNotSlowTheAverage) {
  clock.oversleep = 300;  // every sleep wakes 0.3 ms late
  limiter.EndFrame();
  int64_t start = clock.now;
  Run(600, 1000);
  // The schedule is kept: 600 frames take 10 s plus at most one wake-up delay.
  EXPECT_LE(clock.now - start, 10'000'000 + 300);
  EXPECT_GE(clock.now - start, 10'000'000);
}

TEST_F(LimiterTest, ASleepThatWakesAFewMillisecondsLateIsMadeUpByTheNextFrame) {
  // A busy machine wakes a sleeper a millisecond or a few late now and then: the next frame is
  // that much shorter, so the game keeps 60 frames a second and its picture its schedule.
  for (int64_t lateUs : {1500, 3000, 4000}) {
    limiter.Reset();
    limiter.EndFrame();
    const int64_t start = clock.now;
    Run(3, 1000);
    clock.oversleep = lateUs;  // this one sleep wakes late
    clock.now += 1000;
    limiter.EndFrame();
    clock.oversleep = 0;
    const std::vector<int64_t> next = Run(2, 1000);
    EXPECT_EQ(next[0], 16667 - lateUs) << lateUs;
    EXPECT_EQ(clock.now - start, 100'000) << lateUs;  // six frames: a tenth of a second
  }
}

TEST_F(LimiterTest, ResetStartsAFreshScheduleWithoutWaiting) {
  limiter.EndFrame();
  Run(5, 1000);
  clock.now += 1'000'000;
  limiter.Reset();
  int64_t before = clock.now;
  limiter.EndFrame();
  EXPECT_EQ(clock.now, before);
  std::vector<int64_t> lengths = Run(3, 1000);
  EXPECT_EQ(lengths, (std::vector<int64_t>{16667, 16667, 16666}));
}

}  // namespace
