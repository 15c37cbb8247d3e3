// What the files of the sound layer share; nothing outside platform/audio/ includes this.
#pragma once

#include <SDL_mixer.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "audio/audio.h"

namespace audio_internal {

// A channel handle carries the channel index and the serial number of the play that made it.
constexpr int64_t kIndexSpan = 128;

inline AudioChannelId MakeChannelId(int index, uint32_t serial) {
  return static_cast<int64_t>(serial) * kIndexSpan + index;
}

inline float ClampVolume(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also NaN
  return v > 1.0f ? 1.0f : v;
}

// The whole file, or false.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out);

// ---- Decoding ahead (decode_ahead.cpp)

// A sound's samples, decoded ahead of its first play by a thread of the layer's own: the program
// makes all its sounds at start-up, and the game thread must never stop a frame to decode one.
// The mixer works in float stereo; a sound is kept in 16 bits, a mono one in mono (a quarter of
// the memory of the mixer's format), and made float stereo for each play. A streamed sound (the
// music) is opened ahead instead.
struct Pcm {
  enum State { Queued, Busy, Ready, Failed };
  State state = Queued;            // under the decoding lock
  const unsigned char* data = nullptr;  // the Ogg bytes
  size_t size = 0;
  bool stream = false;
  bool packed = false;             // kept in 16 bits with `channels` channels (the output is float
  int channels = 2;                //   stereo), else as the output's bytes
  std::vector<int16_t> samples;
  Mix_Music* music = nullptr;      // a streamed sound, opened
};

// Queues a sound for the decoding thread (started when needed; it ends when the queue is empty).
void QueueDecoding(const std::shared_ptr<Pcm>& p);
// Waits until the sound is decoded; one that the decoder has not reached yet is decoded here.
bool EnsureDecoded(Pcm* p);
// Gives up the sounds not decoded yet and waits for those being decoded.
void GiveUpDecoding(const std::vector<std::shared_ptr<Pcm>>& pcms);

}  // namespace audio_internal
