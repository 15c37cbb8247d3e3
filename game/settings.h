// The settings file, with its path as an argument (the game uses "Settings.dat").
#pragma once

#include <cstddef>
#include <string>

extern const char* const kSettingsFileName;

// The longest line kept from the file for an entry of the online table; the rest of a longer
// line is passed over.
constexpr size_t kLongestTableLine = 255;
// The longest player name kept from the file (name entry makes at most kLongestName characters,
// but a longer name written into the file stays whole); the rest of a longer line is passed over.
constexpr size_t kLongestStoredName = 255;

// The game's folder in one of the user's base folders: `xdgHome`/zorvath, or
// `home`/`underHome`/zorvath (each taken only when it is an absolute path); "" when neither is.
std::string UserGameFolder(const char* xdgHome, const char* home, const char* underHome);

// Where Settings.dat is kept.
struct SettingsPlace {
  std::string file;        // read from and saved to
  std::string readBefore;  // read instead while `file` does not exist yet ("" for none)
  std::string folder;      // made, with the folders above it, at a save ("" for none)
  std::string note;        // one line for stderr at start-up ("" for none)
};
// In the program's folder while it can be written. Otherwise in the user's data folder,
// `xdgDataHome`/zorvath, or `home`/.local/share/zorvath (each taken only when it is an absolute
// path), read from the program's folder until the first save there.
SettingsPlace ChooseSettingsPlace(const std::string& programFolder, bool programFolderWritable,
                                  const char* xdgDataHome, const char* home);

// Reads `path`: the defaults when it is missing, or not a regular file (said on stderr).
void LoadSettingsFrom(const std::string& path);
// Replaces `path` whole (see OpenFileWrite), so that a failed or interrupted save leaves the last
// good file as it was. Returns false when nothing was saved, said on stderr with the reason.
bool SaveSettingsTo(const std::string& path);
