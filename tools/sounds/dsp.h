// Small building blocks of the sound generator: oscillators, envelopes, filters, effects.
// Everything is deterministic: noise comes from a seeded generator, never from the clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

using Buffer = std::vector<float>;

// A mono or interleaved-stereo sound ready for encoding.
struct Sound {
  int channels = 1;
  std::vector<float> samples;  // interleaved when channels is 2
  size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// xorshift32: the one noise source of the generator.
class Rng {
 public:
  explicit Rng(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  float Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // [0, 1)
  float Bipolar() { return Uniform() * 2.0f - 1.0f; }                                 // [-1, 1)

 private:
  uint32_t s_;
};

inline size_t Samples(double seconds) { return static_cast<size_t>(seconds * kRate + 0.5); }
inline double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }
inline float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float Lerp(float a, float b, float t) { return a + (b - a) * t; }
// Exponential glide from a to b over t in [0, 1].
inline double ExpGlide(double a, double b, double t) { return a * std::pow(b / a, t); }

// Band-limited-ish oscillators driven by a phase in cycles [0, 1), each centred on zero.
float Saw(double phase, double dt);
float Square(double phase, double dt, double width = 0.5);
float Triangle(double phase);
inline float Sine(double phase) { return static_cast<float>(std::sin(kTwoPi * phase)); }

// Phase accumulator with a frequency that may change every sample.
struct Osc {
  double phase = 0.0;
  double Step(double hz) {
    double p = phase;
    phase += hz / kRate;
    phase -= std::floor(phase);
    return p;
  }
};

// Attack / decay envelope: linear attack, exponential decay to silence.
float AD(double t, double attack, double decay);
// Attack / hold / release envelope for notes of a given length.
float AHR(double t, double attack, double hold, double release);

// Chamberlin state-variable filter (2x oversampled for stability at high cutoffs).
struct Svf {
  float low = 0, band = 0, high = 0;
  float Process(float in, float cutoffHz, float q);  // returns the low-pass; band/high kept
};

struct OnePole {
  float z = 0;
  float Low(float in, float cutoffHz);
  float High(float in, float cutoffHz) { return in - Low(in, cutoffHz); }
};

// Feedback delay line (single tap).
struct Delay {
  std::vector<float> line;
  size_t pos = 0;
  explicit Delay(size_t n = 1) : line(n, 0.0f) {}
  float Read() const { return line[pos]; }
  void Write(float v) {
    line[pos] = v;
    pos = (pos + 1) % line.size();
  }
};

// A small stereo reverb: parallel combs into series all-passes, per channel.
class Reverb {
 public:
  Reverb(float roomSize, float damping, int spread = 23);
  void Process(float inL, float inR, float& outL, float& outR);

 private:
  struct Comb {
    Delay d;
    float store = 0;
  };
  std::vector<Comb> combL_, combR_;
  std::vector<Delay> apL_, apR_;
  float feedback_, damp_;
};

// Gain so that the peak of the buffer is `peak`.
void Normalize(std::vector<float>& x, float peak);
float Peak(const std::vector<float>& x);
// Soft saturation.
inline float Drive(float x, float amount) { return std::tanh(x * amount) / std::tanh(amount); }
// Short fade in/out to keep one-shots free of clicks.
void FadeEdges(std::vector<float>& x, double inSeconds, double outSeconds);

// Takes away what is left of an offset (the mean of each channel): a constant from a sound that
// loops, so its seam stays as it was; from a one-shot, a bump as long as the sound that starts
// and ends at zero, so its edges stay silent.
void RemoveOffset(Sound& s, bool loops);
// The mean of one channel.
double Offset(const Sound& s, int channel);

// A mono sound from a buffer, normalised to a safe peak.
Sound MonoSound(Buffer x, float peak = 0.89f);
