// The game's sound effects, synthesised from oscillators, noise and filters.
#include "effects.h"

#include <algorithm>
#include <functional>

namespace {

// Runs a per-sample generator for n samples.
Buffer Render(size_t n, const std::function<float(size_t, double)>& gen) {
  Buffer out(n);
  for (size_t i = 0; i < n; ++i) out[i] = gen(i, static_cast<double>(i) / kRate);
  return out;
}

// Runs a generator twice round a loop of n samples and keeps the second lap: every filter and
// oscillator then enters the loop in the state in which it leaves it, so the loop has no seam.
// The generator must be periodic in n itself (noise tables indexed modulo n, frequencies that
// fit a whole number of cycles into the loop).
Buffer RenderLoop(size_t n, const std::function<float(size_t, double)>& gen) {
  Buffer out(n);
  for (size_t i = 0; i < 2 * n; ++i) {
    size_t k = i % n;
    float v = gen(k, static_cast<double>(k) / kRate);
    if (i >= n) out[k] = v;
  }
  return out;
}

Buffer NoiseTable(size_t n, uint32_t seed) {
  Rng rng(seed);
  Buffer t(n);
  for (float& v : t) v = rng.Bipolar();
  return t;
}

// Mono reverb send: mixes `wet` of a room into the buffer (the buffer grows by `tail` seconds).
void AddReverb(Buffer& x, float room, float damp, float wet, double tail) {
  x.resize(x.size() + Samples(tail), 0.0f);
  Reverb rv(room, damp);
  for (float& v : x) {
    float l, r;
    rv.Process(v, v, l, r);
    v += wet * 0.5f * (l + r);
  }
}

void AddEcho(Buffer& x, double seconds, float feedback, float mix, double tail) {
  x.resize(x.size() + Samples(tail), 0.0f);
  Delay d(Samples(seconds));
  OnePole tone;
  for (float& v : x) {
    float e = d.Read();
    d.Write(v + tone.Low(e, 3500.0f) * feedback);
    v += e * mix;
  }
}

// Crackle: sparse random impulses whose rate falls with time, each a tiny decaying burst.
Buffer Crackle(size_t n, uint32_t seed, double rateStart, double decay) {
  Rng rng(seed);
  Buffer out(n, 0.0f);
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kRate;
    double rate = rateStart * std::exp(-t / decay);
    if (rng.Uniform() < rate / kRate) {
      float amp = 0.3f + 0.7f * rng.Uniform();
      size_t len = Samples(0.002 + 0.01 * rng.Uniform());
      for (size_t k = 0; k < len && i + k < n; ++k)
        out[i + k] += amp * rng.Bipolar() * static_cast<float>(1.0 - static_cast<double>(k) / len);
    }
  }
  return out;
}

// An explosion: filtered noise falling in brightness, a low boom and crackle.
Buffer Explosion(double seconds, uint32_t seed, double bright, double dull, double noiseDecay,
                 double boomHz, double boomDecay, double crackleRate) {
  size_t n = Samples(seconds);
  Rng rng(seed);
  Svf lp, lp2;
  Osc boom;
  Buffer crackle = Crackle(n, seed * 7u + 1u, crackleRate, seconds * 0.3);
  OnePole crackleTone;
  float brown = 0;
  Buffer out = Render(n, [&](size_t i, double t) {
    float white = rng.Bipolar();
    brown = brown * 0.985f + white * 0.15f;
    double sweep = std::min(1.0, t / (seconds * 0.7));
    float cutoff = static_cast<float>(ExpGlide(bright, dull, sweep));
    float body = lp2.Process(lp.Process(white * 0.6f + brown, cutoff, 0.8f), cutoff * 1.3f, 0.7f);
    float env = AD(t, 0.004, noiseDecay);
    double bhz = ExpGlide(boomHz, boomHz * 0.35, std::min(1.0, t / (boomDecay * 3)));
    float b = Sine(boom.Step(bhz)) * AD(t, 0.002, boomDecay);
    float c = crackleTone.Low(crackle[i], 2500.0f);
    return Drive(body * env * 1.6f + b * 1.1f + c * 0.5f * env, 1.5f);
  });
  FadeEdges(out, 0.0, 0.05);
  return out;
}

// ---- The effects -----------------------------------------------------------------------------

Sound PlayerShoot() {
  // Fired every few frames and restarted each time: a tight laser zap, mostly over in 70 ms.
  Osc sq, sub;
  Svf lp;
  Rng rng(11);
  Buffer x = Render(Samples(0.13), [&](size_t, double t) {
    double hz = ExpGlide(1900.0, 320.0, std::min(1.0, t / 0.11));
    float v = Square(sq.Step(hz), hz / kRate, 0.3) * 0.6f + Sine(sub.Step(hz * 0.5)) * 0.5f;
    v = lp.Process(v, static_cast<float>(ExpGlide(9000.0, 1500.0, std::min(1.0, t / 0.12))), 1.2f);
    float click = t < 0.004 ? rng.Bipolar() * static_cast<float>(1.0 - t / 0.004) : 0.0f;
    return v * AD(t, 0.0015, 0.035) + click * 0.4f;
  });
  FadeEdges(x, 0.0, 0.01);
  // Its pulse, centred on zero, peaks a little higher for its loudness.
  return MonoSound(x, 0.83f);
}

Sound EnemyShoot() {
  // A fireball thrown: a falling FM tone inside a puff of band-passed noise.
  Osc car, mod;
  Svf bp;
  Rng rng(23);
  Buffer x = Render(Samples(0.4), [&](size_t, double t) {
    double hz = ExpGlide(700.0, 140.0, std::min(1.0, t / 0.3));
    float m = Sine(mod.Step(hz * 1.5)) * static_cast<float>(2.5 * std::exp(-t / 0.12));
    float tone = static_cast<float>(std::sin(kTwoPi * car.Step(hz) + m));
    bp.Process(rng.Bipolar(), static_cast<float>(ExpGlide(2500.0, 400.0, std::min(1.0, t / 0.3))), 3.0f);
    float puff = bp.band;
    return tone * AD(t, 0.003, 0.09) * 0.7f + puff * AD(t, 0.002, 0.06) * 0.8f;
  });
  FadeEdges(x, 0.0, 0.03);
  return MonoSound(x, 0.8f);
}

Sound BulletExplode() {
  // A fireball shot down: a crisp crunchy pop.
  Rng rng(31);
  Svf hp;
  Osc drop;
  Buffer x = Render(Samples(0.4), [&](size_t, double t) {
    hp.Process(rng.Bipolar(), static_cast<float>(ExpGlide(6000.0, 900.0, std::min(1.0, t / 0.25))), 0.8f);
    float hiss = hp.high * AD(t, 0.001, 0.05);
    float thump = Sine(drop.Step(ExpGlide(520.0, 90.0, std::min(1.0, t / 0.12)))) * AD(t, 0.001, 0.06);
    return Drive(hiss * 0.9f + thump * 0.9f, 2.0f);
  });
  Buffer cr = Crackle(x.size(), 37, 900.0, 0.06);
  OnePole tone;
  for (size_t i = 0; i < x.size(); ++i) x[i] += tone.Low(cr[i], 5000.0f) * 0.35f * AD(i / double(kRate), 0.0, 0.1);
  FadeEdges(x, 0.0, 0.05);
  return MonoSound(x, 0.8f);
}

Sound EnemyExplodeSmall() {
  return MonoSound(Explosion(0.9, 41, 5000.0, 250.0, 0.17, 130.0, 0.12, 500.0), 0.8f);
}

Sound EnemyExplodeBig() {
  Buffer x = Explosion(2.1, 43, 6000.0, 120.0, 0.45, 85.0, 0.35, 700.0);
  // A second, later blast makes the big one roll.
  Buffer y = Explosion(1.6, 47, 3000.0, 100.0, 0.35, 60.0, 0.3, 300.0);
  size_t off = Samples(0.12);
  for (size_t i = 0; i < y.size() && i + off < x.size(); ++i) x[i + off] += y[i] * 0.6f;
  AddReverb(x, 0.8f, 0.4f, 0.35f, 0.4);
  FadeEdges(x, 0.0, 0.2);
  return MonoSound(x, 0.8f);
}

Sound PlayerExplode() {
  Buffer x = Explosion(2.8, 53, 7000.0, 90.0, 0.6, 70.0, 0.5, 900.0);
  // The ship's dying whine falls through the blast.
  Osc a, b;
  Svf lp;
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    double hz = ExpGlide(1200.0, 45.0, std::min(1.0, t / 1.6));
    float v = Saw(a.Step(hz), hz / kRate) * 0.5f + Saw(b.Step(hz * 1.012), hz / kRate) * 0.5f;
    v = lp.Process(v, static_cast<float>(hz * 4.0), 2.0f);
    x[i] += v * AHR(t, 0.01, 0.5, 1.3) * 0.45f;
  }
  AddReverb(x, 0.84f, 0.35f, 0.4f, 0.6);
  FadeEdges(x, 0.0, 0.3);
  return MonoSound(x, 0.8f);
}

Sound Blip() {
  // Two quick steps up: the get-ready blink and the typing click of name entry.
  Osc o;
  Svf lp;
  Buffer x = Render(Samples(0.1), [&](size_t, double t) {
    double hz = t < 0.035 ? 987.77 : 1975.53;
    float v = Square(o.Step(hz), hz / kRate, 0.25);
    v = lp.Process(v, 5000.0f, 0.8f);
    double local = t < 0.035 ? t : t - 0.035;
    return v * AD(local, 0.002, t < 0.035 ? 0.05 : 0.025);
  });
  FadeEdges(x, 0.001, 0.01);
  // A narrow pulse centred on zero peaks high for its loudness.
  return MonoSound(x, 0.87f);
}

// An FM bell: carrier and modulator with a falling modulation index.
Buffer Bell(double hz, double seconds, double ratio, double index, double decay, uint32_t) {
  Osc car, mod;
  return Render(Samples(seconds), [&](size_t, double t) {
    float m = Sine(mod.Step(hz * ratio)) * static_cast<float>(index * std::exp(-t / (decay * 0.5)));
    float v = static_cast<float>(std::sin(kTwoPi * car.Step(hz) + m));
    return v * AD(t, 0.001, decay);
  });
}

void MixAt(Buffer& dst, const Buffer& src, double at, float gain) {
  size_t off = Samples(at);
  if (dst.size() < off + src.size()) dst.resize(off + src.size(), 0.0f);
  for (size_t i = 0; i < src.size(); ++i) dst[off + i] += src[i] * gain;
}

Sound Ding() {
  Buffer x = Bell(1318.51, 1.0, 3.5, 2.2, 0.3, 0);
  MixAt(x, Bell(2637.02, 0.6, 1.41, 1.0, 0.12, 0), 0.0, 0.25f);
  FadeEdges(x, 0.0, 0.05);
  return MonoSound(x, 0.7f);
}

Sound AddScore() {
  // The pay-out tick, restarted every three frames: a short bright click.
  Osc a, b;
  Rng rng(61);
  Buffer x = Render(Samples(0.055), [&](size_t, double t) {
    float v = Sine(a.Step(2093.0)) * 0.6f + Sine(b.Step(3135.96)) * 0.4f;
    float click = t < 0.0015 ? rng.Bipolar() * 0.5f : 0.0f;
    return v * AD(t, 0.0008, 0.014) + click;
  });
  FadeEdges(x, 0.0, 0.005);
  return MonoSound(x, 0.6f);
}

Sound Pause() {
  Buffer x;
  const double notes[] = {880.0, 659.26};
  for (int k = 0; k < 2; ++k) {
    Osc o, p;
    double hz = notes[k];
    Buffer n = Render(Samples(0.16), [&](size_t, double t) {
      float v = Triangle(o.Step(hz)) * 0.7f + Square(p.Step(hz * 2), hz * 2 / kRate, 0.5) * 0.15f;
      return v * AD(t, 0.003, 0.05);
    });
    FadeEdges(n, 0.0, 0.02);
    MixAt(x, n, 0.12 * k, 1.0f);
  }
  AddEcho(x, 0.09, 0.3f, 0.3f, 0.2);
  FadeEdges(x, 0.0, 0.05);
  return MonoSound(x, 0.6f);
}

Sound ExtraLife() {
  // A bright rising fanfare and a held chord.
  const double notes[] = {72, 76, 79, 84, 88, 91, 96};
  Buffer x;
  for (int k = 0; k < 7; ++k) {
    Osc o, v;
    double hz = MidiHz(notes[k]);
    double len = k == 6 ? 0.6 : 0.16;
    Svf lp;
    Buffer n = Render(Samples(len), [&](size_t, double t) {
      double vib = 1.0 + 0.006 * std::sin(kTwoPi * 6.0 * t) * std::min(1.0, t / 0.1);
      float s = Square(o.Step(hz * vib), hz / kRate, 0.5) * 0.5f + Saw(v.Step(hz * vib * 1.004), hz / kRate) * 0.3f;
      s = lp.Process(s, 7000.0f, 0.8f);
      return s * (k == 6 ? AHR(t, 0.004, 0.15, 0.44) : AD(t, 0.003, 0.12));
    });
    FadeEdges(n, 0.0, 0.01);
    MixAt(x, n, 0.065 * k, k == 6 ? 0.8f : 0.7f);
  }
  // The chord under the last note.
  for (double nt : {84.0, 88.0, 91.0}) {
    Osc o;
    double hz = MidiHz(nt);
    Buffer c = Render(Samples(0.7), [&](size_t, double t) { return Triangle(o.Step(hz)) * AHR(t, 0.02, 0.2, 0.48); });
    MixAt(x, c, 0.39, 0.3f);
  }
  AddEcho(x, 0.13, 0.35f, 0.3f, 0.4);
  FadeEdges(x, 0.0, 0.1);
  return MonoSound(x, 0.8f);
}

Sound EnemySpawn() {
  // A group part shimmers into view: rising partials with a fast tremolo, and rising hiss.
  Osc p[4], trem;
  Svf bp;
  Rng rng(71);
  const double ratios[] = {1.0, 1.5, 2.01, 3.02};
  Buffer x = Render(Samples(0.75), [&](size_t, double t) {
    double u = std::min(1.0, t / 0.55);
    double base = ExpGlide(220.0, 1400.0, u);
    float v = 0;
    for (int k = 0; k < 4; ++k) v += Sine(p[k].Step(base * ratios[k])) / static_cast<float>(k + 1);
    float tr = 0.6f + 0.4f * Sine(trem.Step(32.0));
    bp.Process(rng.Bipolar(), static_cast<float>(base * 3.0), 4.0f);
    float env = AHR(t, 0.25, 0.15, 0.35);
    return (v * tr * 0.6f + bp.band * 0.5f) * env;
  });
  AddEcho(x, 0.07, 0.4f, 0.3f, 0.2);
  FadeEdges(x, 0.01, 0.05);
  return MonoSound(x, 0.7f);
}

Sound EnemyAssemble() {
  // Parts lock together: a short rising zap, then a metallic clank.
  Osc z;
  Svf lp;
  Buffer x = Render(Samples(0.12), [&](size_t, double t) {
    double hz = ExpGlide(250.0, 1400.0, t / 0.12);
    return lp.Process(Saw(z.Step(hz), hz / kRate), 4000.0f, 1.5f) * AHR(t, 0.01, 0.08, 0.03);
  });
  const double partials[] = {523.0, 1187.0, 1751.0, 2609.0, 3371.0};
  const double decays[] = {0.25, 0.16, 0.11, 0.08, 0.05};
  for (int k = 0; k < 5; ++k) {
    Osc o;
    double hz = partials[k];
    double dec = decays[k];
    MixAt(x, Render(Samples(0.55), [&](size_t, double t) { return Sine(o.Step(hz)) * AD(t, 0.0005, dec); }), 0.11,
          0.5f / static_cast<float>(k + 1) + 0.1f);
  }
  Rng rng(83);
  MixAt(x, Render(Samples(0.02), [&](size_t, double t) { return rng.Bipolar() * AD(t, 0.0, 0.005); }), 0.11, 0.6f);
  FadeEdges(x, 0.002, 0.05);
  return MonoSound(x, 0.8f);
}

Sound EnemyBounce() {
  // A rubbery, buzzy "bonk": also the options screen's "no" sound.
  Osc o;
  Svf lp;
  Buffer x = Render(Samples(0.42), [&](size_t, double t) {
    double hz = ExpGlide(420.0, 140.0, std::min(1.0, t / 0.3)) * (1.0 + 0.08 * std::sin(kTwoPi * 18.0 * t) * std::exp(-t / 0.2));
    float v = Square(o.Step(hz), hz / kRate, 0.4);
    v = lp.Process(v, static_cast<float>(ExpGlide(3000.0, 500.0, std::min(1.0, t / 0.3))), 3.0f);
    return v * AD(t, 0.002, 0.12);
  });
  FadeEdges(x, 0.0, 0.04);
  return MonoSound(x, 0.76f);  // a pulse centred on zero, as the shot
}

Sound HitWings() {
  // Metal torn off the wing: a ring-modulated clang over a crunch.
  Osc a, b, thud;
  Rng rng(97);
  Svf lp;
  Buffer x = Render(Samples(0.7), [&](size_t, double t) {
    float ring = Sine(a.Step(317.0 * (1.0 - 0.2 * t))) * Sine(b.Step(1433.0 * (1.0 - 0.1 * t)));
    float crunch = lp.Process(rng.Bipolar(), static_cast<float>(ExpGlide(8000.0, 600.0, std::min(1.0, t / 0.3))), 1.0f);
    float th = Sine(thud.Step(ExpGlide(200.0, 60.0, std::min(1.0, t / 0.15))));
    return Drive(ring * AD(t, 0.001, 0.18) * 0.8f + crunch * AD(t, 0.001, 0.08) + th * AD(t, 0.001, 0.1) * 0.8f, 2.0f);
  });
  FadeEdges(x, 0.0, 0.06);
  // The encoder gives this crunch peaks about 2 dB above its own: it stays under full scale.
  return MonoSound(x, 0.75f);
}

Sound EnterDock() {
  // The docking screen opens: a rising air-lock whoosh and a two-tone chime.
  Rng rng(101);
  Svf bp;
  Buffer x = Render(Samples(1.0), [&](size_t, double t) {
    bp.Process(rng.Bipolar(), static_cast<float>(ExpGlide(300.0, 3000.0, std::min(1.0, t / 0.9))), 2.0f);
    return bp.band * AHR(t, 0.5, 0.2, 0.3) * 0.7f;
  });
  MixAt(x, Bell(783.99, 0.9, 2.0, 1.5, 0.35, 0), 0.15, 0.6f);
  MixAt(x, Bell(1174.66, 1.1, 2.0, 1.5, 0.45, 0), 0.45, 0.6f);
  AddReverb(x, 0.75f, 0.3f, 0.4f, 0.5);
  FadeEdges(x, 0.005, 0.1);
  return MonoSound(x, 0.75f);
}

Sound DockingComplete() {
  // Locked in: a rising major arpeggio of bells and a shimmering chord.
  Buffer x;
  const double notes[] = {67, 71, 74, 79, 83};
  for (int k = 0; k < 5; ++k) MixAt(x, Bell(MidiHz(notes[k]), 1.2, 1.0, 1.8, 0.4, 0), 0.09 * k, 0.5f);
  for (double nt : {79.0, 83.0, 86.0}) {
    Osc o, p;
    double hz = MidiHz(nt);
    MixAt(x, Render(Samples(1.0), [&](size_t, double t) {
            return (Sine(o.Step(hz)) + 0.3f * Sine(p.Step(hz * 2.003))) * AHR(t, 0.05, 0.3, 0.65);
          }), 0.45, 0.25f);
  }
  AddReverb(x, 0.8f, 0.3f, 0.45f, 0.6);
  FadeEdges(x, 0.0, 0.15);
  return MonoSound(x, 0.8f);
}

Sound Woorp() {
  // The intro's big sweep: detuned saws rise for the growing logo, then settle and fade.
  Osc s1, s2, s3, sub, lfo;
  Svf lp;
  Buffer x = Render(Samples(3.4), [&](size_t, double t) {
    double u = std::min(1.0, t / 1.7);
    double shaped = u * u * (3 - 2 * u);
    double hz = ExpGlide(55.0, 220.0, shaped);
    float v = Saw(s1.Step(hz), hz / kRate) + Saw(s2.Step(hz * 1.007), hz / kRate) +
              Saw(s3.Step(hz * 0.993 * 2), hz * 2 / kRate) * 0.5f;
    float wob = 0.5f + 0.5f * Sine(lfo.Step(ExpGlide(2.0, 9.0, shaped)));
    float cutoff = static_cast<float>(ExpGlide(150.0, 5000.0, shaped)) * (0.6f + 0.4f * wob);
    v = lp.Process(v * 0.35f, cutoff, 4.0f);
    v += Sine(sub.Step(hz * 0.5)) * 0.4f;
    return v * AHR(t, 0.3, 1.5, 1.6);
  });
  AddReverb(x, 0.85f, 0.25f, 0.5f, 0.8);
  FadeEdges(x, 0.01, 0.3);
  return MonoSound(x, 0.8f);
}

Sound Thrust() {
  // The engine: rumbling filtered noise with a low hum; loops without a seam.
  const size_t n = Samples(2.0);  // every modulation fits a whole number of cycles in 2 s
  Buffer white = NoiseTable(n, 131);
  Svf body, hiss;
  OnePole rumble, dark1, dark2;
  Osc hum, hum2, lfo;
  Buffer x = RenderLoop(n, [&](size_t i, double) {
    float w = white[i];
    float wobble = 0.85f + 0.15f * Sine(lfo.Step(3.0));
    float b = body.Process(w, 700.0f * wobble, 1.4f);
    hiss.Process(w, 3200.0f, 1.0f);
    float r = rumble.Low(w, 90.0f) * 6.0f;
    float h = Sine(hum.Step(46.0)) * 0.25f + Saw(hum2.Step(92.5), 92.5 / kRate) * 0.06f;
    float v = Drive(b * 1.2f + hiss.band * 0.1f + r + h, 1.3f);
    return dark2.Low(dark1.Low(v, 4500.0f), 6000.0f);
  });
  return MonoSound(x, 0.8f);
}

Sound Docking() {
  // The docking clamps at work: a pulsing servo hum and soft ratchet clicks; loops without a seam.
  const size_t n = Samples(2.0);
  Buffer white = NoiseTable(n, 137);
  Osc a, b, c, pulse, whine, whineLfo;
  Svf lp, click;
  Buffer x = RenderLoop(n, [&](size_t i, double t) {
    float puls = 0.55f + 0.45f * Sine(pulse.Step(2.0));
    float motor = Saw(a.Step(55.0), 55.0 / kRate) + Saw(b.Step(110.5), 110.5 / kRate) * 0.5f + Square(c.Step(82.5), 82.5 / kRate) * 0.2f;
    motor = lp.Process(motor, 400.0f + 900.0f * puls, 2.5f) * puls;
    double whz = 620.0 + 40.0 * Sine(whineLfo.Step(1.0));
    float wh = Sine(whine.Step(whz)) * 0.12f;
    // A ratchet click four times a second, placed between the loop's ends.
    double ph = std::fmod(t * 4.0 + 0.5, 1.0);
    float ck = click.Process(white[i], 2500.0f, 3.0f) * static_cast<float>(std::exp(-ph / 0.012));
    return motor * 0.5f + wh + ck * 0.8f;
  });
  return MonoSound(x, 0.8f);
}

}  // namespace

std::vector<Effect> AllEffects() {
  return {
      {"AddScoreSnd", AddScore, false},
      {"BulletExplodeSnd", BulletExplode, false},
      {"BlipSnd", Blip, false},
      {"DingSnd", Ding, false},
      {"DockingCompleteSnd", DockingComplete, false},
      {"DockingSnd", Docking, true},
      {"EnemyAssembleSnd", EnemyAssemble, false},
      {"EnemyBounceSnd", EnemyBounce, false},
      {"EnemyExplodeSndBig", EnemyExplodeBig, false},
      {"EnemyExplodeSndSmall", EnemyExplodeSmall, false},
      {"EnemyShootSnd", EnemyShoot, false},
      {"EnemySpawnSnd", EnemySpawn, false},
      {"EnterDockSnd", EnterDock, false},
      {"ExtraLifeSnd", ExtraLife, false},
      {"HitWingsSnd", HitWings, false},
      {"PauseSnd", Pause, false},
      {"PlayerExplodeSnd", PlayerExplode, false},
      {"PlayerShootSnd", PlayerShoot, false},
      {"ThrustSnd", Thrust, true},
      {"WoorpSnd", Woorp, false},
  };
}
