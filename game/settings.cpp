// Settings.dat: settings, key bindings, the player's name and best, the online rows 1 to 5.
#include "settings.h"

#include <cstdio>

#include "game.h"

const char* const kSettingsFileName = "Settings.dat";

namespace {

void DefaultOnlineRows() {
  for (int row = 1; row <= 5; ++row) {
    OnlineColumnA[row] = PlayerName;
    OnlineColumnB[row] = "";
    OnlineColumnC[row] = "0";
  }
}

void DefaultsAfterName() {
  PersonalBest = 0;
  KeyLeft = 37;
  KeyRight = 39;
  KeyThrust = 164;
  KeyFire = 162;
  KeyHold = 19;
  PadEnabled = 0;
  PadSwapped = 0;
  PadThrustButton = 1;
  PadFireButton = 0;
  DefaultOnlineRows();
}

void AllDefaults() {
  ShowOnlineWarning = 1;
  ScreenMode = 0;
  PlayerName = "noname";
  DefaultsAfterName();
}

// A table entry comes from the score server and may hold any byte. A LF or NUL inside it would
// end its line early and shift every later line of the file, so they are left out when written
// (the line reader could never give them back anyway).
std::string TableLine(const std::string& entry) {
  std::string out;
  out.reserve(entry.size());
  for (char c : entry) {
    if (c != '\n' && c != '\0') out += c;
  }
  return out;
}

}  // namespace

void LoadSettingsFrom(const std::string& path) {
  TStream* in = OpenFileRead(path);
  if (!in) {
    AllDefaults();
    return;
  }
  // A file that ends early keeps the fields read so far; the rest take their defaults.
  AllDefaults();
  int* headFields[] = {&ShowOnlineWarning, &ScreenMode};
  for (int* field : headFields) {
    int v = StreamReadByte(in);
    if (StreamReadFailed(in)) {
      CloseFileStream(in);
      return;
    }
    *field = v;
  }
  if (StreamEof(in)) {
    CloseFileStream(in);
    DefaultOnlineRows();
    return;
  }
  PlayerName = StreamReadLine(in);
  DefaultOnlineRows();

  int32_t best = StreamReadInt(in);
  if (StreamReadFailed(in)) {
    CloseFileStream(in);
    return;
  }
  PersonalBest = best;
  int* byteFields[] = {&KeyLeft,   &KeyRight,   &KeyThrust,       &KeyFire,      &KeyHold,
                       &PadEnabled, &PadSwapped, &PadThrustButton, &PadFireButton};
  for (int* field : byteFields) {
    int v = StreamReadByte(in);
    if (StreamReadFailed(in)) {
      CloseFileStream(in);
      return;
    }
    *field = v;
  }
  // The fifteen table lines; a line past the end of the file reads as empty text.
  for (int row = 1; row <= 5; ++row) {
    OnlineColumnA[row] = StreamReadLine(in);
    OnlineColumnB[row] = StreamReadLine(in);
    OnlineColumnC[row] = StreamReadLine(in);
  }
  CloseFileStream(in);
}

bool SaveSettingsTo(const std::string& path) {
  const std::string temp = path + ".new";
  TStream* out = OpenFileWrite(temp);
  if (!out) return false;
  StreamWriteByte(out, ShowOnlineWarning);
  StreamWriteByte(out, ScreenMode);
  StreamWriteLine(out, PlayerName);
  StreamWriteInt(out, PersonalBest);
  StreamWriteByte(out, KeyLeft);
  StreamWriteByte(out, KeyRight);
  StreamWriteByte(out, KeyThrust);
  StreamWriteByte(out, KeyFire);
  StreamWriteByte(out, KeyHold);
  StreamWriteByte(out, PadEnabled);
  StreamWriteByte(out, PadSwapped);
  StreamWriteByte(out, PadThrustButton);
  StreamWriteByte(out, PadFireButton);
  for (int row = 1; row <= 5; ++row) {
    StreamWriteLine(out, TableLine(OnlineColumnA[row]));
    StreamWriteLine(out, TableLine(OnlineColumnB[row]));
    StreamWriteLine(out, TableLine(OnlineColumnC[row]));
  }
  StreamWriteLine(out, "\r\n");
  StreamWriteLine(out, "Don't bother trying to changing any");
  StreamWriteLine(out, "of these values, because they're not");
  StreamWriteLine(out, "synced with the online server - only");
  StreamWriteLine(out, "the latest in-game score is synced.");
  if (!CloseFileStream(out)) {
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

void LoadSettings() { LoadSettingsFrom(kSettingsFileName); }

void SaveSettings() { SaveSettingsTo(kSettingsFileName); }
