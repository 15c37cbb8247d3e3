// Decoding ahead: every sound is decoded (a streamed one opened) on a thread of the layer's own,
// in the order the sounds are made, so that the game thread never stops a frame to decode one.
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "audio/internal.h"

namespace audio_internal {
namespace {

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

}  // namespace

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

}  // namespace audio_internal

using namespace audio_internal;

SoundDecodeCounts MixerSoundDecodeCounts() {
  return {g_decodedAhead.load(), g_decodedOnPlay.load(), g_decodersMostAtOnce.load()};
}

void StopSoundDecoding() {
  DecodingShared& d = Decoding();
  std::unique_lock<std::mutex> lock(d.mutex);
  d.stopped = true;
  d.done.wait(lock, [&d] { return !d.running; });
}
