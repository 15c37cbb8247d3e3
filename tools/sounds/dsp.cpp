/*
 * Computes sound sample by sample, then finishes whole buffers. The oscillators and envelopes
 * depend only on the phase or time passed in, while the filters and the reverb carry state between
 * calls, so their samples must arrive in order and separate signals need separate instances. The
 * buffer functions work in place, and MonoSound wraps a scaled buffer as a Sound whose offset can
 * be measured and removed per channel.
 */
#include "dsp.h"

#include <algorithm>

namespace {

// Polynomial band-limited step: smooths the jumps of saw and square waves.
double PolyBlep(double t, double dt) {
  if (dt <= 0) return 0;
  // First sample after the jump: the correction runs from -1 at t = 0 up to 0 at t = dt. Saw at
  // phase 0 thus gives -1 - (-1) = 0, the middle of its jump.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

float Saw(double phase, double dt) {
  return static_cast<float>(2.0 * phase - 1.0 - PolyBlep(phase, dt));
}

float Square(double phase, double dt, double width) {
  double v = phase < width ? 1.0 : -1.0;
  v += PolyBlep(phase, dt);
  double p2 = phase - width;
  // Wrapping puts the falling edge at p2 = 0: with width 0.25, phase 0.1 becomes 0.85.
  if (p2 < 0) p2 += 1.0;
  v -= PolyBlep(p2, dt);
  // A pulse narrower or wider than half the cycle sits off zero by 2 * width - 1: take that
  // away, or every filter after it passes it on as an offset.
  return static_cast<float>(v - (2.0 * width - 1.0));
}

float Triangle(double phase) {
  return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
}

float AD(double t, double attack, double decay) {
  if (t < 0) return 0;
  // A zero attack never gets here, so nothing divides by zero.
  if (t < attack) return static_cast<float>(t / attack);
  return static_cast<float>(std::exp(-(t - attack) / decay));
}

float AHR(double t, double attack, double hold, double release) {
  if (t < 0) return 0;
  if (t < attack) return static_cast<float>(t / attack);
  if (t < attack + hold) return 1.0f;
  double r = (t - attack - hold) / release;
  return r >= 1.0 ? 0.0f : static_cast<float>((1.0 - r) * (1.0 - r));
}

float Svf::Process(float in, float cutoffHz, float q) {
  // The angle is halved because the loop runs twice per input sample.
  float f = 2.0f * static_cast<float>(std::sin(kPi * std::min(cutoffHz, 16000.0f) / (2.0 * kRate)));
  float damp = 1.0f / std::max(q, 0.5f);
  for (int i = 0; i < 2; ++i) {
    low += f * band;
    high = in - low - damp * band;
    band += f * high;
  }
  return low;
}

float OnePole::Low(float in, float cutoffHz) {
  // The share of the gap to the input closed per sample: 0 at a cutoff of 0, nearing 1 as it
  // rises.
  float a = 1.0f - static_cast<float>(std::exp(-kTwoPi * cutoffHz / kRate));
  z += a * (in - z);
  return z;
}

Reverb::Reverb(float roomSize, float damping, int spread) : feedback_(roomSize), damp_(damping) {
  static const int combs[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
  static const int aps[] = {556, 441, 341, 225};
  for (int c : combs) {
    combL_.push_back(Comb{Delay(static_cast<size_t>(c)), 0});
    // Both channels get the same mono input; only the longer right-hand lines (1139 against 1116
    // for a spread of 23) make them differ.
    combR_.push_back(Comb{Delay(static_cast<size_t>(c + spread)), 0});
  }
  for (int a : aps) {
    apL_.emplace_back(static_cast<size_t>(a));
    apR_.emplace_back(static_cast<size_t>(a + spread));
  }
}

void Reverb::Process(float inL, float inR, float& outL, float& outR) {
  float in = (inL + inR) * 0.015f;
  auto run = [&](std::vector<Comb>& combs, std::vector<Delay>& aps) {
    float acc = 0;
    for (Comb& c : combs) {
      // Read must precede Write, which overwrites this slot and moves on.
      float y = c.d.Read();
      c.store = y * (1.0f - damp_) + c.store * damp_;
      c.d.Write(in + c.store * feedback_);
      acc += y;
    }
    for (Delay& ap : aps) {
      float b = ap.Read();
      ap.Write(acc + b * 0.5f);
      acc = b - acc;
    }
    return acc;
  };
  outL = run(combL_, apL_);
  outR = run(combR_, apR_);
}

float Peak(const std::vector<float>& x) {
  float p = 0;
  for (float v : x) p = std::max(p, std::fabs(v));
  return p;
}

void Normalize(std::vector<float>& x, float peak) {
  float p = Peak(x);
  // Silence stays as it is, since there is no peak to divide by.
  if (p <= 0) return;
  float g = peak / p;
  for (float& v : x) v *= g;
}

void FadeEdges(std::vector<float>& x, double inSeconds, double outSeconds) {
  size_t in = std::min(x.size(), Samples(inSeconds));
  size_t out = std::min(x.size(), Samples(outSeconds));
  // Over 4 samples the gains are 0, 0.25, 0.5, 0.75. Fades that overlap multiply.
  for (size_t i = 0; i < in; ++i) x[i] *= static_cast<float>(i) / static_cast<float>(in);
  for (size_t i = 0; i < out; ++i) x[x.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(out);
}

double Offset(const Sound& s, int channel) {
  const size_t frames = s.Frames();
  if (frames == 0) return 0.0;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) sum += s.samples[i * static_cast<size_t>(s.channels) + static_cast<size_t>(channel)];
  return sum / static_cast<double>(frames);
}

void RemoveOffset(Sound& s, bool loops) {
  const size_t frames = s.Frames();
  // One frame would make frames - 1 zero in the division below.
  if (frames < 2) return;
  for (int ch = 0; ch < s.channels; ++ch) {
    const double mean = Offset(s, ch);
    for (size_t i = 0; i < frames; ++i) {
      // A raised cosine averages one half: twice the mean at its top.
      const double shape = loops ? 1.0 : 1.0 - std::cos(kTwoPi * static_cast<double>(i) / static_cast<double>(frames - 1));
      s.samples[i * static_cast<size_t>(s.channels) + static_cast<size_t>(ch)] -= static_cast<float>(mean * shape);
    }
  }
}

Sound MonoSound(Buffer x, float peak) {
  Normalize(x, peak);
  Sound s;
  s.channels = 1;
  s.samples = std::move(x);
  return s;
}
