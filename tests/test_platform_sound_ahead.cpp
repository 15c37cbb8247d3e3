// The real sound layer decodes the game's sounds ahead of their first play, off the thread that
// plays them: a voice line or effect played for the first time costs its frame no decoding.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "builtin_sounds.h"
#include "platform.h"

namespace {

TEST(SoundAhead, TheFirstPlayOfEverySoundFindsItDecodedAhead) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RegisterBuiltInMedia();
  std::vector<std::string> names = {"AddScoreSnd", "PlayerShootSnd", "ThrustSnd", "DockingSnd", "musicmenu",
                                    "musicgame"};
  for (int commander = 1; commander <= 4; ++commander)
    for (int line = 1; line <= 5; ++line)
      names.push_back("enemyspeak" + std::to_string(commander) + "x" + std::to_string(line));

  std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
  ASSERT_TRUE(audio->Init(100));
  const SoundDecodeCounts before = MixerSoundDecodeCounts();
  std::vector<AudioSoundId> sounds;
  for (const std::string& name : names) {
    sounds.push_back(CreateBuiltInSound(*audio, name));
    ASSERT_NE(sounds.back(), 0) << name;
  }
  // The game waits two seconds after loading; here, until the decoding thread is through.
  WaitForDecodingAhead(before, static_cast<int64_t>(sounds.size()));

  for (size_t i = 0; i < sounds.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const AudioChannelId channel = audio->PlaySound(static_cast<int>(i), sounds[i], false);
    ASSERT_NE(channel, 0);
    EXPECT_TRUE(audio->IsChannelPlaying(channel));
  }
  EXPECT_EQ(MixerSoundDecodeCounts().onPlay, before.onPlay);

  // A sound played before the decoder reached it is decoded by the player, and plays.
  std::vector<AudioSoundId> late;
  for (int i = 0; i < 8; ++i) late.push_back(CreateBuiltInSound(*audio, "enemyspeak4x" + std::to_string(1 + i % 5)));
  const AudioChannelId lastMade = audio->PlaySound(60, late.back(), false);
  ASSERT_NE(lastMade, 0);
  EXPECT_TRUE(audio->IsChannelPlaying(lastMade));
  audio->Release();
  unsetenv("SDL_AUDIODRIVER");
}

// SDL_mixer's decoders share state that they set up on first use (SDL's sample converters among
// it) and take no lock: the decoding thread and a player that does not wait its turn must never
// be inside them together. Sounds played in the reverse order of their making, as soon as they
// are made, keep both threads decoding at once; every play must find its sound decoded.
TEST(SoundAhead, ThePlayerAndTheDecoderNeverDecodeAtOnce) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  RegisterBuiltInMedia();
  const std::vector<std::string> names = {
      "AddScoreSnd",   "musicmenu",     "PlayerShootSnd", "EnemyExplodeSndSmall", "BlipSnd",       "enemyspeak2x4",
      "HitWingsSnd",   "musicgame",     "DingSnd",        "EnemyShootSnd",        "enemyspeak3x2", "PauseSnd"};
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::unique_ptr<AudioSystem> audio = CreateMixerAudio();
    ASSERT_TRUE(audio->Init(100));
    std::vector<AudioSoundId> sounds;
    for (const std::string& name : names) {
      sounds.push_back(CreateBuiltInSound(*audio, name));
      ASSERT_NE(sounds.back(), 0) << name;
      audio->SetSoundLooping(sounds.back(), true);
    }
    for (size_t i = sounds.size(); i-- > 0;) {
      const AudioChannelId channel = audio->PlaySound(static_cast<int>(i), sounds[i], false);
      EXPECT_NE(channel, 0) << names[i];
      EXPECT_TRUE(audio->IsChannelPlaying(channel)) << names[i];
    }
    audio->Release();
  }
  EXPECT_EQ(MixerSoundDecodeCounts().mostAtOnce, 1);
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
