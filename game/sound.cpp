#include "sound.h"

// Not built yet.

void SoundInit() {}
int Sound::Load(const std::string&, int, int) { return 0; }
void Sound::Play(const std::string&) {}
void Sound::ChannelVolume(const std::string&, float) {}
int Sound::IsPlaying(const std::string&) { return 0; }
void Sound::Stop(const std::string&) {}
void Sound::Pause(const std::string&, int) {}
void Sound::GlobalVolume(float) {}
void Sound::AppExit() {}
