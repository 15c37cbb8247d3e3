// The sound layer: a small mixer with numbered channels, on which the game's sound manager sits.
//
// A system is created, initialised with a number of channels, and then makes sounds from Ogg
// Vorbis bytes (in memory or in a file). A sound is played on a channel chosen by its index;
// playing on a channel replaces whatever it was playing. Each play gives a channel handle that
// stays valid until the channel is played again: operations on a stale or null handle do
// nothing and a stale handle reports "not playing".
//
// Two implementations come with the platform:
//  - the real one, over SDL2_mixer; when no audio device can be opened, Init fails (saying so
//    once on the error stream) and every sound creation fails, so the game runs silent. Sounds
//    are decoded ahead of their first play, off the calling thread. The sounds are mixed in
//    floating point and the mix goes through a peak limiter, so that sounds that meet never add
//    up past full scale, while each sound alone plays as loud as it was made;
//  - the headless one (tests): no output at all; a sound "plays" in virtual time, for its
//    decoded length from the ClockMillis() at which it started (a looping sound until stopped).
// Tests may put their own implementation under the sound manager. README.md in this folder follows
// a sound from the game's call to the device, file by file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using AudioSoundId = int32_t;    // 0: no sound
using AudioChannelId = int64_t;  // 0: no channel

class AudioSystem {
 public:
  virtual ~AudioSystem() = default;

  // Opens the output with `channelCount` channels (indices 0 .. channelCount - 1).
  // Returns true when sounds can be made and played.
  virtual bool Init(int channelCount) = 0;

  // Makes a sound from Ogg Vorbis bytes. `stream` asks for streamed playback (an implementation
  // may decode fully all the same). The bytes must outlive the sound. 0 on failure.
  virtual AudioSoundId CreateSoundFromMemory(const unsigned char* data, size_t size,
                                             bool stream) = 0;
  virtual AudioSoundId CreateSoundFromFile(const std::string& path, bool stream) = 0;

  // Looping or one-shot; applies to later plays of the sound.
  virtual void SetSoundLooping(AudioSoundId sound, bool loop) = 0;

  // Starts the sound on channel `channelIndex`, replacing what it played. 0 on failure
  // (unknown sound, index out of range, no output).
  virtual AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) = 0;

  virtual void SetChannelVolume(AudioChannelId channel, float volume) = 0;  // 0 .. 1
  virtual bool IsChannelPlaying(AudioChannelId channel) = 0;  // a paused channel still plays
  virtual void StopChannel(AudioChannelId channel) = 0;
  virtual void SetChannelPaused(AudioChannelId channel, bool paused) = 0;

  // Stops everything and frees the sounds and the output. Every later call does nothing.
  virtual void Release() = 0;
};

// The platform's own layer for the current mode: headless when IsHeadless(), else SDL2_mixer.
std::unique_ptr<AudioSystem> CreatePlatformAudio();
std::unique_ptr<AudioSystem> CreateMixerAudio();
std::unique_ptr<AudioSystem> CreateHeadlessAudio();

// The real layer decodes its sounds ahead, in the order they are made, on a thread of its own;
// a sound played before its turn is decoded by the thread that plays it. The two never decode at
// the same time. The counts since the start, over every real layer:
struct SoundDecodeCounts {
  int64_t ahead = 0;   // sounds decoded (or streams opened) ahead
  int64_t onPlay = 0;  // decoded by the playing thread, which had to wait for it
  int64_t mostAtOnce = 0;  // the most threads ever inside SDL_mixer's decoders at the same time
};
SoundDecodeCounts MixerSoundDecodeCounts();
// Stops the decoding ahead (at the program's end): waits for the sound being decoded, if any.
void StopSoundDecoding();

// Keeps interleaved float samples under a ceiling just below full scale, however loud they come:
// the gain falls ahead of a peak (a short look-ahead, which delays the output by
// LatencyFrames()) just far enough, holds, and comes back up slowly. What stays under the
// ceiling passes unchanged, only delayed.
class PeakLimiter {
 public:
  static constexpr float kCeiling = 0.966f;  // -0.3 dB of full scale

  PeakLimiter(int rate, int channels);
  void Process(float* samples, size_t frames);  // in place
  int LatencyFrames() const { return lookahead_ - 1; }
  int Channels() const { return channels_; }

 private:
  int channels_;
  int lookahead_;             // frames
  double release_;            // share of the way back to unity gain per frame
  std::vector<float> delay_;  // the last lookahead_ - 1 frames in, the oldest first in order
  std::vector<float> wanted_;  // the gain each of the last lookahead_ frames in needs
  std::vector<double> held_;   // the last lookahead_ held gains, which the output gain averages
  size_t at_ = 0;              // ring position of the frame coming in
  size_t lastCut_;             // frames since the last one that needed less than 1, up to the look-ahead
  double heldSum_;
  double gain_ = 1.0;
};

// The number of channels of an Ogg Vorbis stream, from its identification header; -1 if none.
int OggVorbisChannels(const unsigned char* data, size_t size);

// Length in milliseconds (rounded up) of an Ogg Vorbis stream, from its identification header
// and the granule position of its last page; -1 when the bytes are no Ogg Vorbis stream.
int OggVorbisLengthMillis(const unsigned char* data, size_t size);
