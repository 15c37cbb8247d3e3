// The sound manager on a recording sound layer, and the platform's two sound layers.
#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "builtin_sounds.h"
#include "game.h"
#include "platform.h"

namespace {

// Records every call that reaches the layer. Sounds made from bytes that begin with "bad" fail,
// files fail unless listed in `files`.
class RecordingAudio : public AudioSystem {
 public:
  std::vector<std::string> calls;
  std::set<std::string> files;
  std::set<AudioChannelId> playing;  // what IsChannelPlaying answers yes to
  std::map<AudioChannelId, float> volume;
  AudioChannelId nextChannel = 1000;
  AudioSoundId nextSound = 0;
  int inits = 0;

  bool Init(int channelCount) override {
    ++inits;
    calls.push_back("init " + std::to_string(channelCount));
    return true;
  }
  AudioSoundId CreateSoundFromMemory(const unsigned char* data, size_t size,
                                     bool stream) override {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    calls.push_back("memory " + bytes + (stream ? " stream" : ""));
    return bytes.rfind("bad", 0) == 0 ? 0 : ++nextSound;
  }
  AudioSoundId CreateSoundFromFile(const std::string& path, bool) override {
    calls.push_back("file " + path);
    return files.count(path) ? ++nextSound : 0;
  }
  void SetSoundLooping(AudioSoundId sound, bool loop) override {
    calls.push_back("loop " + std::to_string(sound) + (loop ? " on" : " off"));
  }
  AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) override {
    calls.push_back("play " + std::to_string(channelIndex) + " sound " + std::to_string(sound) +
                    (paused ? " paused" : ""));
    return ++nextChannel;
  }
  void SetChannelVolume(AudioChannelId channel, float v) override {
    calls.push_back("volume " + std::to_string(channel));
    volume[channel] = v;
  }
  bool IsChannelPlaying(AudioChannelId channel) override {
    calls.push_back("isplaying " + std::to_string(channel));
    return playing.count(channel) > 0;
  }
  void StopChannel(AudioChannelId channel) override {
    calls.push_back("stop " + std::to_string(channel));
  }
  void SetChannelPaused(AudioChannelId channel, bool paused) override {
    calls.push_back(std::string(paused ? "pause " : "resume ") + std::to_string(channel));
  }
  void Release() override { calls.push_back("release"); }
};

// Embedded test sounds: the bytes are the sound's own name, so the recording shows which one
// reached the layer.
void Embed(const std::string& name, const std::string& bytes) {
  static std::deque<std::string> keep;  // the registry keeps pointers into these
  keep.push_back(bytes);
  RegisterEmbeddedFile(name, keep.back().data(), keep.back().size());
}

Sound* Find(const std::string& fx) {
  for (Sound* s : Sound::SoundList) {
    if (s->FX == fx) return s;
  }
  return nullptr;
}

class SoundManager : public ::testing::Test {
 protected:
  void SetUp() override {
    SoundResetForTests(&layer);
    SoundInit();
  }
  void TearDown() override { SoundResetForTests(nullptr); }

  // Loads "snd\<name>.ogg" from embedded bytes.
  int LoadEmbedded(const std::string& name, int stream, int loop) {
    std::string file = "snd\\" + name + ".ogg";
    Embed(file, "test:" + name);
    return Sound::Load(file, stream, loop);
  }

  RecordingAudio layer;
};

TEST_F(SoundManager, InitStartsOneSystemWithAHundredChannelsOnce) {
  SoundInit();
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"init 100"}));
  EXPECT_EQ(Sound::MasterVolume, 1.0f);
  EXPECT_EQ(Sound::SoundLoadCount, 0);
}

TEST_F(SoundManager, TheGamesFiftyTwoLoadsTakeChannelsOneToFiftyTwo) {
  std::vector<std::string> names = {
      "AddScoreSnd", "Attract1Snd", "Attract2Snd", "BulletExplodeSnd", "BlipSnd", "DingSnd",
      "DockingCompleteSnd", "DockingSnd", "EnemyAssembleSnd", "EnemyBounceSnd",
      "EnemyExplodeSndBig", "EnemyExplodeSndSmall", "EnemyShootSnd", "EnemySpawnSnd",
      "EnterDockSnd", "ExtraLifeSnd", "HitWingsSnd", "PauseSnd", "PlayerExplodeSnd",
      "PlayerShootSnd", "ThrustSnd", "WoorpSnd"};
  for (int c = 1; c <= 4; ++c) {
    for (int x = 1; x <= 5; ++x) names.push_back("enemyspeak" + std::to_string(c) + "x" +
                                                 std::to_string(x));
  }
  for (int t = 1; t <= 4; ++t) {
    for (int x = 1; x <= 2; ++x) names.push_back("ExitTaunt" + std::to_string(t) + "x" +
                                                 std::to_string(x));
  }
  names.push_back("musicgame");
  names.push_back("musicmenu");
  ASSERT_EQ(names.size(), 52u);
  for (const std::string& n : names) {
    bool music = n.rfind("music", 0) == 0;
    int loop = music || n == "DockingSnd" || n == "ThrustSnd" ? 1 : 0;
    EXPECT_EQ(LoadEmbedded(n, music ? 1 : 0, loop), 1) << n;
  }
  ASSERT_EQ(Sound::SoundList.Count(), 52u);
  int nr = 0;
  for (Sound* s : Sound::SoundList) {
    ++nr;
    EXPECT_EQ(s->ChannelNr, nr);
    EXPECT_EQ(s->FX, LowerCaseText(names[static_cast<size_t>(nr - 1)]));
  }
  EXPECT_EQ(Find("addscoresnd")->ChannelNr, 1);
  EXPECT_EQ(Find("thrustsnd")->Loop, 1);
  EXPECT_EQ(Find("musicmenu")->ChannelNr, 52);
  // Only the two music loops are asked for as streams.
  int streams = 0;
  for (const std::string& c : layer.calls) streams += c.find(" stream") != std::string::npos;
  EXPECT_EQ(streams, 2);

  layer.calls.clear();
  Sound::Play("MusicMenu");
  EXPECT_EQ(layer.calls[1], "play 52 sound 52");
}

TEST_F(SoundManager, FailedLoadsStillCountAndLeaveAGap) {
  layer.files.insert("snd/OnDisk.ogg");
  EXPECT_EQ(LoadEmbedded("First", 0, 0), 1);
  Embed("snd\\Broken.ogg", "bad bytes");
  EXPECT_EQ(Sound::Load("snd\\Broken.ogg", 0, 0), 0);
  layer.calls.clear();
  EXPECT_EQ(Sound::Load("snd\\Missing.ogg", 0, 0), 0);  // not embedded, no such file
  EXPECT_EQ(layer.calls,
            (std::vector<std::string>{"file snd\\Missing.ogg", "file snd/Missing.ogg"}));
  EXPECT_EQ(Sound::Load("snd\\OnDisk.ogg", 0, 0), 1);  // found as a file
  EXPECT_EQ(LoadEmbedded("Last", 0, 0), 1);

  EXPECT_EQ(Sound::SoundLoadCount, 5);
  EXPECT_EQ(Sound::SoundList.Count(), 3u);
  EXPECT_EQ(Find("first")->ChannelNr, 1);
  EXPECT_EQ(Find("ondisk")->ChannelNr, 4);
  EXPECT_EQ(Find("last")->ChannelNr, 5);
  layer.calls.clear();
  Sound::Play("Broken");
  Sound::Play("Missing");
  EXPECT_EQ(Sound::IsPlaying("Broken"), 0);
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(SoundManager, NamesMatchInAnyCaseButOnlyAsBaseNames) {
  LoadEmbedded("ThrustSnd", 0, 0);
  for (const char* name : {"ThrustSnd", "thrustsnd", "THRUSTSND", "tHrUsTsNd"}) {
    layer.calls.clear();
    Sound::Play(name);
    ASSERT_EQ(layer.calls.size(), 3u) << name;
    EXPECT_EQ(layer.calls[1], "play 1 sound 1") << name;
  }
  layer.calls.clear();
  for (const char* name : {"snd\\ThrustSnd.ogg", "ThrustSnd.ogg", "Thrust", ""}) {
    Sound::Play(name);
    Sound::ChannelVolume(name, 0.5f);
    Sound::Stop(name);
    Sound::Pause(name, 0);
    EXPECT_EQ(Sound::IsPlaying(name), 0);
  }
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(SoundManager, PlayStartsOnTheSoundsOwnChannelAtMasterTimesOwnVolume) {
  LoadEmbedded("Zap", 0, 0);
  LoadEmbedded("Shot", 0, 0);
  Sound::GlobalVolume(50);
  Sound::ChannelVolume("shot", 0.4f);  // before the first Play: only kept
  EXPECT_TRUE(layer.calls.size() == 3u);  // init and the two loads
  layer.calls.clear();

  Sound::Play("Shot");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"loop 2 off", "play 2 sound 2", "volume 1001"}));
  EXPECT_FLOAT_EQ(layer.volume[1001], 0.5f * 0.4f);
  Sound* shot = Find("shot");
  EXPECT_EQ(shot->channel, 1001);
  EXPECT_EQ(shot->isplay, 1);

  // A one-shot sound played again starts over on the same channel: it never overlaps itself.
  layer.calls.clear();
  Sound::Play("shot");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"loop 2 off", "play 2 sound 2", "volume 1002"}));
  EXPECT_EQ(shot->channel, 1002);

  // With a channel, a volume change reaches it at once; GlobalVolume re-applies every channel.
  layer.calls.clear();
  Sound::ChannelVolume("SHOT", 0.8f);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"volume 1002"}));
  EXPECT_FLOAT_EQ(layer.volume[1002], 0.5f * 0.8f);
  Sound::GlobalVolume(25);
  EXPECT_FLOAT_EQ(Sound::MasterVolume, 0.25f);
  EXPECT_FLOAT_EQ(layer.volume[1002], 0.25f * 0.8f);
  EXPECT_EQ(layer.calls.size(), 2u);  // "zap" has no channel
}

TEST_F(SoundManager, ALoopingSoundStartsOnceAndAgainOnlyAfterStop) {
  LoadEmbedded("ThrustSnd", 0, 1);
  Sound::Play("ThrustSnd");
  Sound::ChannelVolume("ThrustSnd", 0.0f);
  layer.calls.clear();
  Sound::Play("ThrustSnd");  // already started: nothing, not even the volume
  EXPECT_TRUE(layer.calls.empty());

  Sound::Stop("ThrustSnd");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"stop 1001"}));
  Sound* s = Find("thrustsnd");
  EXPECT_EQ(s->channel, 0);
  EXPECT_EQ(s->isplay, 0);
  EXPECT_EQ(s->count, 0);

  layer.calls.clear();
  Sound::Play("ThrustSnd");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"loop 1 on", "play 1 sound 1", "volume 1002"}));
  EXPECT_FLOAT_EQ(layer.volume[1002], 0.0f);  // the volume set earlier is kept
}

TEST_F(SoundManager, IsPlayingAsksTheLayerOnlyWhenTheSoundHasAChannel) {
  LoadEmbedded("Voice", 0, 0);
  layer.calls.clear();
  EXPECT_EQ(Sound::IsPlaying("voice"), 0);  // never played
  EXPECT_TRUE(layer.calls.empty());

  Sound::Play("voice");
  layer.playing.insert(1001);
  EXPECT_EQ(Sound::IsPlaying("VOICE"), 1);
  layer.playing.clear();  // finished by itself: still started, the layer says no
  EXPECT_EQ(Sound::IsPlaying("voice"), 0);
  EXPECT_EQ(Find("voice")->isplay, 1);

  Sound::Stop("voice");
  layer.calls.clear();
  EXPECT_EQ(Sound::IsPlaying("voice"), 0);
  EXPECT_TRUE(layer.calls.empty());
}

TEST_F(SoundManager, StopAllEndsAtTheFirstLoopingSoundNeverStarted) {
  LoadEmbedded("One", 0, 0);
  LoadEmbedded("Idle", 0, 0);  // one-shot, never played: passed over
  LoadEmbedded("Hum", 0, 1);   // looping
  LoadEmbedded("Two", 0, 0);
  Sound::Play("one");
  Sound::Play("two");
  layer.calls.clear();

  Sound::Stop("Hum");  // a looping sound never started: nothing
  EXPECT_TRUE(layer.calls.empty());

  Sound::Stop("ALL");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"stop 1001"}));
  EXPECT_EQ(Find("one")->channel, 0);
  EXPECT_EQ(Find("two")->channel, 1002);  // not reached
  EXPECT_EQ(Find("two")->isplay, 1);

  Sound::Play("hum");
  layer.calls.clear();
  Sound::Stop("all");
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"stop 1003", "stop 1002"}));
  for (Sound* s : Sound::SoundList) EXPECT_EQ(s->channel, 0) << s->FX;
}

TEST_F(SoundManager, PauseAndResumeKeepTheChannel) {
  LoadEmbedded("Hum", 0, 1);
  LoadEmbedded("Quiet", 0, 0);
  Sound::ChannelVolume("hum", 0.5f);
  Sound::Play("hum");
  layer.calls.clear();
  Sound::Pause("all", 0);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"pause 1001"}));
  EXPECT_EQ(Find("hum")->isplay, 0);
  EXPECT_EQ(Find("hum")->channel, 1001);

  layer.calls.clear();
  Sound::Pause("HUM", 1);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"resume 1001", "volume 1001"}));
  EXPECT_EQ(Find("hum")->isplay, 1);
  EXPECT_FLOAT_EQ(layer.volume[1001], 0.5f);
}

TEST_F(SoundManager, WithoutASystemEveryOperationIsSilent) {
  SoundResetForTests(nullptr);  // SoundInit not run: no system at all
  EXPECT_EQ(Sound::Load("snd\\Anything.ogg", 0, 0), 0);
  EXPECT_EQ(Sound::SoundLoadCount, 1);
  Sound::Play("anything");
  Sound::Stop("all");
  Sound::AppExit();
  EXPECT_EQ(Sound::IsPlaying("anything"), 0);
}

// ---------------------------------------------------------------------------------------------
// The platform's layers, with a real Ogg Vorbis file: a 250 ms tone, made with
// `sox -n -r 8000 -c 1 tone_250ms.ogg synth 0.25 sine 440 vol 0.3`.
// ---------------------------------------------------------------------------------------------

std::vector<unsigned char> ToneBytes() {
  std::ifstream in(std::string(ZORVATH_SOURCE_DIR) + "/tests/fixtures/tone_250ms.ogg",
                   std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
}

TEST(OggLength, ReadsTheLengthAndRejectsWhatIsNoVorbis) {
  std::vector<unsigned char> tone = ToneBytes();
  ASSERT_GT(tone.size(), 1000u);
  EXPECT_EQ(OggVorbisLengthMillis(tone.data(), tone.size()), 250);

  std::string junk = "OggS this is not a sound at all, just some bytes";
  EXPECT_EQ(OggVorbisLengthMillis(reinterpret_cast<const unsigned char*>(junk.data()),
                                  junk.size()),
            -1);
  EXPECT_EQ(OggVorbisLengthMillis(nullptr, 0), -1);
  // Every cut of the file is read without running past its end (the sanitizer build checks).
  for (size_t cut = 0; cut < tone.size(); cut += 7) {
    std::vector<unsigned char> part(tone.begin(), tone.begin() + static_cast<long>(cut));
    int ms = OggVorbisLengthMillis(part.data(), part.size());
    EXPECT_LE(ms, 250);
  }
}

TEST(HeadlessSound, PlaysForItsLengthInVirtualTime) {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  static std::vector<unsigned char> tone = ToneBytes();
  RegisterEmbeddedFile("snd\\TestTone.ogg", tone.data(), tone.size());
  RegisterEmbeddedFile("snd\\TestHum.ogg", tone.data(), tone.size());
  SoundResetForTests(nullptr);
  SoundInit();
  ASSERT_EQ(Sound::Load("snd\\TestTone.ogg", 0, 0), 1);
  ASSERT_EQ(Sound::Load("snd\\TestHum.ogg", 1, 1), 1);

  Sound::Play("testtone");
  Sound::Play("testhum");
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 1);
  SleepMillis(249);
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 1);
  SleepMillis(1);
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 0);
  EXPECT_EQ(Sound::IsPlaying("TestHum"), 1);  // looping: until stopped

  Sound::Play("testtone");  // starts over
  SleepMillis(100);
  Sound::Pause("testtone", 0);
  SleepMillis(1000);  // a paused sound keeps its place
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 1);
  Sound::Pause("testtone", 1);
  SleepMillis(149);
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 1);
  SleepMillis(1);
  EXPECT_EQ(Sound::IsPlaying("TestTone"), 0);

  Sound::Stop("TestHum");
  EXPECT_EQ(Sound::IsPlaying("TestHum"), 0);
  SoundResetForTests(nullptr);
  PlatformSetMode(PlatformMode::Real);
}

TEST(HeadlessSound, ReplayingAChannelMakesTheOldHandleStale) {
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  std::vector<unsigned char> tone = ToneBytes();
  std::unique_ptr<AudioSystem> audio = CreatePlatformAudio();
  ASSERT_TRUE(audio->Init(100));
  AudioSoundId s = audio->CreateSoundFromMemory(tone.data(), tone.size(), false);
  ASSERT_NE(s, 0);
  EXPECT_EQ(audio->CreateSoundFromMemory(tone.data(), 20, false), 0);
  audio->SetSoundLooping(s, true);
  AudioChannelId first = audio->PlaySound(7, s, false);
  AudioChannelId second = audio->PlaySound(7, s, false);
  EXPECT_FALSE(audio->IsChannelPlaying(first));
  EXPECT_TRUE(audio->IsChannelPlaying(second));
  audio->StopChannel(first);  // stale: no effect
  EXPECT_TRUE(audio->IsChannelPlaying(second));
  EXPECT_EQ(audio->PlaySound(100, s, false), 0);  // only channels 0 to 99
  EXPECT_EQ(audio->PlaySound(-1, s, false), 0);
  audio->Release();
  EXPECT_FALSE(audio->IsChannelPlaying(second));
  EXPECT_EQ(audio->CreateSoundFromMemory(tone.data(), tone.size(), false), 0);
  PlatformSetMode(PlatformMode::Real);
}

// SDL2_mixer on SDL's dummy output: real decoding and mixing, no sound card needed. A streamed
// sound (the music) goes through the mixer's music stream and must behave as any other.
TEST(MixerSound, DecodesPlaysAndStopsOnNumberedChannels) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<unsigned char> tone = ToneBytes();
  for (bool stream : {false, true}) {
    SCOPED_TRACE(stream ? "streamed" : "decoded whole");
    std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
    // Before Init nothing can be made: the silent path.
    EXPECT_EQ(audio->CreateSoundFromMemory(tone.data(), tone.size(), stream), 0);
    ASSERT_TRUE(audio->Init(100));
    std::string junk = "not a sound";
    EXPECT_EQ(audio->CreateSoundFromMemory(reinterpret_cast<const unsigned char*>(junk.data()),
                                           junk.size(), stream),
              0);
    EXPECT_EQ(audio->CreateSoundFromFile("/nonexistent/none.ogg", stream), 0);
    AudioSoundId s = audio->CreateSoundFromMemory(tone.data(), tone.size(), stream);
    ASSERT_NE(s, 0);
    audio->SetSoundLooping(s, true);
    AudioChannelId first = audio->PlaySound(52, s, false);
    ASSERT_NE(first, 0);
    audio->SetChannelVolume(first, 0.5f);
    EXPECT_TRUE(audio->IsChannelPlaying(first));
    AudioChannelId second = audio->PlaySound(52, s, false);
    EXPECT_FALSE(audio->IsChannelPlaying(first));
    EXPECT_TRUE(audio->IsChannelPlaying(second));
    audio->SetChannelPaused(second, true);
    EXPECT_TRUE(audio->IsChannelPlaying(second));
    audio->SetChannelPaused(second, false);
    audio->StopChannel(second);
    EXPECT_FALSE(audio->IsChannelPlaying(second));
    audio->Release();
    audio->Release();
    EXPECT_FALSE(audio->IsChannelPlaying(second));
  }
  unsetenv("SDL_AUDIODRIVER");
}

TEST(MixerSound, OneStreamPlaysAtATimeBesideTheDecodedSounds) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<unsigned char> tone = ToneBytes();
  std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
  ASSERT_TRUE(audio->Init(100));
  const SoundDecodeCounts before = MixerSoundDecodeCounts();
  const AudioSoundId menu = audio->CreateSoundFromMemory(tone.data(), tone.size(), true);
  const AudioSoundId game = audio->CreateSoundFromMemory(tone.data(), tone.size(), true);
  const AudioSoundId effect = audio->CreateSoundFromMemory(tone.data(), tone.size(), false);
  for (AudioSoundId s : {menu, game, effect}) audio->SetSoundLooping(s, true);
  // The channels' rules only: which thread decodes what is the decoding tests' matter.
  WaitForDecodingAhead(before, 3);
  const AudioChannelId music = audio->PlaySound(51, menu, false);
  const AudioChannelId beside = audio->PlaySound(3, effect, false);
  EXPECT_TRUE(audio->IsChannelPlaying(music));
  EXPECT_TRUE(audio->IsChannelPlaying(beside));
  // Stopping the effect leaves the music; another stream ends the first.
  audio->StopChannel(beside);
  EXPECT_TRUE(audio->IsChannelPlaying(music));
  const AudioChannelId next = audio->PlaySound(50, game, false);
  EXPECT_FALSE(audio->IsChannelPlaying(music));
  EXPECT_TRUE(audio->IsChannelPlaying(next));
  // A handle of the ended stream changes nothing.
  audio->StopChannel(music);
  audio->SetChannelPaused(music, true);
  EXPECT_TRUE(audio->IsChannelPlaying(next));
  // A decoded sound started on the music's channel replaces the music.
  const AudioChannelId over = audio->PlaySound(50, effect, false);
  EXPECT_FALSE(audio->IsChannelPlaying(next));
  EXPECT_TRUE(audio->IsChannelPlaying(over));
  // A stream that does not loop ends by itself.
  audio->SetSoundLooping(menu, false);
  const AudioChannelId once = audio->PlaySound(51, menu, false);
  EXPECT_TRUE(audio->IsChannelPlaying(once));
  for (int waited = 0; waited < 3000 && audio->IsChannelPlaying(once); waited += 20) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(audio->IsChannelPlaying(once));
  audio->Release();
  unsetenv("SDL_AUDIODRIVER");
}

// ---------------------------------------------------------------------------------------------
// The limiter at the end of the real mix
// ---------------------------------------------------------------------------------------------

constexpr int kRate = 44100;

// Interleaved stereo: frame i of channel c is f(i, c).
template <typename F>
std::vector<float> Stereo(size_t frames, F f) {
  std::vector<float> x(frames * 2);
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) x[2 * i + static_cast<size_t>(c)] = f(double(i) / kRate, c);
  return x;
}

// Through a new limiter in blocks of the given sizes (the last repeated).
std::vector<float> Limited(std::vector<float> x, std::vector<size_t> blocks = {1024}) {
  PeakLimiter limiter(kRate, 2);
  size_t done = 0, b = 0;
  while (done < x.size() / 2) {
    const size_t n = std::min(blocks[std::min(b++, blocks.size() - 1)], x.size() / 2 - done);
    limiter.Process(x.data() + 2 * done, n);
    done += n;
  }
  return x;
}

TEST(PeakLimiter, WhatStaysUnderTheCeilingPassesUnchangedOnlyLater) {
  const std::vector<float> in = Stereo(kRate, [](double t, int c) {
    return float(0.95 * std::sin(2 * M_PI * (c ? 441.0 : 97.0) * t));
  });
  const std::vector<float> out = Limited(in);
  const size_t late = size_t(PeakLimiter(kRate, 2).LatencyFrames());
  EXPECT_LE(late, size_t(kRate / 200));  // 5 ms at most
  for (size_t i = 0; i < 2 * late; ++i) EXPECT_EQ(out[i], 0.0f);
  for (size_t i = 2 * late; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 2 * late]) << i;
  // However the mixer cuts its blocks.
  EXPECT_EQ(Limited(in, {1, 7, 1000, 3, 4096}), out);
}

TEST(PeakLimiter, KeepsEverySumUnderTheCeiling) {
  struct Case {
    const char* what;
    std::vector<float> in;
  } cases[] = {
      {"three loud tones", Stereo(kRate, [](double t, int c) {
         return float(std::sin(2 * M_PI * 55 * t) + std::sin(2 * M_PI * 330 * t + c) + 0.9 * std::sin(2 * M_PI * 2900 * t));
       })},
      {"a square at four times full scale", Stereo(kRate / 2, [](double t, int) { return std::fmod(t * 60, 1.0) < 0.5 ? 4.0f : -4.0f; })},
      {"one spike in a quiet tone", Stereo(kRate / 2, [](double t, int) {
         return t > 0.2 && t < 0.2 + 1.0 / kRate ? 7.0f : float(0.3 * std::sin(2 * M_PI * 440 * t));
       })},
      {"noise at twice full scale", Stereo(kRate / 2, [](double t, int c) {
         return float(2.0 * std::sin(1e4 * t * t + c * 1.3) * std::cos(7e3 * t));
       })},
      {"no number at all", Stereo(4096, [](double t, int) {
         return t > 0.05 ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> out = Limited(c.in);
    for (float v : out) ASSERT_TRUE(std::fabs(v) <= PeakLimiter::kCeiling) << v;
  }
}

TEST(PeakLimiter, GlidesDownAheadOfALoudPartAndComesBackAfterIt) {
  // A quiet tone, half a second of it four times as loud, and the quiet tone again.
  auto tone = [](double t) { return (t >= 0.5 && t < 1.0 ? 1.6 : 0.4) * std::sin(2 * M_PI * 200 * t); };
  const std::vector<float> out = Limited(Stereo(kRate * 2, [&](double t, int) { return float(tone(t)); }));
  const size_t late = size_t(PeakLimiter(kRate, 2).LatencyFrames());
  // The gain that frame i of the tone went through (0 where the tone is too near zero to tell).
  auto gainAt = [&](size_t i) {
    const double x = tone(double(i) / kRate);
    return std::fabs(x) < 0.05 ? 0.0 : out[2 * (i + late)] / x;
  };
  // Untouched before the loud part; no faster than the look-ahead allows on the way down.
  size_t last = 0;
  for (size_t i = 1; i < size_t(kRate); ++i) {
    const double g = gainAt(i);
    if (g == 0.0) continue;
    if (i < size_t(0.5 * kRate) - late) {
      ASSERT_NEAR(g, 1.0, 1e-6) << i;
    }
    if (last) {
      ASSERT_LE(gainAt(last) - g, double(i - last) / (late + 1) + 1e-5) << i;
    }
    last = i;
  }
  // Already on its way down where the loud part begins; at the ceiling inside it; nearly all the
  // way back 0.4 s after it.
  EXPECT_LT(gainAt(size_t(0.5 * kRate) + 3), 0.99);
  EXPECT_NEAR(gainAt(size_t(0.75 * kRate) + 55), PeakLimiter::kCeiling / 1.6, 0.001);
  EXPECT_GT(gainAt(size_t(1.4 * kRate) + 55), 0.99);
}

// The real mixer on SDL's disk driver, which writes what a sound card would get to a file: the
// sounds given are started together and played until they end, or for `millis` at most; the
// output is read back as floats, full scale at 1.
std::vector<float> MixToFile(const std::vector<std::string>& names, int millis) {
  char path[] = "/tmp/zorvath-mix-XXXXXX";
  const int file = mkstemp(path);
  EXPECT_GE(file, 0);
  close(file);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path, 1);
  RegisterBuiltInMedia();
  std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
  EXPECT_TRUE(audio->Init(100));
  int rate = 0, channels = 0;
  Uint16 format = 0;
  Mix_QuerySpec(&rate, &format, &channels);
  const SoundDecodeCounts before = MixerSoundDecodeCounts();
  std::vector<AudioSoundId> sounds;
  for (const std::string& name : names) sounds.push_back(CreateBuiltInSound(*audio, name));
  WaitForDecodingAhead(before, static_cast<int64_t>(names.size()));
  std::vector<AudioChannelId> plays;
  for (size_t i = 0; i < sounds.size(); ++i) plays.push_back(audio->PlaySound(static_cast<int>(i + 1), sounds[i], false));
  for (AudioChannelId play : plays) EXPECT_NE(play, 0);
  auto playing = [&] {
    return std::any_of(plays.begin(), plays.end(), [&](AudioChannelId c) { return audio->IsChannelPlaying(c); });
  };
  for (int waited = 0; waited < millis && playing(); waited += 10)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the last block out
  audio->Release();
  unsetenv("SDL_DISKAUDIOFILE");
  unsetenv("SDL_AUDIODRIVER");

  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  EXPECT_EQ(channels, 2);
  std::vector<float> out;
  if (format == AUDIO_F32SYS) {
    out.resize(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  } else if (format == AUDIO_S16SYS) {
    std::vector<int16_t> pcm(bytes.size() / sizeof(int16_t));
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(int16_t));
    for (int16_t v : pcm) out.push_back(v / 32768.0f);
  } else {
    ADD_FAILURE() << "the mixer's output format " << format;
  }
  return out;
}

// The energy of a sound as the mixer decodes it (both output channels).
double EnergyOf(const std::string& name) {
  RegisterBuiltInMedia();
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  EXPECT_EQ(Mix_OpenAudio(44100, AUDIO_F32SYS, 2, 1024), 0);
  const std::string registered = "snd\\" + name + ".ogg";
  Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(EmbeddedFileData(registered), EmbeddedFileSize(registered)), 1);
  double energy = 0;
  if (chunk) {
    const float* v = reinterpret_cast<const float*>(chunk->abuf);
    for (size_t i = 0; i < chunk->alen / sizeof(float); ++i) energy += double(v[i]) * v[i];
    Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  unsetenv("SDL_AUDIODRIVER");
  return energy;
}

// A full-scale sample in either of SDL's formats: 16-bit or a float at 1.0 or over.
size_t AtFullScale(const std::vector<float>& out) {
  return static_cast<size_t>(
      std::count_if(out.begin(), out.end(), [](float v) { return !(std::fabs(v) < 32767.0f / 32768.0f); }));
}

TEST(MixerSound, LoudSoundsThatMeetStayUnderFullScale) {
  // The loudest moment of a game, all at once: the ship explodes beside a big and a small enemy
  // explosion, a hit on the wings, a fireball shot down, a shot, the engine, a commander's line
  // and the music.
  const std::vector<float> out =
      MixToFile({"musicgame", "PlayerExplodeSnd", "EnemyExplodeSndBig", "EnemyExplodeSndSmall", "HitWingsSnd",
                 "BulletExplodeSnd", "PlayerShootSnd", "EnemyShootSnd", "ThrustSnd", "enemyspeak4x1"},
                1000);
  ASSERT_GT(out.size(), 44100u);
  float peak = 0;
  for (float v : out) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(AtFullScale(out), 0u) << "peak " << peak;
  EXPECT_GT(peak, 0.8f);  // turned down where they meet, not throughout
}

TEST(MixerSound, ASoundAloneComesOutAsLoudAsItIs) {
  // The one that comes closest to full scale on its own.
  const std::string name = "HitWingsSnd";
  const double energy = EnergyOf(name);
  ASSERT_GT(energy, 0.0);
  const std::vector<float> out = MixToFile({name}, 10000);
  double heard = 0;
  for (float v : out) heard += double(v) * v;
  EXPECT_NEAR(10.0 * std::log10(heard / energy), 0.0, 0.2);
  EXPECT_EQ(AtFullScale(out), 0u);
}

// Without a sound device the player reads one line on stderr, the game's own: the ALSA library
// says nothing of its own while SDL tries it. A device name that no machine has makes ALSA fail
// here as it does on a machine without a sound card or server.
TEST(MixerSound, NoDeviceIsOneLineOnStderr) {
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  setenv("AUDIODEV", "zorvath-no-such-device", 1);
  char path[] = "/tmp/zorvath-stderr-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = dup(2);
  dup2(file, 2);
  std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
  const bool opened = audio->Init(100);
  audio->Release();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(file);
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  unlink(path);
  unsetenv("AUDIODEV");
  unsetenv("SDL_AUDIODRIVER");
  EXPECT_FALSE(opened);
  ASSERT_EQ(lines.size(), 1u) << "stderr:\n" << [&] {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }();
  EXPECT_EQ(lines[0].rfind("Zorvath: no audio device could be opened", 0), 0u) << lines[0];
}

}  // namespace
