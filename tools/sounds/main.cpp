// zsoundgen: makes the game's sound files.
//   zsoundgen effects DIR              the sound effects, DIR/<name>.ogg
//   zsoundgen music DIR                the two music loops
//   zsoundgen encode IN.wav OUT.ogg    encodes a prepared recording (the spoken lines)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "effects.h"
#include "oggwriter.h"

namespace {

// Runs one of three jobs picked by the first argument. For effects and music it calls a function
// that synthesises a Sound, takes the offset out, prints a line of measurements and writes the Ogg
// file. A prepared recording goes straight from the reader to the report and the encoder.
// Exceptions thrown on the way end in main, which prints the message and returns 1; bad arguments
// return 2.
constexpr float kEffectQuality = 0.4f;
constexpr float kMusicQuality = 0.3f;
constexpr float kVoiceQuality = 0.4f;

// The directory is cut off first, so a dot in a folder name does no harm: "a.b/line.one.ogg" gives
// "line.one".
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  std::string b = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = b.find_last_of('.');
  return dot == std::string::npos ? b : b.substr(0, dot);
}

void Report(const std::string& name, const Sound& s) {
  double offset = 0;
  // Keeps the largest offset of the channels, whatever its sign.
  for (int ch = 0; ch < s.channels; ++ch) offset = std::max(offset, std::fabs(Offset(s, ch)));
  std::printf("%-22s %6.2f s  %d ch  peak %.3f  offset %.5f\n", name.c_str(),
              static_cast<double>(s.Frames()) / kRate, s.channels, static_cast<double>(Peak(s.samples)), offset);
}

int Usage() {
  std::fprintf(stderr, "usage: zsoundgen effects DIR | music DIR | encode IN.wav OUT.ogg\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs argv[2], so this check must precede its use.
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  try {
    if (cmd == "effects") {
      for (const Effect& e : AllEffects()) {
        Sound s = e.make();
        RemoveOffset(s, e.loops);
        Report(e.name, s);
        WriteOgg(s, std::string(argv[2]) + "/" + e.name + ".ogg", e.name, kEffectQuality);
      }
    } else if (cmd == "music") {
      struct Track {
        const char* name;
        Sound (*make)();
      } tracks[] = {{"musicgame", MakeGameMusic}, {"musicmenu", MakeMenuMusic}};
      for (const Track& t : tracks) {
        Sound s = t.make();
        // Both tracks are loops, hence the fixed true.
        RemoveOffset(s, true);
        Report(t.name, s);
        WriteOgg(s, std::string(argv[2]) + "/" + t.name + ".ogg", t.name, kMusicQuality);
      }
    } else if (cmd == "encode" && argc == 4) {
      Sound s = ReadWav(argv[2]);
      std::string name = BaseName(argv[3]);
      Report(name, s);
      WriteOgg(s, argv[3], name, kVoiceQuality);
    } else {
      return Usage();
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "zsoundgen: %s\n", ex.what());
    return 1;
  }
  return 0;
}
