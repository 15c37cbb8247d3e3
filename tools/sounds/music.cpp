// The two music loops: a small sequencer with a handful of synthesised instruments.
// Every note that rings past the end of the loop wraps round to its start, and the delay and
// reverb run twice round the loop, so that the end flows into the beginning without a seam.
#include <algorithm>
#include <map>
#include <sstream>

#include "effects.h"

namespace {

// Writes two songs as lists of timed notes and turns each list into a stereo loop. MakeGameMusic
// and MakeMenuMusic fill a Song bar by bar, then add the melodies and call Render last. Render
// makes a mono buffer for each note, adds it to shared dry, reverb and delay buffers of loop
// length, runs the effects over them and sets the level. Melody and Humanize draw from the song's
// one random generator, so the order of calls decides the small differences in loudness.
enum class Instr { Kick, Snare, HatClosed, HatOpen, Shaker, Bass, SoftBass, Lead, Bell, Pad, Arp, Pluck };

// Drum events carry a note of 0 and a nominal length, both ignored when they are rendered. Times
// are in seconds because the instruments work in seconds; Song does the conversion from steps.
struct Event {
  Instr instr;
  double start;  // seconds
  double len;    // seconds
  double note;   // MIDI number
  float vel;
  float pan;  // -1 left .. 1 right
};

// Gains from a note to the three paths. Panning is applied to the dry path alone; the two sends
// are mono.
struct Mix {
  float dry, reverb, delay;
};

// ---- Instruments: each renders one note as a mono buffer ---------------------------------------

Buffer Kick(float vel) {
  Osc o;
  Rng rng(5);
  Buffer x(Samples(0.4));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // The pitch drops from 165 Hz towards 45 Hz with a time constant of 30 ms, which gives the
    // drum its thump.
    double hz = 45.0 + 120.0 * std::exp(-t / 0.03);
    float click = t < 0.003 ? rng.Bipolar() * 0.4f : 0.0f;
    // Velocity is applied after the saturation, so a soft kick has the same tone as a hard one and
    // differs in level alone.
    x[i] = (Drive(Sine(o.Step(hz)) * 1.2f, 1.5f) * AD(t, 0.001, 0.16) + click) * vel;
  }
  return x;
}

// The seed differs from note to note, so a run of snares does not repeat the same noise sample for
// sample.
Buffer Snare(float vel, uint32_t seed) {
  Rng rng(seed);
  Svf f;
  Osc o;
  Buffer x(Samples(0.3));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    f.Process(rng.Bipolar(), 2200.0f, 0.7f);
    float noise = (f.band + f.high * 0.6f) * AD(t, 0.001, 0.08);
    float tone = Sine(o.Step(190.0 - 30.0 * t)) * AD(t, 0.001, 0.04);
    x[i] = (noise * 0.9f + tone * 0.7f) * vel;
  }
  return x;
}

Buffer Hat(float vel, double decay, uint32_t seed, float cutoff) {
  Rng rng(seed);
  Svf f;
  // The length follows the decay: 0.025 gives a buffer of 0.16 s, 0.12 gives 0.73 s.
  Buffer x(Samples(decay * 6 + 0.01));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    f.Process(rng.Bipolar(), cutoff, 0.9f);
    x[i] = f.high * AD(t, 0.0005, decay) * vel;
  }
  return x;
}

Buffer Bass(double note, double len, float vel, bool soft) {
  double hz = MidiHz(note);
  Osc a, b;
  Svf lp;
  double rel = soft ? 0.12 : 0.04;
  // The buffer is longer than the note by its release, so consecutive notes may overlap when they
  // are mixed.
  Buffer x(Samples(len + rel));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    float v = Saw(a.Step(hz), hz / kRate) * 0.7f + Square(b.Step(hz * 0.5), hz * 0.5 / kRate, 0.5) * 0.5f;
    // The hard bass opens its filter with velocity as well as its level: 0.95 starts near 2270 Hz
    // and 0.75 near 1830 Hz, both falling to 180 Hz. The soft one starts at 750 Hz whatever the
    // velocity.
    float cutoff = soft ? 250.0f + 500.0f * static_cast<float>(std::exp(-t / 0.3))
                        : 180.0f + 2200.0f * vel * static_cast<float>(std::exp(-t / 0.07));
    v = lp.Process(v, cutoff, soft ? 1.0f : 2.2f);
    // The hold is shortened by 0.02 s to make room for the attack, and held at zero or above for
    // very short notes.
    x[i] = v * AHR(t, soft ? 0.02 : 0.003, std::max(0.0, len - 0.02), rel) * vel;
  }
  return x;
}

Buffer Lead(double note, double len, float vel) {
  double hz = MidiHz(note);
  Osc a, b, c;
  Svf lp;
  Buffer x(Samples(len + 0.25));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // Vibrato waits 0.15 s and reaches full depth at 0.35 s, so short notes stay steady and long
    // ones start to sing.
    double vib = 1.0 + 0.005 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0, std::max(0.0, (t - 0.15) / 0.2));
    double f = hz * vib;
    // The two saws lie 0.35% above and below the note and beat against each other, about three
    // times a second at 440 Hz. The pulse sounds an octave lower.
    float v = Saw(a.Step(f * 1.0035), f / kRate) * 0.45f + Saw(b.Step(f * 0.9965), f / kRate) * 0.45f +
              Square(c.Step(f * 0.5), f * 0.5 / kRate, 0.3) * 0.25f;
    float cutoff = 1400.0f + 3800.0f * static_cast<float>(std::exp(-t / 0.25));
    v = lp.Process(v, cutoff, 1.6f);
    x[i] = v * AHR(t, 0.01, std::max(0.0, len - 0.01), 0.22) * vel;
  }
  return x;
}

Buffer BellNote(double note, double len, float vel) {
  double hz = MidiHz(note);
  Osc car, mod, sh;
  Buffer x(Samples(len + 1.2));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    // The modulation index falls from 1.9 towards 0.3, so the strike is bright and the tail keeps
    // a little colour.
    float m = Sine(mod.Step(hz * 2.0)) * static_cast<float>(1.6 * std::exp(-t / 0.4) + 0.3);
    float v = static_cast<float>(std::sin(kTwoPi * car.Step(hz) + m)) * 0.7f + Sine(sh.Step(hz * 1.002)) * 0.3f;
    // Two envelopes multiply: the first is the natural decay of a struck bell, the second damps it
    // after the written length. The 1.1 s release fits within the extra 1.2 s of buffer.
    float env = AD(t, 0.004, 0.9) * AHR(t, 0.0, len, 1.1);
    x[i] = v * env * vel;
  }
  return x;
}

Buffer PadNote(double note, double len, float vel, double attack) {
  double hz = MidiHz(note);
  Osc o[3], lfo;
  Svf lp;
  const double det[3] = {0.994, 1.0, 1.006};
  // The extra second holds the release, so each chord fades out under the slow rise of the next.
  Buffer x(Samples(len + 1.0));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    float v = 0;
    for (int k = 0; k < 3; ++k) v += Saw(o[k].Step(hz * det[k]), hz / kRate);
    // The sweep oscillator belongs to the note, so each pad note starts its filter movement from
    // the same point.
    float cutoff = 900.0f + 500.0f * Sine(lfo.Step(0.25));
    v = lp.Process(v * 0.33f, cutoff, 1.2f);
    x[i] = v * AHR(t, attack, std::max(0.0, len - attack), 1.0) * vel;
  }
  return x;
}

Buffer Pluck(double note, float vel, double decay, double width) {
  double hz = MidiHz(note);
  Osc o;
  Svf lp;
  // There is no length parameter: a pluck rings for five times its decay, 0.6 s for 0.12, however
  // long the note is written.
  Buffer x(Samples(decay * 5));
  for (size_t i = 0; i < x.size(); ++i) {
    double t = static_cast<double>(i) / kRate;
    float v = Square(o.Step(hz), hz / kRate, width);
    v = lp.Process(v, 600.0f + 5000.0f * static_cast<float>(std::exp(-t / (decay * 0.6))), 1.5f);
    x[i] = v * AD(t, 0.002, decay) * vel;
  }
  FadeEdges(x, 0.0, 0.01);
  return x;
}

// Drums, basses and pads send nothing to the delay, which keeps the rhythm and the low end clear;
// the lead, bell, arp and pluck get echoes. The return after the switch serves a value outside the
// enum.
Mix MixOf(Instr i) {
  switch (i) {
    case Instr::Kick: return {1.0f, 0.05f, 0.0f};
    case Instr::Snare: return {0.8f, 0.25f, 0.0f};
    case Instr::HatClosed: return {0.5f, 0.05f, 0.0f};
    case Instr::HatOpen: return {0.4f, 0.1f, 0.0f};
    case Instr::Shaker: return {0.25f, 0.15f, 0.0f};
    case Instr::Bass: return {0.8f, 0.0f, 0.0f};
    case Instr::SoftBass: return {0.75f, 0.05f, 0.0f};
    case Instr::Lead: return {0.45f, 0.25f, 0.3f};
    case Instr::Bell: return {0.5f, 0.45f, 0.35f};
    case Instr::Pad: return {0.3f, 0.5f, 0.0f};
    case Instr::Arp: return {0.22f, 0.2f, 0.3f};
    case Instr::Pluck: return {0.3f, 0.35f, 0.4f};
  }
  return {1, 0, 0};
}

// ---- The sequencer -----------------------------------------------------------------------------

class Song {
 public:
  // A step is a sixteenth note: 0.12 s at 125 beats a minute. The seed comes from the bar count,
  // so a song gets the same random sequence on each run.
  Song(double bpm, int bars) : step_(60.0 / bpm / 4.0), bars_(bars), rng_(bars * 977u + 3u) {
    length_ = static_cast<size_t>(bars) * 16 * StepSamples();
  }
  // Rounds to whole samples, and the loop length and delay are built from the result. Note starts
  // use the unrounded step, so pick a tempo whose step is very near a whole number of samples, or
  // late notes drift against the loop.
  size_t StepSamples() const { return static_cast<size_t>(step_ * kRate + 0.5); }
  double Step() const { return step_; }
  int Bars() const { return bars_; }

  // Adds a note at bar, 16th step.
  void Add(Instr i, int bar, double step, double steps, double note, float vel, float pan = 0.0f) {
    // The step may exceed 15 and then runs on into later bars. At 125 beats a minute, bar 4 step 2
    // starts at (64 + 2) * 0.12 = 7.92 s.
    double start = (bar * 16 + step) * step_;
    events_.push_back({i, start, steps * step_, note, vel, pan});
  }
  // A melody line from text: "E5:4 A5:2 -:2 ..." (note:length in 16th steps, "-" a rest).
  void Melody(Instr i, int bar, const std::string& text, float vel, int transpose = 0, float pan = 0.0f) {
    std::istringstream in(text);
    std::string tok;
    double pos = 0;
    while (in >> tok) {
      // A token such as "E5" with no colon is passed whole to stod, which throws.
      size_t colon = tok.find(':');
      std::string name = tok.substr(0, colon);
      double len = std::stod(tok.substr(colon + 1));
      // A rest moves the position but draws no random number.
      if (name != "-") Add(i, bar, pos, len, NoteNumber(name) + transpose, vel * Humanize(), pan);
      pos += len;
    }
  }
  // Scales a velocity by 0.9 to 1.0. An extra call shifts the values that all later calls on this
  // song receive.
  float Humanize() { return 0.9f + 0.1f * rng_.Uniform(); }

  static double NoteNumber(const std::string& n) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    // Letters must be capitals, as at() throws for others; this also keeps the note B apart from
    // the flat sign b.
    int v = base.at(n[0]);
    size_t k = 1;
    if (n[k] == '#') v += 1, ++k;
    if (n[k] == 'b') v -= 1, ++k;
    int octave = std::stoi(n.substr(k));
    // Octaves follow the convention that C4 is 60: "A4" gives 12 * 5 + 9 = 69 and "G#5" gives 12 *
    // 6 + 8 = 80.
    return 12 * (octave + 1) + v;
  }

  // Call this after the last Add or Melody. The delay time is given in steps so that the echoes
  // keep to the beat: 3 steps at 125 beats a minute are 0.36 s.
  Sound Render(float reverbRoom, float delaySteps, float delayFeedback, float peak) {
    const size_t n = length_;
    Buffer dryL(n, 0), dryR(n, 0), rev(n, 0), del(n, 0);
    uint32_t seed = 1;
    for (const Event& e : events_) {
      // Seeds follow the order of the list, so inserting a note changes the noise of the drums
      // added after it.
      Buffer x = RenderNote(e, seed++);
      Mix m = MixOf(e.instr);
      // Equal-power panning: the squares of the two gains sum to one, so loudness holds across the
      // field. A centred note gets about 0.707 on each side.
      float gl = static_cast<float>(std::cos((e.pan + 1) * kPi / 4)), gr = static_cast<float>(std::sin((e.pan + 1) * kPi / 4));
      size_t off = Samples(e.start);
      for (size_t k = 0; k < x.size(); ++k) {
        size_t j = (off + k) % n;
        dryL[j] += x[k] * m.dry * gl;
        dryR[j] += x[k] * m.dry * gr;
        rev[j] += x[k] * m.reverb;
        del[j] += x[k] * m.delay;
      }
    }
    // Ping-pong delay, twice round the loop; its echoes also feed the reverb.
    size_t dlen = static_cast<size_t>(delaySteps * StepSamples());
    Delay dl(dlen), dr(dlen);
    OnePole toneL, toneR;
    Buffer delL(n), delR(n);
    for (size_t i = 0; i < 2 * n; ++i) {
      size_t k = i % n;
      float l = dl.Read(), r = dr.Read();
      // The send enters the left line alone and each line feeds the other. With a feedback of
      // 0.35, a hit returns on the left at 1, on the right at 0.35 and on the left at 0.12, before
      // the tone filters darken it further. Feedback must stay below one for the echoes to die
      // away.
      dl.Write(del[k] + toneR.Low(r, 4000.0f) * delayFeedback);
      dr.Write(toneL.Low(l, 4000.0f) * delayFeedback);
      // The first lap just fills the delay lines and filters; the second starts with the echoes of
      // the loop's end already sounding.
      if (i >= n) delL[k] = l, delR[k] = r;
    }
    Reverb rv(reverbRoom, 0.35f);
    Sound s;
    s.channels = 2;
    s.samples.assign(2 * n, 0.0f);
    for (size_t i = 0; i < 2 * n; ++i) {
      size_t k = i % n;
      // The reverb send is the same on both sides, so the echoes are what makes its input stereo.
      float inL = rev[k] + delL[k] * 0.5f, inR = rev[k] + delR[k] * 0.5f;
      float wl, wr;
      rv.Process(inL, inR, wl, wr);
      if (i >= n) {
        s.samples[2 * k] = dryL[k] + delL[k] * 0.6f + wl * 0.9f;
        s.samples[2 * k + 1] = dryR[k] + delR[k] * 0.6f + wr * 0.9f;
      }
    }
    // The file starts a moment before the first downbeat, so that it neither begins nor joins
    // on the attack of a drum; the loop is circular, so the turn costs nothing.
    std::rotate(s.samples.begin(), s.samples.end() - 2 * static_cast<long>(Samples(0.02)), s.samples.end());
    // Gentle bus saturation, then a safe peak for the encoder.
    Normalize(s.samples, 1.0f);
    // The saturation depends on level, so the mix is first brought to a peak of 1 to make it act
    // alike on any song. It also moves the peak, hence the second Normalize.
    for (float& v : s.samples) v = Drive(v * 1.1f, 1.2f);
    Normalize(s.samples, peak);
    return s;
  }

 private:
  // Picks the instrument and fixes its tone settings. The shaker is a hat with a lower cutoff, and
  // the arp and pluck share one function with different decays and pulse widths.
  Buffer RenderNote(const Event& e, uint32_t seed) {
    switch (e.instr) {
      case Instr::Kick: return Kick(e.vel);
      case Instr::Snare: return Snare(e.vel, seed);
      case Instr::HatClosed: return Hat(e.vel, 0.025, seed, 8000.0f);
      case Instr::HatOpen: return Hat(e.vel, 0.12, seed, 7000.0f);
      case Instr::Shaker: return Hat(e.vel, 0.045, seed, 5500.0f);
      case Instr::Bass: return Bass(e.note, e.len, e.vel, false);
      case Instr::SoftBass: return Bass(e.note, e.len, e.vel, true);
      case Instr::Lead: return Lead(e.note, e.len, e.vel);
      case Instr::Bell: return BellNote(e.note, e.len, e.vel);
      case Instr::Pad: return PadNote(e.note, e.len, e.vel, 0.6);
      case Instr::Arp: return Pluck(e.note, e.vel, 0.12, 0.25);
      case Instr::Pluck: return Pluck(e.note, e.vel, 0.35, 0.5);
    }
    // An empty buffer adds nothing to the mix.
    return {};
  }

  double step_;
  int bars_;
  // Frames per channel, not samples: the interleaved output is twice as long.
  size_t length_;
  Rng rng_;
  // Need not be in time order, since Render adds each note at its own place.
  std::vector<Event> events_;
};

using Chord = std::vector<int>;  // MIDI notes, the root first

// ---- The game music: driving, A minor, 125 beats a minute, 36 bars ------------------------------

const Chord kAm = {57, 60, 64}, kF = {53, 57, 60}, kC = {48, 52, 55}, kG = {55, 59, 62}, kDm = {50, 53, 57},
            kE = {52, 56, 59};

// Adds one bar of drums. A sparse bar keeps the kicks on beats 0 and 2 and drops the closed hats
// on odd steps.
void GameDrums(Song& s, int bar, bool snare, bool fill, bool sparse) {
  for (int beat = 0; beat < 4; ++beat) {
    if (!sparse || beat % 2 == 0) s.Add(Instr::Kick, bar, beat * 4, 1, 0, 1.0f);
    // The fill starts at step 12, which is beat 3, so the regular snare there gives way to it.
    if (snare && (beat == 1 || beat == 3) && !(fill && beat == 3)) s.Add(Instr::Snare, bar, beat * 4, 1, 0, 0.8f, 0.05f);
  }
  for (int st = 0; st < 16; ++st) {
    if (st % 4 == 2) s.Add(Instr::HatOpen, bar, st, 1, 0, 0.5f, 0.3f);
    else if (!sparse || st % 2 == 0) s.Add(Instr::HatClosed, bar, st, 1, 0, st % 2 ? 0.35f : 0.55f, 0.3f);
  }
  // Four snares grow from 0.5 to 0.86 while moving slightly from left to right.
  if (fill)
    for (int st = 12; st < 16; ++st) s.Add(Instr::Snare, bar, st, 1, 0, 0.5f + 0.12f * (st - 12), -0.1f + 0.07f * (st - 12));
}

void GameBass(Song& s, int bar, const Chord& c) {
  // Two octaves below the chord's root: A minor plays 33, with jumps to 45 and a closing 40. Notes
  // of 1.6 steps leave a 0.048 s gap at this tempo, enough for the 0.04 s release.
  int r = c[0] - 24;
  const int pattern[8] = {0, 0, 12, 0, 0, 12, 0, 7};
  for (int k = 0; k < 8; ++k) s.Add(Instr::Bass, bar, k * 2, 1.6, r + pattern[k], k % 2 ? 0.75f : 0.95f);
}

void GameArp(Song& s, int bar, const Chord& c, float vel) {
  // Climbs five notes and comes back without repeating the top or bottom one, so the figure joins
  // to itself every eight steps. A minor gives 69, 72, 76, 81, 84.
  const int order[8] = {0, 1, 2, 3, 4, 3, 2, 1};
  int notes[5] = {c[0] + 12, c[1] + 12, c[2] + 12, c[0] + 24, c[1] + 24};
  for (int st = 0; st < 16; ++st) s.Add(Instr::Arp, bar, st, 1, notes[order[st % 8]], vel, st % 2 ? 0.5f : -0.5f);
}

void GamePad(Song& s, int bar, const Chord& c, float vel) {
  // The pan runs -0.4, 0, 0.4 for a chord of three notes; longer chords would need a smaller
  // spacing.
  for (size_t k = 0; k < c.size(); ++k) s.Add(Instr::Pad, bar, 0, 16, c[k], vel, -0.4f + 0.4f * static_cast<float>(k));
}

}  // namespace

Sound MakeGameMusic() {
  Song s(125.0, 36);
  const std::vector<Chord> progA = {kAm, kF, kC, kG}, progB = {kDm, kAm, kF, kE}, progEnd = {kDm, kF, kG, kE};
  // Sections change at bars that are multiples of four, so bar % 4 is also the place within the
  // progression. Keep that if the form changes.
  auto chordAt = [&](int bar) -> const Chord& {
    if (bar >= 12 && bar < 20) return progB[bar % 4];
    if (bar >= 32) return progEnd[bar % 4];
    return progA[bar % 4];
  };
  for (int bar = 0; bar < 36; ++bar) {
    const Chord& c = chordAt(bar);
    bool breakdown = bar >= 20 && bar < 24;
    // Fills mark the ends of sections, so bars 7, 15 and 27, in mid-section, go without.
    bool fill = bar % 4 == 3 && (bar == 3 || bar == 11 || bar == 19 || bar == 23 || bar == 31 || bar == 35);
    if (!breakdown) {
      GameDrums(s, bar, bar >= 4, fill, false);
      GameBass(s, bar, c);
    } else {
      // The breakdown has no drums until its last bar, where a sparse pattern and a fill lead back
      // to the full beat at bar 24.
      if (bar == 23) GameDrums(s, bar, true, true, true);
      for (int k = 0; k < 2; ++k) s.Add(Instr::SoftBass, bar, k * 8, 7.5, c[0] - 24, 0.8f);
    }
    GameArp(s, bar, c, bar < 4 ? 0.45f : (breakdown ? 0.6f : 0.4f));
    if (bar >= 12) GamePad(s, bar, c, breakdown ? 0.35f : 0.25f);
  }
  // Eight bars of 16 steps. Lengths are not checked against the bars: a wrong one shifts every
  // later note away from its chord.
  const char* melodyA =
      "E5:4 A5:2 G5:2 E5:4 C5:2 D5:2  C5:3 A4:3 C5:2 F5:4 E5:2 C5:2  E5:4 G5:2 E5:2 C5:4 D5:2 E5:2  "
      "D5:6 B4:2 G4:4 -:4  E5:4 A5:2 B5:2 C6:4 B5:2 A5:2  A5:3 F5:3 A5:2 C6:4 A5:2 F5:2  "
      "G5:4 E5:2 G5:2 C6:3 B5:3 G5:2  D6:4 B5:4 G5:4 -:4";
  const char* melodyB =
      "F5:6 E5:2 D5:4 A4:4  C5:6 B4:2 A4:8  A4:2 C5:2 F5:4 E5:2 F5:2 A5:4  G#5:8 B5:4 E5:4  "
      "D6:6 C6:2 A5:4 F5:4  E5:6 A5:2 C6:8  C6:2 A5:2 F5:4 A5:2 C6:2 F6:4  E6:8 D6:2 B5:2 G#5:4";
  const char* melodyEnd = "A5:4 F5:4 D5:8  C6:4 A5:4 F5:8  B5:4 G5:4 D5:8  E5:4 G#5:4 B5:4 D6:4";
  s.Melody(Instr::Lead, 4, melodyA, 0.8f, 0, -0.1f);
  s.Melody(Instr::Lead, 12, melodyB, 0.8f, 0, -0.1f);
  s.Melody(Instr::Pluck, 20, "E5:4 A5:4 C6:4 E6:4  F5:4 A5:4 C6:4 F6:4  G5:4 C6:4 E6:4 G6:4  D6:4 B5:4 G5:4 D5:4", 0.5f, 0, 0.3f);
  s.Melody(Instr::Lead, 24, melodyA, 0.8f, 0, -0.15f);
  // Quieter and panned to the other side, so it widens the lead without covering it.
  s.Melody(Instr::Lead, 24, melodyA, 0.35f, 12, 0.35f);  // the octave above doubles the return
  s.Melody(Instr::Lead, 32, melodyEnd, 0.75f, 0, -0.1f);
  // The game music plays under the effects: it peaks lower than the menu music.
  return s.Render(0.8f, 3, 0.35f, 0.72f);
}

// ---- The menu music: calm, E minor, 90 beats a minute, 24 bars --------------------------------

Sound MakeMenuMusic() {
  Song s(90.0, 24);
  const Chord em9 = {52, 55, 59, 66}, cmaj7 = {48, 52, 55, 59}, am7 = {45, 52, 55, 60}, b7 = {47, 51, 54, 57},
              d = {50, 54, 57, 62}, bm7 = {47, 50, 54, 57}, em = {52, 55, 59, 64};
  const std::vector<Chord> progA = {em9, cmaj7, am7, b7}, progB = {cmaj7, d, bm7, em};
  for (int bar = 0; bar < 24; ++bar) {
    bool partB = bar >= 12 && bar < 20;
    const Chord& c = partB ? progB[bar % 4] : progA[bar % 4];
    // Pads: the whole chord, slow to rise.
    for (size_t k = 0; k < c.size(); ++k) s.Add(Instr::Pad, bar, 0, 16, c[k], 0.3f, -0.6f + 0.4f * static_cast<float>(k));
    // A slow pluck arpeggio, two octaves up, panned wide.
    const int order[8] = {0, 2, 1, 3, 2, 1, 3, 2};
    // The first four plucks lie one octave above the chord tones and the last four two octaves
    // above: the opening chord starts on 64, and its fifth pluck is 83.
    for (int k = 0; k < 8; ++k)
      s.Add(Instr::Pluck, bar, k * 2, 2, c[order[k]] + 12 + (k >= 4 ? 12 : 0), 0.35f * s.Humanize(), k % 2 ? 0.6f : -0.6f);
    // The first and last four bars have no drums, so the loop joins between two quiet passages.
    bool drums = bar >= 4 && bar < 20;
    if (drums) {
      s.Add(Instr::Kick, bar, 0, 1, 0, 0.75f);
      s.Add(Instr::Kick, bar, 10, 1, 0, 0.55f);
      if (partB) s.Add(Instr::Snare, bar, 8, 1, 0, 0.35f, 0.1f);
      // The louder strokes fall on steps 2, 6, 10 and 14, off the beat.
      for (int st = 0; st < 16; st += 2) s.Add(Instr::Shaker, bar, st, 1, 0, st % 4 ? 0.5f : 0.3f, 0.4f);
    }
    if (bar >= 2) {
      s.Add(Instr::SoftBass, bar, 0, 10, c[0] - 12, 0.8f);
      // The second bass note is the fifth in odd bars and the upper octave in even ones: bar 3
      // plays 35 then 42.
      s.Add(Instr::SoftBass, bar, 10, 6, c[0] - 12 + (bar % 2 ? 7 : 12), 0.6f);
    }
  }
  const char* melodyA =
      "B4:8 E5:4 F#5:4  G5:8 E5:4 D5:4  E5:12 C5:4  D#5:8 F#5:8  "
      "B5:8 A5:4 G5:4  E5:8 G5:4 B5:4  A5:8 G5:4 E5:4  F#5:16";
  const char* melodyB =
      "E5:4 G5:4 C6:8  A5:8 F#5:4 D5:4  F#5:8 D5:4 B4:4  E5:16  "
      "G5:4 B5:4 E6:8  D6:8 A5:4 F#5:4  B5:8 A5:4 F#5:4  G5:8 E5:8";
  s.Melody(Instr::Bell, 4, melodyA, 0.7f, 0, 0.15f);
  s.Melody(Instr::Bell, 12, melodyB, 0.7f, 0, 0.15f);
  // The last note fills bar 23 and its ring wraps into bar 0, which softens the return.
  s.Melody(Instr::Bell, 20, "B5:8 G5:8  E5:8 G5:8  C6:8 B5:4 A5:4  F#5:16", 0.45f, 0, -0.2f);
  return s.Render(0.88f, 6, 0.45f, 0.8f);
}
