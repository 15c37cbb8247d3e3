// The game's sound manager: one record per loaded sound, addressed by base name.
#pragma once

#include <string>

void SoundInit();

class Sound {
 public:
  static int Load(const std::string& name, int stream, int loop);
  static void Play(const std::string& name);
  static void ChannelVolume(const std::string& name, float volume);
  static int IsPlaying(const std::string& name);
  static void Stop(const std::string& name);
  static void Pause(const std::string& name, int resume);
  static void GlobalVolume(float percent);
  static void AppExit();
};
