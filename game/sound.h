// The game's sound manager: one record per loaded sound, addressed by base name.
#pragma once

#include <cstdint>
#include <string>

#include "audio/audio.h"
#include "tlist.h"

void SoundInit();

// Tests: forgets every sound, the counters and the sound system, so that the next SoundInit
// starts afresh on `layer` (nullptr: the platform's own layer). A system that the manager made
// itself is released first; a layer passed in stays the caller's.
void SoundResetForTests(AudioSystem* layer);

class Sound {
 public:
  AudioSoundId soundFX = 0;    // the loaded sound; every listed record has one
  AudioChannelId channel = 0;  // handle of the last Play; 0 before the first Play and after Stop
  int32_t Loop = 0;            // the loop argument of Load; 1 means looping
  std::string FX;              // base name of the file, lower-cased
  int32_t ChannelNr = 0;       // the channel index on which this sound always plays
  int32_t isplay = 0;          // 1 once Play started it; 0 after Stop, or after Pause
  int32_t count = 0;           // set to 0 by Stop
  float cvolume = 1.0f;        // the sound's own volume, 0 to 1

  static void AppExit();
  static void ChannelVolume(const std::string& name, float volume);
  static void GlobalVolume(float percent);
  static int IsPlaying(const std::string& name);
  static int Load(const std::string& name, int stream, int loop);
  static void Play(const std::string& name);
  static void Pause(const std::string& name, int resume);
  static void Stop(const std::string& name);

  // Class-wide state.
  static TList<Sound> SoundList;  // every loaded sound in load order
  static float MasterVolume;      // 1.0 unless GlobalVolume changes it
  static int32_t SoundLoadCount;  // raised at the start of every Load
  static AudioSystem* SoundSystem;
};
