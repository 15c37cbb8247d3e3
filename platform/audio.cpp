// The sound layer: SDL2_mixer for real output, virtual time for headless runs.
#include "audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform.h"

namespace {

// A channel handle carries the channel index and the serial number of the play that made it.
constexpr int64_t kIndexSpan = 128;

AudioChannelId MakeChannelId(int index, uint32_t serial) {
  return static_cast<int64_t>(serial) * kIndexSpan + index;
}

float ClampVolume(float v) {
  if (!(v > 0.0f)) return 0.0f;  // also NaN
  return v > 1.0f ? 1.0f : v;
}

uint32_t ReadLE32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool ReadWholeFile(const std::string& path, std::vector<unsigned char>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// ---------------------------------------------------------------------------------------------
// SDL2_mixer
// ---------------------------------------------------------------------------------------------

class MixerAudio : public AudioSystem {
 public:
  bool Init(int channelCount) override {
    if (open_ || released_ || channelCount <= 0) return open_;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    Mix_AllocateChannels(channelCount);
    serials_.assign(static_cast<size_t>(channelCount), 0);
    open_ = true;
    return true;
  }

  // A sound is decoded when it is first played, not when it is made: the program makes all of
  // its sounds at start-up, and most of them (the voices, the game's own effects and music) are
  // not needed until much later, if at all. Only the Ogg headers are checked here.
  // A streamed sound (the music) is never decoded whole: it plays as the mixer's one music
  // stream, decoded as it goes, so a minute of music costs its Ogg bytes instead of ten
  // megabytes of samples. One streamed sound plays at a time: starting another ends the first.
  AudioSoundId CreateSoundFromMemory(const unsigned char* data, size_t size, bool stream) override {
    if (!open_ || !data || size == 0 || size > static_cast<size_t>(INT_MAX)) return 0;
    if (OggVorbisLengthMillis(data, size) < 0) return 0;
    sounds_.push_back(Entry{nullptr, false, stream, data, size, {}});
    return static_cast<AudioSoundId>(sounds_.size());
  }

  AudioSoundId CreateSoundFromFile(const std::string& path, bool stream) override {
    if (!open_ || path.empty()) return 0;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
      return 0;
    }
    if (OggVorbisLengthMillis(bytes.data(), bytes.size()) < 0) return 0;
    sounds_.push_back(Entry{nullptr, false, stream, nullptr, 0, std::move(bytes)});
    Entry& e = sounds_.back();
    e.data = e.owned.data();
    e.size = e.owned.size();
    return static_cast<AudioSoundId>(sounds_.size());
  }

  void SetSoundLooping(AudioSoundId sound, bool loop) override {
    if (Valid(sound)) sounds_[static_cast<size_t>(sound - 1)].loop = loop;
  }

  AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) override {
    if (!open_ || !Valid(sound)) return 0;
    if (channelIndex < 0 || channelIndex >= static_cast<int>(serials_.size())) return 0;
    Entry& e = sounds_[static_cast<size_t>(sound - 1)];
    // Whatever the channel played ends, music or not.
    if (channelIndex == musicChannel_) EndMusic();
    if (e.stream) {
      Mix_HaltChannel(channelIndex);
      EndMusic();
      SDL_RWops* rw = SDL_RWFromConstMem(e.data, static_cast<int>(e.size));
      if (rw) music_ = Mix_LoadMUS_RW(rw, 1);
      if (!music_) return 0;
      Mix_VolumeMusic(MIX_MAX_VOLUME);
      if (Mix_PlayMusic(music_, e.loop ? -1 : 1) < 0) {
        EndMusic();
        return 0;
      }
      if (paused) Mix_PauseMusic();
      musicChannel_ = channelIndex;
    } else {
      if (!Decode(&e)) return 0;
      if (Mix_PlayChannel(channelIndex, e.chunk, e.loop ? -1 : 0) < 0) return 0;
      if (paused) Mix_Pause(channelIndex);
    }
    uint32_t serial = ++serials_[static_cast<size_t>(channelIndex)];
    return MakeChannelId(channelIndex, serial);
  }

  void SetChannelVolume(AudioChannelId channel, float volume) override {
    int index;
    if (!Current(channel, &index)) return;
    const int level = static_cast<int>(std::lround(ClampVolume(volume) * MIX_MAX_VOLUME));
    if (index == musicChannel_) {
      Mix_VolumeMusic(level);
    } else {
      Mix_Volume(index, level);
    }
  }

  bool IsChannelPlaying(AudioChannelId channel) override {
    int index;
    if (!Current(channel, &index)) return false;
    return index == musicChannel_ ? Mix_PlayingMusic() != 0 : Mix_Playing(index) != 0;
  }

  void StopChannel(AudioChannelId channel) override {
    int index;
    if (!Current(channel, &index)) return;
    if (index == musicChannel_) {
      EndMusic();
    } else {
      Mix_HaltChannel(index);
    }
  }

  void SetChannelPaused(AudioChannelId channel, bool paused) override {
    int index;
    if (!Current(channel, &index)) return;
    if (index == musicChannel_) {
      if (paused) {
        Mix_PauseMusic();
      } else {
        Mix_ResumeMusic();
      }
    } else if (paused) {
      Mix_Pause(index);
    } else {
      Mix_Resume(index);
    }
  }

  void Release() override {
    if (released_) return;
    released_ = true;
    if (!open_) return;
    Mix_HaltChannel(-1);
    EndMusic();
    for (Entry& e : sounds_) {
      if (e.chunk) Mix_FreeChunk(e.chunk);
    }
    sounds_.clear();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

 private:
  struct Entry {
    Mix_Chunk* chunk;  // decoded at the first play (never for a streamed sound)
    bool loop;
    bool stream;
    const unsigned char* data;        // the Ogg bytes
    size_t size;
    std::vector<unsigned char> owned;  // the bytes of a sound read from a file
    bool failed = false;               // the bytes did not decode
  };

  static bool Decode(Entry* e) {
    if (e->chunk) return true;
    if (e->failed) return false;
    SDL_RWops* rw = SDL_RWFromConstMem(e->data, static_cast<int>(e->size));
    if (rw) e->chunk = Mix_LoadWAV_RW(rw, 1);
    if (!e->chunk) e->failed = true;
    return e->chunk != nullptr;
  }
  // Ends the music stream, if one plays.
  void EndMusic() {
    if (music_) {
      Mix_HaltMusic();
      Mix_FreeMusic(music_);
      music_ = nullptr;
    }
    musicChannel_ = -1;
  }
  bool Valid(AudioSoundId sound) const {
    return sound >= 1 && static_cast<size_t>(sound) <= sounds_.size();
  }
  bool Current(AudioChannelId channel, int* index) const {
    if (!open_ || channel <= 0) return false;
    int i = static_cast<int>(channel % kIndexSpan);
    if (i >= static_cast<int>(serials_.size())) return false;
    if (serials_[static_cast<size_t>(i)] != static_cast<uint32_t>(channel / kIndexSpan)) {
      return false;
    }
    *index = i;
    return true;
  }

  bool open_ = false;
  bool released_ = false;
  std::vector<Entry> sounds_;
  std::vector<uint32_t> serials_;
  Mix_Music* music_ = nullptr;  // the streamed sound playing, on channel musicChannel_
  int musicChannel_ = -1;
};

// ---------------------------------------------------------------------------------------------
// Headless: virtual time, no output
// ---------------------------------------------------------------------------------------------

class HeadlessAudio : public AudioSystem {
 public:
  bool Init(int channelCount) override {
    if (released_ || channelCount <= 0) return false;
    if (channels_.empty()) channels_.assign(static_cast<size_t>(channelCount), Channel{});
    return true;
  }

  AudioSoundId CreateSoundFromMemory(const unsigned char* data, size_t size, bool) override {
    if (channels_.empty() || !data) return 0;
    return Keep(OggVorbisLengthMillis(data, size));
  }

  AudioSoundId CreateSoundFromFile(const std::string& path, bool) override {
    if (channels_.empty() || path.empty()) return 0;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes)) return 0;
    return Keep(OggVorbisLengthMillis(bytes.data(), bytes.size()));
  }

  void SetSoundLooping(AudioSoundId sound, bool loop) override {
    if (Valid(sound)) sounds_[static_cast<size_t>(sound - 1)].loop = loop;
  }

  AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) override {
    if (!Valid(sound) || channelIndex < 0 || channelIndex >= static_cast<int>(channels_.size())) {
      return 0;
    }
    Channel& c = channels_[static_cast<size_t>(channelIndex)];
    const Entry& e = sounds_[static_cast<size_t>(sound - 1)];
    c.serial += 1;
    c.active = true;
    c.loop = e.loop;
    c.lengthMs = e.lengthMs;
    c.startMs = ClockMillis();
    c.paused = paused;
    c.pausedAtMs = c.startMs;
    c.volume = 1.0f;
    return MakeChannelId(channelIndex, c.serial);
  }

  void SetChannelVolume(AudioChannelId channel, float volume) override {
    if (Channel* c = Current(channel)) c->volume = ClampVolume(volume);
  }

  bool IsChannelPlaying(AudioChannelId channel) override {
    Channel* c = Current(channel);
    if (!c || !c->active) return false;
    if (c->loop) return true;
    int64_t now = c->paused ? c->pausedAtMs : ClockMillis();
    int64_t elapsed = now - c->startMs;
    // A clock that went back (the platform was reset) ends what was playing.
    if (elapsed < 0) return false;
    return elapsed < c->lengthMs;
  }

  void StopChannel(AudioChannelId channel) override {
    if (Channel* c = Current(channel)) c->active = false;
  }

  void SetChannelPaused(AudioChannelId channel, bool paused) override {
    Channel* c = Current(channel);
    if (!c || !c->active || c->paused == paused) return;
    int64_t now = ClockMillis();
    if (paused) {
      c->pausedAtMs = now;
    } else {
      c->startMs += now - c->pausedAtMs;  // the position stood still while paused
    }
    c->paused = paused;
  }

  void Release() override {
    released_ = true;
    sounds_.clear();
    channels_.clear();
  }

 private:
  struct Entry {
    int lengthMs;
    bool loop;
  };
  struct Channel {
    uint32_t serial = 0;
    bool active = false, loop = false, paused = false;
    int lengthMs = 0;
    int64_t startMs = 0, pausedAtMs = 0;
    float volume = 1.0f;
  };

  AudioSoundId Keep(int lengthMs) {
    if (lengthMs < 0) return 0;
    sounds_.push_back(Entry{lengthMs, false});
    return static_cast<AudioSoundId>(sounds_.size());
  }
  bool Valid(AudioSoundId sound) const {
    return sound >= 1 && static_cast<size_t>(sound) <= sounds_.size();
  }
  Channel* Current(AudioChannelId channel) {
    if (channel <= 0) return nullptr;
    int i = static_cast<int>(channel % kIndexSpan);
    if (i >= static_cast<int>(channels_.size())) return nullptr;
    Channel& c = channels_[static_cast<size_t>(i)];
    return c.serial == static_cast<uint32_t>(channel / kIndexSpan) ? &c : nullptr;
  }

  bool released_ = false;
  std::vector<Entry> sounds_;
  std::vector<Channel> channels_;
};

}  // namespace

int OggVorbisLengthMillis(const unsigned char* data, size_t size) {
  if (!data) return -1;
  size_t pos = 0;
  bool first = true;
  uint32_t serial = 0, rate = 0;
  int64_t granule = -1;
  // Walk the whole pages; a truncated or foreign tail ends the walk.
  while (size - pos >= 27 && std::memcmp(data + pos, "OggS", 4) == 0 && data[pos + 4] == 0) {
    const unsigned char* h = data + pos;
    size_t segments = h[26];
    if (size - pos - 27 < segments) break;
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += h[27 + i];
    size_t headerSize = 27 + segments;
    if (size - pos - headerSize < body) break;
    const unsigned char* b = h + headerSize;
    uint64_t g = static_cast<uint64_t>(ReadLE32(h + 6)) |
                 static_cast<uint64_t>(ReadLE32(h + 10)) << 32;
    uint32_t pageSerial = ReadLE32(h + 14);
    if (first) {
      // The identification header: packet type 1, "vorbis", version 0, channels, rate.
      if (body < 30 || b[0] != 1 || std::memcmp(b + 1, "vorbis", 6) != 0) return -1;
      if (ReadLE32(b + 7) != 0 || b[11] == 0) return -1;
      rate = ReadLE32(b + 12);
      if (rate == 0) return -1;
      serial = pageSerial;
      first = false;
      granule = 0;
    } else if (pageSerial == serial && g != UINT64_MAX && g < (UINT64_C(1) << 50)) {
      granule = static_cast<int64_t>(g);
    }
    pos += headerSize + body;
  }
  if (first) return -1;
  uint64_t ms = (static_cast<uint64_t>(granule) * 1000 + rate - 1) / rate;
  return ms > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

std::unique_ptr<AudioSystem> CreateMixerAudio() { return std::make_unique<MixerAudio>(); }
std::unique_ptr<AudioSystem> CreateHeadlessAudio() { return std::make_unique<HeadlessAudio>(); }
std::unique_ptr<AudioSystem> CreatePlatformAudio() {
  if (IsHeadless()) return CreateHeadlessAudio();
  return CreateMixerAudio();
}
