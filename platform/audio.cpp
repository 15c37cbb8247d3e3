// The sound layer: SDL2_mixer for real output, virtual time for headless runs.
#include "audio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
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
// Decoding ahead
// ---------------------------------------------------------------------------------------------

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

// What the decoding thread shares with the rest. It is never destroyed: the thread is detached,
// and the program's end must not take its lock and condition from under it while it finishes.
struct DecodingShared {
  std::mutex mutex;
  std::condition_variable done;
  std::deque<std::shared_ptr<Pcm>> queue;
  bool running = false;
  bool stopped = false;
};
DecodingShared& Decoding() {
  static DecodingShared* shared = new DecodingShared;
  return *shared;
}
std::atomic<int64_t> g_decodedAhead{0};
std::atomic<int64_t> g_decodedOnPlay{0};
std::atomic<int64_t> g_decodersBusy{0};
std::atomic<int64_t> g_decodersMostAtOnce{0};

// SDL_mixer's decoders are entered by one thread at a time: the decoding thread, or a player
// that reached a sound before it. They share state that SDL_mixer and SDL set up on first use
// without a lock (SDL 2.26 picks its sample converters lazily and marks them picked before it
// has stored them: a second thread then finds no converter and its sound fails to decode).
std::mutex g_decoderLock;

// Holds the decoders for one thread, and counts the threads inside them.
class DecoderEntry {
 public:
  DecoderEntry() : lock_(g_decoderLock) {
    const int64_t now = ++g_decodersBusy;
    int64_t most = g_decodersMostAtOnce.load();
    while (now > most && !g_decodersMostAtOnce.compare_exchange_weak(most, now)) {
    }
  }
  ~DecoderEntry() { --g_decodersBusy; }
  DecoderEntry(const DecoderEntry&) = delete;
  DecoderEntry& operator=(const DecoderEntry&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

// Decodes one sound (without the decoding lock: it takes the decoders' own); true when it worked.
bool DecodeInto(Pcm* p) {
  DecoderEntry entry;
  SDL_RWops* rw = SDL_RWFromConstMem(p->data, static_cast<int>(p->size));
  if (!rw) return false;
  if (p->stream) {
    p->music = Mix_LoadMUS_RW(rw, 1);
    return p->music != nullptr;
  }
  Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
  if (!chunk) return false;
  if (p->packed) {
    const auto* pcm = reinterpret_cast<const float*>(chunk->abuf);
    const size_t frames = chunk->alen / (2 * sizeof(float));
    const size_t channels = static_cast<size_t>(p->channels);
    p->samples.resize(frames * channels);
    for (size_t i = 0; i < frames; ++i)
      for (size_t c = 0; c < channels; ++c) {
        const float v = std::fmin(std::fmax(pcm[2 * i + c], -1.0f), 1.0f);  // a NaN becomes -1
        p->samples[i * channels + c] = static_cast<int16_t>(std::lrint(v * 32767.0f));
      }
  } else {
    const auto* bytes = reinterpret_cast<const int16_t*>(chunk->abuf);
    p->samples.assign(bytes, bytes + chunk->alen / sizeof(int16_t));
  }
  Mix_FreeChunk(chunk);
  return true;
}

void DecodeAhead() {
  DecodingShared& d = Decoding();
  std::unique_lock<std::mutex> lock(d.mutex);
  while (!d.stopped && !d.queue.empty()) {
    std::shared_ptr<Pcm> p = d.queue.front();
    d.queue.pop_front();
    if (p->state != Pcm::Queued) continue;  // taken by a play, or given up
    p->state = Pcm::Busy;
    lock.unlock();
    const bool ok = DecodeInto(p.get());
    lock.lock();
    p->state = ok ? Pcm::Ready : Pcm::Failed;
    if (ok) ++g_decodedAhead;
    d.done.notify_all();
  }
  d.running = false;
  d.done.notify_all();
}

void QueueDecoding(const std::shared_ptr<Pcm>& p) {
  DecodingShared& d = Decoding();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.stopped) return;  // decoded when first played, then
  d.queue.push_back(p);
  if (!d.running) {
    d.running = true;
    std::thread(DecodeAhead).detach();  // ends when the queue is empty
  }
}

// Waits until the sound is decoded; one that the decoder has not reached yet is decoded here.
bool EnsureDecoded(Pcm* p) {
  DecodingShared& d = Decoding();
  std::unique_lock<std::mutex> lock(d.mutex);
  if (p->state == Pcm::Queued) {
    p->state = Pcm::Busy;
    lock.unlock();
    const bool ok = DecodeInto(p);
    lock.lock();
    p->state = ok ? Pcm::Ready : Pcm::Failed;
    if (ok) ++g_decodedOnPlay;
    d.done.notify_all();
  }
  d.done.wait(lock, [p] { return p->state != Pcm::Busy; });
  return p->state == Pcm::Ready;
}

// Gives up the sounds not decoded yet and waits for those being decoded.
void GiveUpDecoding(const std::vector<std::shared_ptr<Pcm>>& pcms) {
  DecodingShared& d = Decoding();
  std::unique_lock<std::mutex> lock(d.mutex);
  for (const auto& p : pcms)
    if (p->state == Pcm::Queued) p->state = Pcm::Failed;
  d.done.wait(lock, [&pcms] {
    for (const auto& p : pcms)
      if (p->state == Pcm::Busy) return false;
    return true;
  });
}

// ---------------------------------------------------------------------------------------------
// SDL2_mixer
// ---------------------------------------------------------------------------------------------

// While it lives, the ALSA library keeps its own error lines to itself ("cannot find card '0'",
// "Unknown PCM default" and six more on a machine without sound): SDL tries ALSA among its
// drivers, and when none opens the game says so in one line of its own, with SDL's reason. The
// library is reached by name, as SDL reaches it, so the program does not link it.
class QuietAlsa {
 public:
  QuietAlsa() {
    library_ = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library_) return;
    setHandler_ = reinterpret_cast<SetHandler>(dlsym(library_, "snd_lib_error_set_handler"));
    if (setHandler_) setHandler_(&Ignore);
  }
  ~QuietAlsa() {
    if (setHandler_) setHandler_(nullptr);  // ALSA's own handler again
    if (library_) dlclose(library_);
  }
  QuietAlsa(const QuietAlsa&) = delete;
  QuietAlsa& operator=(const QuietAlsa&) = delete;

 private:
  using Handler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
  using SetHandler = int (*)(Handler);
  static void Ignore(const char*, int, const char*, int, const char*, ...) {}

  void* library_ = nullptr;
  SetHandler setHandler_ = nullptr;
};

// The device's buffer: 1024 frames at 44.1 kHz (23 ms), mixed by SDL_mixer's callback on SDL's
// audio thread.
constexpr int kDeviceFrames = 1024;

// How much the sound server keeps queued for the game, where the server is a PulseAudio one (as
// PipeWire's is, which SDL reaches by default on a desktop): asked through libpulse's own setting,
// unless the player set it. SDL asks for as much as its buffer, of which PipeWire keeps three
// quarters (17 ms) and runs the sink in cycles of a third of that (256 frames, 5.3 ms): a cycle
// in which the server's or SDL's thread came late leaves a run of silence, heard as a click
// (5 to 60 a minute on a loaded desktop, as many as any SDL program opened that way suffers).
// Asked for 50 ms, the server keeps 37 ms and runs 512-frame cycles, and a minute of play has no
// dropout at that load; a key press reaches the ear some 20 ms later than before (about 60 ms in
// all, against 40). Neither the mixing (0.1 to 0.3 ms a buffer, 4 ms at the most) nor the game
// thread's holds on the device (under 2 ms in play) played a part. A larger buffer of SDL's own
// (2048 frames) stops the dropouts too, but costs 30 ms from a key to its sound.
constexpr const char* kServerLatencyMillis = "50";

class MixerAudio : public AudioSystem {
 public:
  ~MixerAudio() override { Release(); }

  bool Init(int channelCount) override {
    if (open_ || released_ || channelCount <= 0) return open_;
    QuietAlsa quiet;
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

PeakLimiter::PeakLimiter(int rate, int channels)
    : channels_(std::max(1, channels)),
      lookahead_(std::max(2, static_cast<int>(std::lround(rate * 0.002)))),
      release_(1.0 - std::exp(-1.0 / (std::max(1, rate) * 0.08))),
      delay_(static_cast<size_t>(lookahead_) * static_cast<size_t>(channels_), 0.0f),
      wanted_(static_cast<size_t>(lookahead_), 1.0f),
      held_(static_cast<size_t>(lookahead_), 1.0),
      lastCut_(static_cast<size_t>(lookahead_)),
      heldSum_(lookahead_) {}

// Gains, frame by frame: the gain a frame needs to stay under the ceiling; the least of those
// over the look-ahead, let back up towards 1 no faster than the release; the output gain is the
// mean of that over the look-ahead, applied to the frame that entered a look-ahead ago. Every
// term of the mean is at most the gain that frame needs, so the output never passes the
// ceiling, and the gain glides down over the look-ahead instead of jumping.
void PeakLimiter::Process(float* samples, size_t frames) {
  const size_t span = static_cast<size_t>(lookahead_);
  const size_t ch = static_cast<size_t>(channels_);
  for (size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * ch;
    float peak = 0.0f;
    for (size_t c = 0; c < ch; ++c) peak = std::max(peak, std::fabs(frame[c]));
    const float wanted = peak > kCeiling ? kCeiling / peak : 1.0f;  // 1 for a NaN too
    if (wanted < 1.0f) lastCut_ = 0;
    else if (lastCut_ < span) ++lastCut_;
    wanted_[at_] = wanted;
    float least = 1.0f;
    if (lastCut_ < span)  // a frame in the look-ahead needs less than 1
      for (float w : wanted_) least = std::min(least, w);
    gain_ = std::min<double>(least, gain_ + (1.0 - gain_) * release_);
    heldSum_ += gain_ - held_[at_];
    held_[at_] = gain_;
    const float out = static_cast<float>(heldSum_ / lookahead_);

    float* in = &delay_[at_ * ch];
    const float* old = &delay_[((at_ + 1) % span) * ch];
    for (size_t c = 0; c < ch; ++c) {
      const float x = frame[c];
      in[c] = x;  // in place of the frame that went out a frame ago
      frame[c] = std::fmin(std::fmax(old[c] * out, -kCeiling), kCeiling);
    }
    at_ = (at_ + 1) % span;
    if (at_ == 0) {  // no drift in the running sum
      heldSum_ = 0;
      for (double h : held_) heldSum_ += h;
    }
  }
}

int OggVorbisChannels(const unsigned char* data, size_t size) {
  // The identification header sits in the first page: packet type 1, "vorbis", version, channels.
  if (!data || size < 28 || std::memcmp(data, "OggS", 4) != 0) return -1;
  const size_t segments = data[26];
  const size_t body = 27 + segments;
  if (size < body + 12 || data[body] != 1 || std::memcmp(data + body + 1, "vorbis", 6) != 0) return -1;
  return data[body + 11];
}

SoundDecodeCounts MixerSoundDecodeCounts() {
  return {g_decodedAhead.load(), g_decodedOnPlay.load(), g_decodersMostAtOnce.load()};
}

void StopSoundDecoding() {
  DecodingShared& d = Decoding();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.stopped = true;
  d.done.wait(lock, [&d] { return !d.running; });
}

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
