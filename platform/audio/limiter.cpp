// The peak limiter: the mix's last step, on the mixer's thread.
#include <algorithm>
#include <cmath>

#include "audio/audio.h"

PeakLimiter::PeakLimiter(int rate, int channels)
    : channels_(std::max(1, channels)),
      lookahead_(std::max(2, static_cast<int>(std::lround(rate * 0.002)))),
      release_(1.0 - std::exp(-1.0 / (std::max(1, rate) * 0.08))),
      delay_(static_cast<size_t>(lookahead_) * static_cast<size_t>(channels_), 0.0f),
      wanted_(static_cast<size_t>(lookahead_), 1.0f),
      held_(static_cast<size_t>(lookahead_), 1.0),
      lastCut_(static_cast<size_t>(lookahead_)),
      heldSum_(lookahead_) {}

// Gains, frame by frame: the gain a frame needs to stay under the ceiling; the least of those
// over the look-ahead, let back up towards 1 no faster than the release; the output gain is the
// mean of that over the look-ahead, applied to the frame that entered a look-ahead ago. Every
// term of the mean is at most the gain that frame needs, so the output never passes the
// ceiling, and the gain glides down over the look-ahead instead of jumping.
void PeakLimiter::Process(float* samples, size_t frames) {
  const size_t span = static_cast<size_t>(lookahead_);
  const size_t ch = static_cast<size_t>(channels_);
  for (size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * ch;
    float peak = 0.0f;
    for (size_t c = 0; c < ch; ++c) peak = std::max(peak, std::fabs(frame[c]));
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;  // 1 for a NaN too
    if (wanted < 1.0f) lastCut_ = 0;
    else if (lastCut_ < span) ++lastCut_;
    wanted_[at_] = wanted;
    float least = 1.0f;
    if (lastCut_ < span)  // a frame in the look-ahead needs less than 1
      for (float w : wanted_) least = std::min(least, w);
    gain_ = std::min<double>(least, gain_ + (1.0 - gain_) * release_);
    heldSum_ += gain_ - held_[at_];
    held_[at_] = gain_;
    const float out = static_cast<float>(heldSum_ / lookahead_);

    float* in = &delay_[at_ * ch];
    const float* old = &delay_[((at_ + 1) % span) * ch];
    for (size_t c = 0; c < ch; ++c) {
      const float x = frame[c];
      in[c] = x;  // in place of the frame that went out a frame ago
      frame[c] = std::fmin(std::fmax(old[c] * out, -kCeiling), kCeiling);
    }
    at_ = (at_ + 1) % span;
    if (at_ == 0) {  // no drift in the running sum
      heldSum_ = 0;
      for (double h : held_) heldSum_ += h;
    }
  }
}
