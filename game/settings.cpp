// Settings.dat: settings, key bindings, the player's name and best, the online rows 1 to 5.
#include "settings.h"

#include <cstdio>
#include <cstdlib>

#include "game.h"

const char* const kSettingsFileName = "Settings.dat";

namespace {

// Where LoadSettings found the settings to be kept, for SaveSettings.
SettingsPlace ChosenPlace;
bool PlaceChosen = false;

std::string JoinPath(std::string folder, const std::string& name) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty()) return name;
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool IsAbsolute(const char* path) { return path && path[0] == '/'; }

std::string FullPath(const std::string& path) {
  return IsAbsolute(path.c_str()) ? path : JoinPath(CurrentFolder(), path);
}

bool NotSaved(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "Zorvath: the settings could not be saved in %s: %s\n", FullPath(path).c_str(),
               why.c_str());
  std::fflush(stderr);
  return false;
}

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

std::string UserGameFolder(const char* xdgHome, const char* home, const char* underHome) {
  if (IsAbsolute(xdgHome)) return JoinPath(xdgHome, "zorvath");
  if (IsAbsolute(home)) return JoinPath(JoinPath(home, underHome), "zorvath");
  return "";
}

SettingsPlace ChooseSettingsPlace(const std::string& programFolder, bool programFolderWritable,
                                  const char* xdgDataHome, const char* home) {
  SettingsPlace place;
  const std::string here = JoinPath(programFolder, kSettingsFileName);
  place.file = here;
  if (programFolderWritable) return place;
  place.folder = UserGameFolder(xdgDataHome, home, ".local/share");
  if (place.folder.empty()) {
    place.note = "Zorvath: the program's folder cannot be written and neither XDG_DATA_HOME nor HOME "
                 "names a folder to keep the settings in: they are read from " + here +
                 " and cannot be saved";
    return place;
  }
  place.file = JoinPath(place.folder, kSettingsFileName);
  place.readBefore = here;
  place.note = "Zorvath: the program's folder " + programFolder +
               " cannot be written: the settings are kept in " + place.file;
  return place;
}

void LoadSettingsFrom(const std::string& path) {
  std::string whyNot;
  TStream* in = OpenFileRead(path, &whyNot);
  if (!in) {
    if (!whyNot.empty()) {
      std::fprintf(stderr, "Zorvath: %s is not read, it is %s: the settings take their defaults\n",
                   FullPath(path).c_str(), whyNot.c_str());
      std::fflush(stderr);
    }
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
  // No line is kept past what its field can hold, so a damaged file costs no memory.
  PlayerName = StreamReadLine(in, kLongestStoredName);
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
    OnlineColumnA[row] = StreamReadLine(in, kLongestTableLine);
    OnlineColumnB[row] = StreamReadLine(in, kLongestTableLine);
    OnlineColumnC[row] = StreamReadLine(in, kLongestTableLine);
  }
  CloseFileStream(in);
}

bool SaveSettingsTo(const std::string& path) {
  std::string whyNot;
  TStream* out = OpenFileWrite(path, &whyNot);
  if (!out) return NotSaved(path, whyNot);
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
  if (!CloseFileStream(out, &whyNot)) return NotSaved(path, whyNot);
  return true;
}

// The settings are kept in the working directory, which start-up makes the program's folder,
// unless it cannot be written.
void LoadSettings() {
  const std::string folder = CurrentFolder();
  ChosenPlace = ChooseSettingsPlace(folder, FolderWritable(folder), std::getenv("XDG_DATA_HOME"),
                                    std::getenv("HOME"));
  PlaceChosen = true;
  if (!ChosenPlace.note.empty()) {
    std::fprintf(stderr, "%s\n", ChosenPlace.note.c_str());
    std::fflush(stderr);
  }
  const bool before = !ChosenPlace.readBefore.empty() && !FileExists(ChosenPlace.file);
  LoadSettingsFrom(before ? ChosenPlace.readBefore : ChosenPlace.file);
}

// Never ends the program: a save that fails says why and leaves the last good file as it was.
void SaveSettings() {
  if (!PlaceChosen) ChosenPlace.file = JoinPath(CurrentFolder(), kSettingsFileName);
  std::string whyNot;
  if (!ChosenPlace.folder.empty() && !MakeFolders(ChosenPlace.folder, &whyNot)) {
    NotSaved(ChosenPlace.file, whyNot);
    return;
  }
  SaveSettingsTo(ChosenPlace.file);
}

