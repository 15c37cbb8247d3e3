// The headless back end (tests): no output; a sound "plays" in virtual time, for its decoded
// length from the ClockMillis() at which it started.
#include "audio/internal.h"
#include "platform.h"

using namespace audio_internal;

namespace {

// Keeps one table of sound lengths and one of channels, and answers from the clock where a real
// layer would ask its mixer. Creating a sound stores only its length; PlaySound copies that length
// and the loop flag into a channel and stamps the start time, and IsChannelPlaying compares the
// elapsed time with the length. Init has to succeed first, since without channels every creation
// returns 0. Release is final: a later Init fails.
class HeadlessAudio : public AudioSystem {
 public:
  bool Init(int channelCount) override {
    if (released_ || channelCount <= 0) return false;
    // A repeated Init still returns true but keeps the first channel count.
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
    // The new serial makes the handle of the channel's previous play stale, because Current
    // compares serials.
    c.serial += 1;
    c.active = true;
    // Copied, so a later SetSoundLooping leaves this play as it is.
    c.loop = e.loop;
    c.lengthMs = e.lengthMs;
    c.startMs = ClockMillis();
    c.paused = paused;
    // A sound started paused thus stands at position 0 until it is resumed.
    c.pausedAtMs = c.startMs;
    c.volume = 1.0f;
    return MakeChannelId(channelIndex, c.serial);
  }

  void SetChannelVolume(AudioChannelId channel, float volume) override {
    if (Channel* c = Current(channel)) c->volume = ClampVolume(volume);
  }

  bool IsChannelPlaying(AudioChannelId channel) override {
    Channel* c = Current(channel);
    // A one-shot that runs out stays active; only the elapsed time below tells that it ended.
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
    // Repeating the same state must do nothing: a second pause would move pausedAtMs, and a second
    // resume would shift startMs again.
    if (!c || !c->active || c->paused == paused) return;
    int64_t now = ClockMillis();
    if (paused) {
      c->pausedAtMs = now;
    } else {
      // Started at 1000 with length 500, paused at 1200 and resumed at 1700, startMs becomes 1500
      // and the sound ends at 2000.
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

  // The id is the position plus one, which leaves 0 for failure.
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

std::unique_ptr<AudioSystem> CreateHeadlessAudio() { return std::make_unique<HeadlessAudio>(); }
