// Any bytes as Settings.dat: no crash, no read out of bounds, every field given a value, no line
// kept past what its field holds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game.h"
#include "settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "fuzz-settings-" + std::to_string(getpid()) + ".dat";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  // Poison every field, then check each was given a value (a read line never holds a LF).
  ShowOnlineWarning = ScreenMode = -7;
  PlayerName = "poi\nson";
  PersonalBest = -7;
  KeyLeft = KeyRight = KeyThrust = KeyFire = KeyHold = -7;
  PadEnabled = PadSwapped = PadThrustButton = PadFireButton = -7;
  for (int r = 1; r <= 5; ++r) OnlineColumnA[r] = OnlineColumnB[r] = OnlineColumnC[r] = "poi\nson";

  LoadSettingsFrom(path);

  int bytes[] = {ShowOnlineWarning, ScreenMode, KeyLeft,    KeyRight,        KeyThrust,
                 KeyFire,           KeyHold,    PadEnabled, PadSwapped,      PadThrustButton,
                 PadFireButton};
  for (int b : bytes)
    if (b < 0 || b > 255) std::abort();
  if (PlayerName == "poi\nson" || PlayerName.size() > kLongestStoredName) std::abort();
  for (int r = 1; r <= 5; ++r)
    for (const std::string* line : {&OnlineColumnA[r], &OnlineColumnB[r], &OnlineColumnC[r]})
      if (*line == "poi\nson" || line->size() > kLongestTableLine) std::abort();
  return 0;
}
