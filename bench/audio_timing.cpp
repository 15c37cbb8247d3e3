// Times a program's SDL audio: loaded with LD_PRELOAD into the game (and anything else started
// with it), it wraps the audio callback and SDL's device lock.
//   LD_PRELOAD=build/bench/libzorvath_audio_timing.so AUDIO_TIMING_OUT=/tmp/t
//     tests/smoke/run-pipewire.sh build   (one command line)
// writes, for each program that opens an audio device, /tmp/t.PROGRAM: the time spent in the
// callback, the interval between callbacks, and the holds of the device lock from other threads
// than the audio thread (n, mean, p50, p99, p99.9, max in ms, rewritten every 400 callbacks), and
// /tmp/t.PROGRAM.long: each hold over 2 ms (when, which thread, who took it) and each interval
// over 30 ms. For trying other settings on the game alone (a program named zorvath):
//   AUDIO_TIMING_GAME_FRAMES=N             the device's buffer asked of SDL, in frames
//   AUDIO_TIMING_GAME_PULSE_LATENCY_MSEC=N PULSE_LATENCY_MSEC for the game
//   AUDIO_TIMING_GAME_DRIVER=NAME          SDL_AUDIODRIVER for the game
#include <SDL.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

char g_program[64] = "?";
char g_out[512];  // empty: no output
SDL_AudioCallback g_callback = nullptr;
std::mutex g_mutex;
std::vector<double> g_inside, g_intervals, g_holds;
double g_lastStart = 0, g_heldSince = 0;
pthread_t g_audioThread;
bool g_haveAudioThread = false;
int g_depth = 0;  // the game thread's nesting of the device lock
thread_local void* t_taker[12];
thread_local int t_takerDepth = 0;

bool OnAudioThread() { return g_haveAudioThread && pthread_equal(pthread_self(), g_audioThread); }
bool IsGame() { return std::strcmp(g_program, "zorvath") == 0; }

void Figures(FILE* f, const char* name, std::vector<double> v) {
  if (v.empty()) {
    std::fprintf(f, "%s: none\n", name);
    return;
  }
  std::sort(v.begin(), v.end());
  auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<size_t>(q * v.size()))]; };
  double sum = 0;
  for (double x : v) sum += x;
  std::fprintf(f, "%s: n %zu mean %.3f p50 %.3f p99 %.3f p999 %.3f max %.3f ms\n", name, v.size(),
               sum / v.size(), at(0.5), at(0.99), at(0.999), v.back());
}

void Write() {
  if (!g_out[0]) return;
  FILE* f = std::fopen(g_out, "w");
  if (!f) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  Figures(f, "callback", g_inside);
  Figures(f, "interval", g_intervals);
  Figures(f, "lock", g_holds);
  std::fclose(f);
}

FILE* LongLog() {
  if (!g_out[0]) return nullptr;
  char path[600];
  std::snprintf(path, sizeof path, "%s.long", g_out);
  return std::fopen(path, "a");
}

double WallSeconds() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void SDLCALL Timed(void* user, Uint8* stream, int bytes) {
  const double start = NowMs();
  if (!g_haveAudioThread) {
    g_audioThread = pthread_self();
    g_haveAudioThread = true;
  }
  g_callback(user, stream, bytes);
  const double end = NowMs();
  size_t count;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_inside.push_back(end - start);
    if (g_lastStart > 0) g_intervals.push_back(start - g_lastStart);
    count = g_inside.size();
  }
  if (g_lastStart > 0 && start - g_lastStart > 30) {
    if (FILE* f = LongLog()) {
      std::fprintf(f, "interval %.1f ms at %.3f (callback %.2f ms)\n", start - g_lastStart,
                   WallSeconds(), end - start);
      std::fclose(f);
    }
  }
  g_lastStart = start;
  if (count % 400 == 0) Write();
}

__attribute__((constructor)) void Start() {
  if (FILE* c = std::fopen("/proc/self/comm", "r")) {
    if (std::fscanf(c, "%63s", g_program) != 1) g_program[0] = 0;
    std::fclose(c);
  }
  if (const char* out = std::getenv("AUDIO_TIMING_OUT"))
    std::snprintf(g_out, sizeof g_out, "%s.%s", out, g_program);
  if (!IsGame()) return;
  if (const char* v = std::getenv("AUDIO_TIMING_GAME_PULSE_LATENCY_MSEC")) setenv("PULSE_LATENCY_MSEC", v, 1);
  if (const char* v = std::getenv("AUDIO_TIMING_GAME_DRIVER")) setenv("SDL_AUDIODRIVER", v, 1);
}

}  // namespace

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int capture,
                                                 const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed) {
  using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
  static Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
  SDL_AudioSpec spec = *desired;
  if (IsGame())
    if (const char* v = std::getenv("AUDIO_TIMING_GAME_FRAMES")) spec.samples = static_cast<Uint16>(std::atoi(v));
  if (spec.callback && !capture) {
    g_callback = spec.callback;
    spec.callback = Timed;
  }
  return real(device, capture, &spec, obtained, allowed);
}

extern "C" void SDL_LockAudioDevice(SDL_AudioDeviceID dev) {
  using Lock = void (*)(SDL_AudioDeviceID);
  static Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "SDL_LockAudioDevice"));
  real(dev);
  if (OnAudioThread()) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_depth++ == 0) {
    g_heldSince = NowMs();
    t_takerDepth = backtrace(t_taker, 12);
  }
}

extern "C" void SDL_UnlockAudioDevice(SDL_AudioDeviceID dev) {
  using Unlock = void (*)(SDL_AudioDeviceID);
  static Unlock real = reinterpret_cast<Unlock>(dlsym(RTLD_NEXT, "SDL_UnlockAudioDevice"));
  if (!OnAudioThread()) {
    std::unique_lock<std::mutex> lock(g_mutex);
    if (g_depth > 0 && --g_depth == 0) {
      const double held = NowMs() - g_heldSince;
      g_holds.push_back(held);
      lock.unlock();
      if (held > 2) {
        if (FILE* f = LongLog()) {
          std::fprintf(f, "lock %.1f ms at %.3f thread %ld\n", held, WallSeconds(), static_cast<long>(gettid()));
          char** names = backtrace_symbols(t_taker, t_takerDepth);
          for (int i = 1; names && i < t_takerDepth && i < 7; ++i) std::fprintf(f, "   %s\n", names[i]);
          std::free(names);
          std::fclose(f);
        }
      }
    }
  }
  real(dev);
}
