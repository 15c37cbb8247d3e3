// The built-in sounds: every one of the 52 is embedded under its exact name, decodes, has a
// plausible length for what it is, is neither silent nor clipped nor off centre, and the looping
// ones join their end to their start without a click.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform.h"

namespace {

enum class Kind { Effect, Loop, Music, Voice };

struct Expect {
  const char* name;
  Kind kind;
};

// In the game's load order.
const Expect kSounds[] = {
    {"AddScoreSnd", Kind::Effect},      {"Attract1Snd", Kind::Voice},       {"Attract2Snd", Kind::Voice},
    {"BulletExplodeSnd", Kind::Effect}, {"BlipSnd", Kind::Effect},          {"DingSnd", Kind::Effect},
    {"DockingCompleteSnd", Kind::Effect}, {"DockingSnd", Kind::Loop},       {"EnemyAssembleSnd", Kind::Effect},
    {"EnemyBounceSnd", Kind::Effect},   {"EnemyExplodeSndBig", Kind::Effect}, {"EnemyExplodeSndSmall", Kind::Effect},
    {"EnemyShootSnd", Kind::Effect},    {"EnemySpawnSnd", Kind::Effect},    {"EnterDockSnd", Kind::Effect},
    {"ExtraLifeSnd", Kind::Effect},     {"HitWingsSnd", Kind::Effect},      {"PauseSnd", Kind::Effect},
    {"PlayerExplodeSnd", Kind::Effect}, {"PlayerShootSnd", Kind::Effect},   {"ThrustSnd", Kind::Loop},
    {"WoorpSnd", Kind::Effect},
    {"enemyspeak1x1", Kind::Voice}, {"enemyspeak1x2", Kind::Voice}, {"enemyspeak1x3", Kind::Voice},
    {"enemyspeak1x4", Kind::Voice}, {"enemyspeak1x5", Kind::Voice},
    {"enemyspeak2x1", Kind::Voice}, {"enemyspeak2x2", Kind::Voice}, {"enemyspeak2x3", Kind::Voice},
    {"enemyspeak2x4", Kind::Voice}, {"enemyspeak2x5", Kind::Voice},
    {"enemyspeak3x1", Kind::Voice}, {"enemyspeak3x2", Kind::Voice}, {"enemyspeak3x3", Kind::Voice},
    {"enemyspeak3x4", Kind::Voice}, {"enemyspeak3x5", Kind::Voice},
    {"enemyspeak4x1", Kind::Voice}, {"enemyspeak4x2", Kind::Voice}, {"enemyspeak4x3", Kind::Voice},
    {"enemyspeak4x4", Kind::Voice}, {"enemyspeak4x5", Kind::Voice},
    {"ExitTaunt1x1", Kind::Voice}, {"ExitTaunt1x2", Kind::Voice}, {"ExitTaunt2x1", Kind::Voice},
    {"ExitTaunt2x2", Kind::Voice}, {"ExitTaunt3x1", Kind::Voice}, {"ExitTaunt3x2", Kind::Voice},
    {"ExitTaunt4x1", Kind::Voice}, {"ExitTaunt4x2", Kind::Voice},
    {"musicgame", Kind::Music}, {"musicmenu", Kind::Music},
};

// One decoded sound, as float samples of the mixer's output format (interleaved).
struct Decoded {
  int channels = 0;
  int rate = 0;
  std::vector<float> samples;
  double Seconds() const { return channels && rate ? double(samples.size()) / channels / rate : 0.0; }
  float Sample(size_t frame, int ch) const { return samples[frame * size_t(channels) + size_t(ch)]; }
  size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

class SoundMedia : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterBuiltInMedia();
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
    Mix_Init(MIX_INIT_OGG);
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024), 0) << Mix_GetError();
  }
  static void TearDownTestSuite() {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  static Decoded Decode(const std::string& name) {
    Decoded d;
    std::string reg = std::string("snd\\") + name + ".ogg";
    const unsigned char* data = EmbeddedFileData(reg);
    int size = EmbeddedFileSize(reg);
    if (!data || size < 1) {
      ADD_FAILURE() << reg << " is not embedded";
      return d;
    }
    Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(data, size), 1);
    if (!chunk) {
      ADD_FAILURE() << name << " does not decode: " << Mix_GetError();
      return d;
    }
    int freq = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&freq, &format, &channels);
    EXPECT_EQ(format, AUDIO_S16SYS);
    d.rate = freq;
    d.channels = channels;
    const Sint16* pcm = reinterpret_cast<const Sint16*>(chunk->abuf);
    size_t n = chunk->alen / sizeof(Sint16);
    d.samples.resize(n);
    for (size_t i = 0; i < n; ++i) d.samples[i] = pcm[i] / 32768.0f;
    Mix_FreeChunk(chunk);
    return d;
  }
};

float PeakOf(const Decoded& d) {
  float p = 0;
  for (float v : d.samples) p = std::max(p, std::fabs(v));
  return p;
}

double RmsOf(const Decoded& d) {
  double s = 0;
  for (float v : d.samples) s += double(v) * v;
  return d.samples.empty() ? 0.0 : std::sqrt(s / d.samples.size());
}

// Samples at (or within a hair of) full scale: the sign of clipping.
size_t ClippedSamples(const Decoded& d) {
  return size_t(std::count_if(d.samples.begin(), d.samples.end(), [](float v) { return std::fabs(v) > 0.999f; }));
}

// Why a looping sound would click where it starts over, or "" when it joins cleanly: the step
// from the last frame back to the first against the typical step inside the sound, and the
// level of the last and first 20 ms.
std::string SeamProblem(const Decoded& d) {
  size_t n = d.Frames();
  size_t w = size_t(d.rate / 50);
  if (n < 2 * w + 2) return "too short to loop";
  for (int ch = 0; ch < d.channels; ++ch) {
    double sum = 0;
    for (size_t i = 1; i < n; ++i) {
      double step = d.Sample(i, ch) - d.Sample(i - 1, ch);
      sum += step * step;
    }
    double typical = std::sqrt(sum / double(n - 1));
    double seam = std::fabs(d.Sample(0, ch) - d.Sample(n - 1, ch));
    if (seam > 4.0 * typical + 0.002)
      return "clicks where it loops: step " + std::to_string(seam) + ", typical " + std::to_string(typical);
    double head = 0, tail = 0;
    for (size_t i = 0; i < w; ++i) {
      head += double(d.Sample(i, ch)) * d.Sample(i, ch);
      tail += double(d.Sample(n - 1 - i, ch)) * d.Sample(n - 1 - i, ch);
    }
    double ratio = (head + 1e-9) / (tail + 1e-9);
    if (ratio < 0.25 || ratio > 4.0) return "level jumps where it loops: " + std::to_string(ratio);
  }
  return "";
}

TEST_F(SoundMedia, ExactlyTheFiftyTwoSoundsAreEmbedded) {
  std::set<std::string> expected;
  for (const Expect& e : kSounds) expected.insert(std::string("snd\\") + e.name + ".ogg");
  ASSERT_EQ(expected.size(), 52u);
  std::set<std::string> embedded;
  for (const std::string& n : EmbeddedFileNames())
    if (n.rfind("snd\\", 0) == 0) embedded.insert(n);
  EXPECT_EQ(embedded, expected);
}

TEST_F(SoundMedia, EverySoundDecodesWithAPlausibleLengthAndLevel) {
  for (const Expect& e : kSounds) {
    SCOPED_TRACE(e.name);
    Decoded d = Decode(e.name);
    if (d.samples.empty()) continue;
    double secs = d.Seconds();
    float peak = PeakOf(d);
    double rms = RmsOf(d);
    EXPECT_EQ(ClippedSamples(d), 0u) << e.name << " clips";
    EXPECT_GT(peak, 0.3f) << e.name << " is too quiet";
    switch (e.kind) {
      case Kind::Voice:
        // A cut-scene and the game-over screen last as long as their voice.
        EXPECT_GE(secs, 1.5) << e.name;
        EXPECT_LE(secs, 9.0) << e.name;
        EXPECT_GT(rms, 0.03) << e.name << " says nothing";
        break;
      case Kind::Music:
        EXPECT_GE(secs, 60.0) << e.name;
        EXPECT_LE(secs, 240.0) << e.name;
        EXPECT_GT(rms, 0.05) << e.name;
        break;
      case Kind::Loop:
        EXPECT_GE(secs, 0.5) << e.name;
        EXPECT_LE(secs, 10.0) << e.name;
        EXPECT_GT(rms, 0.05) << e.name;
        break;
      case Kind::Effect:
        EXPECT_GE(secs, 0.03) << e.name;
        EXPECT_LE(secs, 5.0) << e.name;
        EXPECT_GT(rms, 0.01) << e.name;
        break;
    }
  }
}

TEST_F(SoundMedia, ShotAndPayOutTickAreShortEnoughToRestartEveryFewFrames) {
  // The shot restarts every 4 frames and the pay-out tick every 3: most of each must be over
  // by then, or the restart cuts a loud sound and clicks.
  struct Case {
    const char* name;
    double frames;
  } cases[] = {{"PlayerShootSnd", 4}, {"AddScoreSnd", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = Decode(c.name);
    ASSERT_FALSE(d.samples.empty());
    size_t cut = size_t(c.frames / 60.0 * d.rate);
    float after = 0;
    for (size_t i = cut; i < d.Frames(); ++i)
      for (int ch = 0; ch < d.channels; ++ch) after = std::max(after, std::fabs(d.Sample(i, ch)));
    EXPECT_LT(after, 0.5f * PeakOf(d));
  }
}

TEST_F(SoundMedia, OneShotsEndInSilence) {
  for (const Expect& e : kSounds) {
    if (e.kind != Kind::Effect && e.kind != Kind::Voice) continue;
    SCOPED_TRACE(e.name);
    Decoded d = Decode(e.name);
    ASSERT_FALSE(d.samples.empty());
    for (int ch = 0; ch < d.channels; ++ch) EXPECT_LT(std::fabs(d.Sample(d.Frames() - 1, ch)), 0.02f);
  }
}

// Peak of every channel over frames [from, to).
float PeakBetween(const Decoded& d, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to && i < d.Frames(); ++i)
    for (int ch = 0; ch < d.channels; ++ch) p = std::max(p, std::fabs(d.Sample(i, ch)));
  return p;
}

TEST_F(SoundMedia, VoiceLinesStartAndEndInSilenceWithoutAnOffset) {
  // A cut-scene, the game-over screen and a round start each start a voice line out of
  // silence: a line that begins or ends away from zero pops. The first and last 5 ms stay under
  // 2 % of full scale, and the line carries no offset that would turn its quiet parts into one.
  for (const Expect& e : kSounds) {
    if (e.kind != Kind::Voice) continue;
    SCOPED_TRACE(e.name);
    Decoded d = Decode(e.name);
    ASSERT_FALSE(d.samples.empty());
    const size_t edge = size_t(d.rate / 200);
    EXPECT_LT(PeakBetween(d, 0, edge), 0.02f) << e.name << " starts with a click";
    EXPECT_LT(PeakBetween(d, d.Frames() - edge, d.Frames()), 0.02f) << e.name << " ends with a click";
    double mean = 0;
    for (float v : d.samples) mean += v;
    mean /= double(d.samples.size());
    EXPECT_LT(std::fabs(mean), 0.0005) << e.name << " has an offset";
  }
}

TEST_F(SoundMedia, NoSoundCarriesAnOffset) {
  // An offset costs headroom when sounds meet and makes a step wherever the sound starts, stops
  // or changes volume: the mean of each channel over the whole file stays under 0.5 % of full
  // scale.
  for (const Expect& e : kSounds) {
    SCOPED_TRACE(e.name);
    Decoded d = Decode(e.name);
    ASSERT_FALSE(d.samples.empty());
    for (int ch = 0; ch < d.channels; ++ch) {
      double mean = 0;
      for (size_t i = 0; i < d.Frames(); ++i) mean += d.Sample(i, ch);
      mean /= double(d.Frames());
      EXPECT_LT(std::fabs(mean), 0.005) << e.name << " channel " << ch;
    }
  }
}

// Share of a sound's energy above about 4 kHz: the loudness of its hiss. A two-pole high-pass
// (Butterworth) over the first channel, RMS after it against RMS before it.
double HissShare(const Decoded& d) {
  const double w = 2 * M_PI * 4000.0 / d.rate, alpha = std::sin(w) / std::sqrt(2.0), c = std::cos(w);
  const double a0 = 1 + alpha;
  const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, b2 = (1 + c) / 2 / a0;
  const double a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0, all = 0, high = 0;
  for (size_t i = 0; i < d.Frames(); ++i) {
    const double x = d.Sample(i, 0);
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    all += x * x;
    high += y * y;
  }
  return all > 0 ? std::sqrt(high / all) : 0.0;
}

TEST_F(SoundMedia, TheInsectLordHissesMoreThanTheOtherCommanders) {
  // Commander picture n speaks with voice n: the second face is the insect lord, whose lines
  // hiss; the third is the round machine head, whose voice is flat and metallic. Crossed
  // recordings put the hiss on the machine.
  double share[5] = {0, 0, 0, 0, 0};
  for (int who = 1; who <= 4; ++who) {
    std::vector<std::string> lines = {"ExitTaunt" + std::to_string(who) + "x1",
                                      "ExitTaunt" + std::to_string(who) + "x2"};
    for (int wave = 1; wave <= 5; ++wave)
      lines.push_back("enemyspeak" + std::to_string(who) + "x" + std::to_string(wave));
    for (const std::string& name : lines) share[who] += HissShare(Decode(name)) / lines.size();
  }
  for (int who : {1, 3, 4}) EXPECT_GT(share[2], 1.4 * share[who]) << "commander " << who;
}

TEST_F(SoundMedia, LoopingSoundsJoinWithoutAClick) {
  for (const char* name : {"ThrustSnd", "DockingSnd", "musicgame", "musicmenu"}) {
    SCOPED_TRACE(name);
    Decoded d = Decode(name);
    ASSERT_FALSE(d.samples.empty());
    EXPECT_EQ(SeamProblem(d), "");
  }
}

TEST_F(SoundMedia, TheSeamCheckCatchesACarelessCut) {
  // A loop cut at an arbitrary point, or a one-shot played as a loop, clicks.
  Decoded d = Decode("ThrustSnd");
  ASSERT_FALSE(d.samples.empty());
  size_t at = 0;
  float best = 0;
  for (size_t i = d.Frames() / 3; i < d.Frames() * 2 / 3; ++i) {
    float step = std::fabs(d.Sample(i, 0) - d.Sample(0, 0));
    if (step > best) best = step, at = i;
  }
  Decoded cut = d;
  cut.samples.resize(size_t(d.channels) * at);
  EXPECT_NE(SeamProblem(cut), "");
  EXPECT_NE(SeamProblem(Decode("DingSnd")), "");
}

}  // namespace
