// The sound manager: every sound has a channel of its own (its place in the load order), so a
// sound never overlaps itself and different sounds always play side by side.
#include "sound.h"

#include "platform.h"

TList<Sound> Sound::SoundList;
float Sound::MasterVolume = 1.0f;
int32_t Sound::SoundLoadCount = 0;
AudioSystem* Sound::SoundSystem = nullptr;

namespace {

constexpr int kSoundChannels = 100;

bool g_soundStarted = false;
AudioSystem* g_ownedSystem = nullptr;  // made by SoundInit; lives until the process ends
AudioSystem* g_layerForTests = nullptr;

// The first listed sound of that (lower-cased) name, or nullptr.
Sound* FindSound(const std::string& lowerName) {
  for (Sound* s : Sound::SoundList) {
    if (CompareStrings(s->FX, lowerName) == 0) return s;
  }
  return nullptr;
}

void ApplyVolume(Sound* s) {
  Sound::SoundSystem->SetChannelVolume(s->channel, Sound::MasterVolume * s->cvolume);
}

}  // namespace

void SoundInit() {
  if (g_soundStarted) return;
  g_soundStarted = true;
  Sound::SoundList.Clear();
  if (g_layerForTests) {
    Sound::SoundSystem = g_layerForTests;
  } else {
    g_ownedSystem = CreatePlatformAudio().release();
    Sound::SoundSystem = g_ownedSystem;
  }
  // Without an output device the loads fail and the game runs silent.
  Sound::SoundSystem->Init(kSoundChannels);
}

void SoundResetForTests(AudioSystem* layer) {
  if (g_ownedSystem) {
    g_ownedSystem->Release();
    delete g_ownedSystem;
    g_ownedSystem = nullptr;
  }
  g_layerForTests = layer;
  g_soundStarted = false;
  Sound::SoundSystem = nullptr;
  Sound::SoundList.Clear();
  Sound::MasterVolume = 1.0f;
  Sound::SoundLoadCount = 0;
}

void Sound::AppExit() {
  if (SoundSystem) SoundSystem->Release();
}

void Sound::ChannelVolume(const std::string& name, float volume) {
  std::string lower = LowerCaseText(name);
  for (Sound* s : SoundList) {
    if (CompareStrings(s->FX, lower) != 0) continue;
    s->cvolume = volume;
    if (s->channel) SoundSystem->SetChannelVolume(s->channel, MasterVolume * volume);
  }
}

void Sound::GlobalVolume(float percent) {
  MasterVolume = percent * 0.01f;
  for (Sound* s : SoundList) {
    if (s->channel) ApplyVolume(s);
  }
}

int Sound::IsPlaying(const std::string& name) {
  Sound* s = FindSound(LowerCaseText(name));
  if (!s || !s->channel) return 0;
  return SoundSystem->IsChannelPlaying(s->channel) ? 1 : 0;
}

int Sound::Load(const std::string& name, int stream, int loop) {
  bool streamed = stream == 1;
  SoundLoadCount += 1;  // a failed load keeps its channel index free
  if (!SoundSystem) return 0;

  Sound sound;
  int size = EmbeddedFileSize(name);
  if (size >= 1) {
    sound.soundFX = SoundSystem->CreateSoundFromMemory(EmbeddedFileData(name),
                                                       static_cast<size_t>(size), streamed);
  } else {
    sound.soundFX = SoundSystem->CreateSoundFromFile(name, streamed);
    if (!sound.soundFX && name.find('\\') != std::string::npos) {
      // A second try for the game's own "folder\file" names on systems that separate with '/'.
      sound.soundFX =
          SoundSystem->CreateSoundFromFile(ReplaceSubstrings(name, "\\", "/"), streamed);
    }
  }
  if (!sound.soundFX) return 0;

  sound.FX = LowerCaseText(FileBaseName(name));
  sound.Loop = loop;
  sound.ChannelNr = SoundLoadCount;
  SoundList.AddLast(sound);
  return 1;
}

void Sound::Play(const std::string& name) {
  Sound* s = FindSound(LowerCaseText(name));
  if (!s) return;
  // A looping sound, once started, plays on until Stop.
  if (s->Loop == 1 && s->isplay == 1) return;
  SoundSystem->SetSoundLooping(s->soundFX, s->Loop == 1);
  s->channel = SoundSystem->PlaySound(s->ChannelNr, s->soundFX, false);
  ApplyVolume(s);
  s->isplay = 1;
}

void Sound::Pause(const std::string& name, int resume) {
  std::string lower = LowerCaseText(name);
  bool all = lower == "all";
  for (Sound* s : SoundList) {
    if (!all && CompareStrings(s->FX, lower) != 0) continue;
    if (!s->channel) continue;
    if (resume == 0) {
      SoundSystem->SetChannelPaused(s->channel, true);
      s->isplay = 0;
    } else {
      SoundSystem->SetChannelPaused(s->channel, false);
      s->isplay = 1;
      ApplyVolume(s);
    }
  }
}

void Sound::Stop(const std::string& name) {
  std::string lower = LowerCaseText(name);
  bool all = lower == "all";
  for (Sound* s : SoundList) {
    if (!all && CompareStrings(s->FX, lower) != 0) continue;
    // A looping sound that was never started ends the whole walk.
    if (s->Loop == 1 && s->isplay == 0) return;
    if (!s->channel) continue;
    s->count = 0;
    SoundSystem->StopChannel(s->channel);
    s->channel = 0;
    s->isplay = 0;
  }
}
