// The settings file, with its path as an argument (the game uses "Settings.dat").
#pragma once

#include <string>

extern const char* const kSettingsFileName;

void LoadSettingsFrom(const std::string& path);
// Writes to a temporary file beside `path`, then renames it over `path`, so that a failed or
// interrupted write leaves the last good file as it was. Returns false when nothing was saved.
bool SaveSettingsTo(const std::string& path);
