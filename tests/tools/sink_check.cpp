// Reads what a sound server's null sink played, recorded at its monitor as float32 stereo at
// 48 kHz (parec --format=float32le --rate=48000 --channels=2 --raw).
//   sink_check record OUT SECONDS    copies standard input to OUT for SECONDS of sound (then
//                                    ends, and parec with it) and writes OUT.times: a line
//                                    "BYTES NS" for each read, the bytes so far and the wall
//                                    clock (CLOCK_REALTIME, ns) at which they had come
//   sink_check silences FILE         counts the dropouts: the runs of exact digital silence
//                                    (every sample 0.0 in both channels) between 0.7 and 50 ms
//                                    long with sound on both sides. Prints
//                                    "silences N longest MS seconds S sounding S": the count,
//                                    the longest of them, the recording's length and its
//                                    time not in exact silence
//   sink_check shared GAME PLAIN     tells which of GAME's dropouts (as silences counts them)
//                                    PLAIN has at the same moment: PLAIN's recording silent
//                                    then (any run of exact silence of 0.7 ms or more, however
//                                    long, sound on both sides or not), by the wall clock, the
//                                    two silences overlapping or less than 50 ms apart. Those
//                                    are shared (the machine stopped both programs), the rest
//                                    GAME's own. Prints "dropouts N shared M own K", and on
//                                    stderr each of GAME's dropouts with the wall-clock time
//                                    and PLAIN's silence nearest to it (exit status 1 when
//                                    GAME.times or PLAIN.times has no reads to date by)
//   sink_check onsets FILE PRESSES SOUND
//                                    for each wall-clock time (ns) in the file PRESSES, finds
//                                    the onset of SOUND (an Ogg Vorbis file) in FILE within
//                                    250 ms after it, by normalised cross-correlation, and
//                                    prints "onsets N of M median MS min MS max MS"
//                                    (SINK_CHECK_DEBUG=1: each press's best match on stderr)
// The wall-clock time of a sample comes from FILE.times: each read holds samples that had
// reached the sink by then, so the earliest of (arrival - samples before it) over the reads near
// a press or a silence dates the stream there (a figure that can only be late: a key-to-sound
// time so found is never shorter than the true one).
#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr size_t kFrameBytes = 2 * sizeof(float);

int64_t WallNs() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int Record(const std::string& out, double seconds) {
  FILE* data = std::fopen(out.c_str(), "wb");
  FILE* times = std::fopen((out + ".times").c_str(), "w");
  if (!data || !times) {
    std::perror(out.c_str());
    return 1;
  }
  std::vector<char> buffer(1 << 16);
  int64_t total = 0;
  const int64_t want = static_cast<int64_t>(seconds * kRate) * static_cast<int64_t>(kFrameBytes);
  while (total < want) {
    const ssize_t n = read(0, buffer.data(), std::min<size_t>(buffer.size(), static_cast<size_t>(want - total)));
    if (n <= 0) break;
    const int64_t at = WallNs();
    std::fwrite(buffer.data(), 1, static_cast<size_t>(n), data);
    total += n;
    std::fprintf(times, "%lld %lld\n", static_cast<long long>(total), static_cast<long long>(at));
  }
  std::fclose(data);
  std::fclose(times);
  return 0;
}

std::vector<float> ReadFloats(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / kFrameBytes * 2);
  std::copy(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(samples.size() * sizeof(float)),
            reinterpret_cast<char*>(samples.data()));
  return samples;
}

// A run of exact digital silence (every sample 0.0 in both channels): its first frame, its
// length in frames, and whether sound comes both before and after it.
struct Run {
  size_t start, length;
  bool inside;
};
constexpr size_t kShortest = 34;  // 0.7 ms at 48 kHz (rounded up)
constexpr size_t kLongest = 2400;  // 50 ms

std::vector<Run> SilentRuns(const std::vector<float>& s) {
  const size_t frames = s.size() / 2;
  std::vector<Run> runs;
  bool sounded = false;  // a frame with sound came before
  size_t f = 0;
  while (f < frames) {
    if (s[2 * f] != 0.0f || s[2 * f + 1] != 0.0f) {
      sounded = true;
      ++f;
      continue;
    }
    const size_t start = f;
    while (f < frames && s[2 * f] == 0.0f && s[2 * f + 1] == 0.0f) ++f;
    runs.push_back({start, f - start, sounded && f < frames});
  }
  return runs;
}

bool IsDropout(const Run& r) { return r.inside && r.length >= kShortest && r.length <= kLongest; }

int Silences(const std::string& path) {
  const std::vector<float> s = ReadFloats(path);
  const size_t frames = s.size() / 2;
  int runs = 0;
  size_t most = 0, silent = 0;
  for (const Run& r : SilentRuns(s)) {
    silent += r.length;
    if (!IsDropout(r)) continue;
    ++runs;
    most = std::max(most, r.length);
    std::fprintf(stderr, "sink_check: %s: silence at %.3f s, %.1f ms\n", path.c_str(),
                 static_cast<double>(r.start) / kRate, 1000.0 * r.length / kRate);
  }
  std::printf("silences %d longest %.1f seconds %.1f sounding %.1f\n", runs, 1000.0 * most / kRate,
              static_cast<double>(frames) / kRate, static_cast<double>(frames - silent) / kRate);
  return 0;
}

// The reads of a recording: the bytes so far and when they had come.
struct Read {
  int64_t bytes, at;
};
std::vector<Read> ReadTimes(const std::string& path) {
  std::ifstream in(path + ".times");
  std::vector<Read> reads;
  long long bytes, at;
  while (in >> bytes >> at) reads.push_back({bytes, at});
  return reads;
}

// The wall-clock time (ns) of the recording's first frame, as seen from the reads within a
// second of `near`: the server's clock may lose time against the wall clock when the machine is
// loaded (a late wake-up of the null sink's timer is not made up), so the dating is local.
bool StartNear(const std::vector<Read>& reads, int64_t near, int64_t* start) {
  bool any = false;
  for (const Read& r : reads) {
    if (r.at < near - 1000000000 || r.at > near + 1000000000) continue;
    const int64_t t = r.at - r.bytes / static_cast<int64_t>(kFrameBytes) * 1000000000 / kRate;
    if (!any || t < *start) *start = t;
    any = true;
  }
  return any;
}

// The wall-clock time (ns) of a frame of the recording (reads not empty), dated from the reads
// within a second of the one that brought it.
int64_t WallOf(const std::vector<Read>& reads, size_t frame) {
  const int64_t byte = static_cast<int64_t>(frame * kFrameBytes);
  auto brought = std::find_if(reads.begin(), reads.end(), [byte](const Read& r) { return r.bytes > byte; });
  if (brought == reads.end()) --brought;
  int64_t start = 0;
  StartNear(reads, brought->at, &start);  // finds at least that read
  return start + static_cast<int64_t>(frame) * 1000000000 / kRate;
}

std::string Clock(int64_t ns) {
  const time_t seconds = static_cast<time_t>(ns / 1000000000);
  tm local;
  localtime_r(&seconds, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(ns % 1000000000 / 1000000));
  return text;
}

// Two silences are the same moment's when, by the wall clock, they overlap or lie less than this
// apart: the two programs' buffers run dry 10-35 ms apart when the machine stops them both, and
// each recording's dating may be late by part of a read.
constexpr int64_t kSameMomentNs = 50000000;

// A silence dated by the wall clock: [from, to) in ns.
struct Dated {
  Run run;
  int64_t from, to;
};

std::vector<Dated> DateRuns(const std::vector<Read>& reads, const std::vector<Run>& runs) {
  std::vector<Dated> dated;
  for (const Run& r : runs) {
    const int64_t from = WallOf(reads, r.start);
    dated.push_back({r, from, from + static_cast<int64_t>(r.length) * 1000000000 / kRate});
  }
  return dated;
}

int Shared(const std::string& gamePath, const std::string& plainPath) {
  const std::vector<Read> gameReads = ReadTimes(gamePath), plainReads = ReadTimes(plainPath);
  for (const auto* r : {&gameReads, &plainReads}) {
    if (r->empty()) {
      std::fprintf(stderr, "sink_check: %s.times: no reads to date the recording by\n",
                   (r == &gameReads ? gamePath : plainPath).c_str());
      return 1;
    }
  }
  std::vector<Run> dropouts, silences;
  for (const Run& r : SilentRuns(ReadFloats(gamePath)))
    if (IsDropout(r)) dropouts.push_back(r);
  for (const Run& r : SilentRuns(ReadFloats(plainPath)))
    if (r.length >= kShortest) silences.push_back(r);
  const std::vector<Dated> game = DateRuns(gameReads, dropouts), plain = DateRuns(plainReads, silences);
  int shared = 0;
  for (const Dated& g : game) {
    // The plain program's silence nearest to it: the gap between the two (negative: overlapping).
    const Dated* nearest = nullptr;
    int64_t gap = 0;
    for (const Dated& p : plain) {
      const int64_t d = std::max(g.from, p.from) - std::min(g.to, p.to);
      if (!nearest || d < gap) {
        nearest = &p;
        gap = d;
      }
    }
    const bool same = nearest && gap < kSameMomentNs;
    shared += same;
    std::fprintf(stderr, "sink_check: %s: silence at %.3f s (%s), %.1f ms: ", gamePath.c_str(),
                 static_cast<double>(g.run.start) / kRate, Clock(g.from).c_str(),
                 1000.0 * g.run.length / kRate);
    if (!nearest) {
      std::fprintf(stderr, "its own (no silence in %s)\n", plainPath.c_str());
      continue;
    }
    std::fprintf(stderr, "%s, %s silent at %.3f s (%s), %.1f ms, from %.0f ms %s\n",
                 same ? "shared" : "its own", plainPath.c_str(),
                 static_cast<double>(nearest->run.start) / kRate, Clock(nearest->from).c_str(),
                 1000.0 * nearest->run.length / kRate, std::fabs(static_cast<double>(nearest->from - g.from)) / 1e6,
                 nearest->from <= g.from ? "before" : "after");
  }
  std::printf("dropouts %zu shared %d own %zu\n", game.size(), shared, game.size() - static_cast<size_t>(shared));
  return 0;
}

// The sound as the sink plays it: 48 kHz, both channels added.
std::vector<float> Template(const std::string& path) {
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::vector<float> mono;
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(kRate, AUDIO_F32SYS, 2, 1024) != 0) return mono;
  Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
  if (!chunk) return mono;
  const auto* f = reinterpret_cast<const float*>(chunk->abuf);
  const size_t frames = chunk->alen / kFrameBytes;
  for (size_t i = 0; i < frames; ++i) mono.push_back(f[2 * i] + f[2 * i + 1]);
  Mix_FreeChunk(chunk);
  Mix_CloseAudio();
  SDL_Quit();
  return mono;
}

int Onsets(const std::string& path, const std::string& pressesPath, const std::string& sound) {
  const std::vector<float> s = ReadFloats(path);
  const size_t frames = s.size() / 2;
  const std::vector<Read> reads = ReadTimes(path);
  std::vector<float> t = Template(sound);
  // From the sound's first audible sample, 20 ms of it.
  float peak = 0;
  for (float v : t) peak = std::max(peak, std::fabs(v));
  size_t lead = 0;
  while (lead < t.size() && std::fabs(t[lead]) < 0.05f * peak) ++lead;
  const size_t span = std::min<size_t>(t.size() - lead, kRate / 50);
  if (span < kRate / 200) {
    std::fprintf(stderr, "sink_check: %s: no sound\n", sound.c_str());
    return 1;
  }
  double tEnergy = 0;
  for (size_t i = 0; i < span; ++i) tEnergy += static_cast<double>(t[lead + i]) * t[lead + i];

  std::ifstream in(pressesPath);
  long long press;
  std::vector<double> found;
  int presses = 0;
  while (in >> press) {
    ++presses;
    int64_t start = 0;
    if (!StartNear(reads, press, &start)) continue;
    const int64_t from = (press - start) * kRate / 1000000000;
    const int64_t to = from + kRate / 4;
    if (from < 0 || to + static_cast<int64_t>(span) >= static_cast<int64_t>(frames)) continue;
    double best = 0;
    int64_t at = -1;
    for (int64_t k = from; k < to; ++k) {
      double dot = 0, energy = 0;
      for (size_t i = 0; i < span; ++i) {
        const double x = s[2 * (k + i)] + s[2 * (k + i) + 1];
        dot += x * t[lead + i];
        energy += x * x;
      }
      if (energy <= 0) continue;
      const double c = dot / std::sqrt(energy * tEnergy);
      if (c > best) {
        best = c;
        at = k;
      }
    }
    if (std::getenv("SINK_CHECK_DEBUG"))
      std::fprintf(stderr, "press %d: best %.2f at %.1f ms\n", presses, best,
                   1000.0 * static_cast<double>(at - from) / kRate);
    if (at >= 0 && best > 0.6) found.push_back(1000.0 * static_cast<double>(at - from) / kRate);
  }
  if (found.empty()) {
    std::printf("onsets 0 of %d\n", presses);
    return 0;
  }
  std::sort(found.begin(), found.end());
  const double median = found.size() % 2 ? found[found.size() / 2]
                                         : (found[found.size() / 2 - 1] + found[found.size() / 2]) / 2;
  std::printf("onsets %zu of %d median %.1f min %.1f max %.1f\n", found.size(), presses, median,
              found.front(), found.back());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "record" && argc == 4) return Record(argv[2], std::atof(argv[3]));
  if (what == "silences" && argc == 3) return Silences(argv[2]);
  if (what == "shared" && argc == 4) return Shared(argv[2], argv[3]);
  if (what == "onsets" && argc == 5) return Onsets(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: sink_check record OUT SECONDS | silences FILE | shared GAME PLAIN | "
               "onsets FILE PRESSES SOUND.ogg\n");
  return 2;
}
