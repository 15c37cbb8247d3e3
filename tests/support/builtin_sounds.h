// The game's own sounds on a real sound layer, for the sound tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "platform.h"

// A sound made from the media built into the program, by its name ("PlayerShootSnd"); the music
// as a stream, as the game makes it. RegisterBuiltInMedia() must have run.
inline AudioSoundId CreateBuiltInSound(AudioSystem& audio, const std::string& name) {
  const std::string registered = "snd\\" + name + ".ogg";
  return audio.CreateSoundFromMemory(EmbeddedFileData(registered), static_cast<size_t>(EmbeddedFileSize(registered)),
                                     name.rfind("music", 0) == 0);
}

// Waits until the decoding thread has made `count` more sounds ready than `before` counted.
inline void WaitForDecodingAhead(const SoundDecodeCounts& before, int64_t count) {
  for (int waited = 0; waited < 20000 && MixerSoundDecodeCounts().ahead - before.ahead < count; waited += 5)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(MixerSoundDecodeCounts().ahead - before.ahead, count);
}
