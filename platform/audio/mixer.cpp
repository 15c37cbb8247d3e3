// The real back end: SDL2_mixer, its channels numbered as the layer's, mixed in floating point
// and kept under full scale by the peak limiter.
#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "audio/internal.h"
#include "quiet_libraries.h"

using namespace audio_internal;

namespace {

// The device's buffer: 1024 frames at 44.1 kHz (23 ms), mixed by SDL_mixer's callback on SDL's
// audio thread.
constexpr int kDeviceFrames = 1024;

// How much the sound server keeps queued for the game, where the server is a PulseAudio one (as
// PipeWire's is, which SDL reaches by default on a desktop): asked through libpulse's own setting,
// unless the player set it. SDL asks for as much as its buffer, of which PipeWire keeps three
// quarters (17 ms) and runs the sink in cycles of a third of that (256 frames, 5.3 ms): a cycle
// in which the server's or SDL's thread came late leaves a run of silence, heard as a click
// (3 to 58 a minute on a loaded machine, as many as any SDL program opened that way suffers).
// Asked for 50 ms, the server keeps 37 ms and runs 512-frame cycles: 3 runs in six minutes of
// play at those loads (the plain program 41), and a key press reaches the ear some 20 ms later
// than before (about 60 ms in all, against 40). Neither the mixing (0.11 ms a buffer, 6 ms at the most) nor the game
// thread's holds on the device (about 2 ms at the longest in play) played a part. SDL's own
// buffer at 2048 frames makes the dropouts rarer, but puts a key press about 70 ms from its sound.
constexpr const char* kServerLatencyMillis = "50";

class MixerAudio : public AudioSystem {
 public:
  ~MixerAudio() override { Release(); }

  bool Init(int channelCount) override {
    if (open_ || released_ || channelCount <= 0) return open_;
    QuietLibraries quiet;
    setenv("PULSE_LATENCY_MSEC", kServerLatencyMillis, 0);  // read when SDL opens its stream
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      SaySilent();
      return false;
    }
    Mix_Init(MIX_INIT_OGG);
    // Floats: sounds that meet may add up past full scale inside the mix (16-bit mixing would
    // clip them at every sound added), and the limiter brings the sum back under it.
    if (Mix_OpenAudio(44100, AUDIO_F32SYS, 2, kDeviceFrames) != 0) {
      SaySilent();
      Mix_Quit();
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    // Let SDL pick its sample converters now, on this thread, before any decoder runs.
    SDL_AudioCVT cvt;
    SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, 22050, AUDIO_F32SYS, 2, 44100);
    floatStereo_ = format == AUDIO_F32SYS && channels == 2;
    if (format == AUDIO_F32SYS) {
      limiter_ = std::make_unique<PeakLimiter>(rate, channels);
      Mix_SetPostMix(&MixerAudio::Limit, limiter_.get());
    }
    Mix_AllocateChannels(channelCount);
    serials_.assign(static_cast<size_t>(channelCount), 0);
    copies_.assign(static_cast<size_t>(channelCount), Copy{});
    open_ = true;
    return true;
  }

  // Only the Ogg headers are checked here; the sound is decoded ahead on the layer's own thread.
  // A streamed sound (the music) is never decoded whole: it plays as the mixer's one music
  // stream, decoded as it goes, so a minute of music costs its Ogg bytes instead of ten
  // megabytes of samples. One streamed sound plays at a time: starting another ends the first.
  AudioSoundId CreateSoundFromMemory(const unsigned char* data, size_t size, bool stream) override {
    if (!open_ || !data || size == 0 || size > static_cast<size_t>(INT_MAX)) return 0;
    return Add(data, size, stream, {});
  }

  AudioSoundId CreateSoundFromFile(const std::string& path, bool stream) override {
    if (!open_ || path.empty()) return 0;
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, &bytes) || bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
      return 0;
    }
    return Add(nullptr, 0, stream, std::move(bytes));
  }

  void SetSoundLooping(AudioSoundId sound, bool loop) override {
    if (Valid(sound)) sounds_[static_cast<size_t>(sound - 1)]->loop = loop;
  }

  AudioChannelId PlaySound(int channelIndex, AudioSoundId sound, bool paused) override {
    if (!open_ || !Valid(sound)) return 0;
    if (channelIndex < 0 || channelIndex >= static_cast<int>(serials_.size())) return 0;
    Entry& e = *sounds_[static_cast<size_t>(sound - 1)];
    // Whatever the channel played ends, music or not.
    if (channelIndex == musicChannel_) EndMusic();
    if (!EnsureDecoded(e.pcm.get())) return 0;
    if (e.stream) {
      Mix_HaltChannel(channelIndex);
      ReleaseCopy(channelIndex);
      EndMusic();
      Mix_VolumeMusic(MIX_MAX_VOLUME);
      if (Mix_PlayMusic(e.pcm->music, e.loop ? -1 : 1) < 0) return 0;
      if (paused) Mix_PauseMusic();
      musicChannel_ = channelIndex;
    } else {
      Mix_HaltChannel(channelIndex);
      ReleaseCopy(channelIndex);
      ReleaseFinishedCopies();
      Mix_Chunk* chunk = ChunkFor(e, channelIndex);
      if (!chunk || Mix_PlayChannel(channelIndex, chunk, e.loop ? -1 : 0) < 0) return 0;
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
      ReleaseCopy(index);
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
    std::vector<std::shared_ptr<Pcm>> pcms;
    for (auto& e : sounds_) pcms.push_back(e->pcm);
    GiveUpDecoding(pcms);
    for (size_t i = 0; i < copies_.size(); ++i) ReleaseCopy(static_cast<int>(i));
    for (auto& e : sounds_) {
      if (e->chunk) Mix_FreeChunk(e->chunk);
      if (e->pcm->music) Mix_FreeMusic(e->pcm->music);
      e->pcm->music = nullptr;
      e->pcm->samples.clear();
    }
    sounds_.clear();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    limiter_.reset();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    open_ = false;
  }

 private:
  struct Entry {
    bool loop = false;
    bool stream = false;
    std::vector<unsigned char> owned;  // the bytes of a sound read from a file
    std::shared_ptr<Pcm> pcm;
    Mix_Chunk* chunk = nullptr;        // over the samples of a sound kept in the output's format
  };
  // A sound in the output's format (float stereo) for one play on one channel.
  struct Copy {
    Mix_Chunk* chunk = nullptr;
    std::vector<float> samples;
  };

  // The mixer's last step, on its own thread.
  static void SDLCALL Limit(void* limiter, Uint8* stream, int bytes) {
    auto* l = static_cast<PeakLimiter*>(limiter);
    const size_t frames = static_cast<size_t>(bytes) / sizeof(float) / static_cast<size_t>(l->Channels());
    l->Process(reinterpret_cast<float*>(stream), frames);
  }

  static void SaySilent() {
    static bool said = false;
    if (said) return;
    said = true;
    std::fprintf(stderr, "Zorvath: no audio device could be opened (%s): the game runs silent\n", SDL_GetError());
    std::fflush(stderr);
  }

  AudioSoundId Add(const unsigned char* data, size_t size, bool stream, std::vector<unsigned char> owned) {
    auto e = std::make_unique<Entry>();
    e->owned = std::move(owned);
    if (!e->owned.empty()) {
      data = e->owned.data();
      size = e->owned.size();
    }
    if (OggVorbisLengthMillis(data, size) < 0) return 0;
    e->stream = stream;
    e->pcm = std::make_shared<Pcm>();
    e->pcm->data = data;
    e->pcm->size = size;
    e->pcm->stream = stream;
    e->pcm->packed = !stream && floatStereo_;
    e->pcm->channels = OggVorbisChannels(data, size) == 1 ? 1 : 2;
    QueueDecoding(e->pcm);
    sounds_.push_back(std::move(e));
    return static_cast<AudioSoundId>(sounds_.size());
  }

  // The chunk to play: the sound's own (kept in the output's format), or a float stereo copy of
  // it held by the channel.
  Mix_Chunk* ChunkFor(Entry& e, int channelIndex) {
    const std::vector<int16_t>& samples = e.pcm->samples;
    if (!e.pcm->packed) {
      if (!e.chunk && !samples.empty())
        e.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(const_cast<int16_t*>(samples.data())),
                                    static_cast<Uint32>(samples.size() * sizeof(int16_t)));
      return e.chunk;
    }
    if (samples.empty()) return nullptr;
    Copy& c = copies_[static_cast<size_t>(channelIndex)];
    constexpr float kScale = 1.0f / 32767.0f;
    if (e.pcm->channels == 1) {
      c.samples.resize(samples.size() * 2);
      for (size_t i = 0; i < samples.size(); ++i) c.samples[2 * i] = c.samples[2 * i + 1] = samples[i] * kScale;
    } else {
      c.samples.resize(samples.size());
      for (size_t i = 0; i < samples.size(); ++i) c.samples[i] = samples[i] * kScale;
    }
    c.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(c.samples.data()),
                                static_cast<Uint32>(c.samples.size() * sizeof(float)));
    if (c.chunk) ++copiesHeld_;
    return c.chunk;
  }
  void ReleaseCopy(int channelIndex) {
    Copy& c = copies_[static_cast<size_t>(channelIndex)];
    if (!c.chunk) return;
    Mix_FreeChunk(c.chunk);  // the samples are ours
    c.chunk = nullptr;
    std::vector<float>().swap(c.samples);
    --copiesHeld_;
  }
  // The copies of plays that have ended go.
  void ReleaseFinishedCopies() {
    for (size_t i = 0; i < copies_.size() && copiesHeld_ > 0; ++i) {
      if (copies_[i].chunk && !Mix_Playing(static_cast<int>(i))) {
        Mix_HaltChannel(static_cast<int>(i));
        ReleaseCopy(static_cast<int>(i));
      }
    }
  }
  // Ends the music stream, if one plays (the stream stays open for the next play).
  void EndMusic() {
    if (musicChannel_ >= 0) Mix_HaltMusic();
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
  bool floatStereo_ = false;  // the mixer's format: float stereo (as asked for)
  std::unique_ptr<PeakLimiter> limiter_;
  std::vector<std::unique_ptr<Entry>> sounds_;
  std::vector<uint32_t> serials_;
  std::vector<Copy> copies_;
  int copiesHeld_ = 0;
  int musicChannel_ = -1;  // the channel the music stream plays on
};

}  // namespace

std::unique_ptr<AudioSystem> CreateMixerAudio() { return std::make_unique<MixerAudio>(); }
