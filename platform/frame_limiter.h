// The frame limiter of the windowed display: 60 frames a second, evenly spaced (frames of 16667,
// 16667 and 16666 us: 50 ms every three frames), measured against a monotonic clock, sleeping for
// what is left of each frame. The clock and the sleep are injected so that the pacing can be tested.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

class FrameLimiter {
 public:
  using NowMicros = std::function<int64_t()>;         // a monotonic clock in microseconds
  using SleepMicros = std::function<void(int64_t)>;   // sleeps about that long

  // A frame that ends later than this after its due time starts the schedule afresh instead of
  // being made up by a shorter next frame. A quarter of a frame: a sleep that a busy machine
  // wakes a millisecond or a few late (common under an X server on a shared machine) is made up,
  // while a frame held up for longer (a game's own pause, a slow frame) is not.
  static constexpr int64_t kLateSlackMicros = 4000;

  FrameLimiter(NowMicros now, SleepMicros sleep) : now_(std::move(now)), sleep_(std::move(sleep)) {}

  // Forgets the schedule: the next EndFrame starts a new one without waiting.
  void Reset() {
    started_ = false;
    phase_ = 0;
  }

  // Ends the current frame: sleeps until its due time, then starts the next frame.
  void EndFrame() {
    int64_t t = now_();
    if (!started_) {
      started_ = true;
      frameStart_ = t;
      return;
    }
    int64_t due = frameStart_ + kPatternMicros[phase_];
    phase_ = (phase_ + 1) % 3;
    // Sleep (never spin) until the due time; a sleep that wakes early sleeps again.
    for (int tries = 0; t < due && tries < 100; ++tries) {
      sleep_(due - t);
      t = now_();
    }
    // On time, or woken a little late: keep the schedule. Late: the next frame is measured from
    // now, so a slow frame never causes a burst of short ones.
    frameStart_ = (t - due > kLateSlackMicros) ? t : due;
  }

  // Length in microseconds of the frame that the next EndFrame closes (16667, 16667, 16666, ...).
  int64_t NextFrameMicros() const { return kPatternMicros[phase_]; }

 private:
  static constexpr int64_t kPatternMicros[3] = {16667, 16667, 16666};
  NowMicros now_;
  SleepMicros sleep_;
  bool started_ = false;
  int64_t frameStart_ = 0;
  int phase_ = 0;
};
