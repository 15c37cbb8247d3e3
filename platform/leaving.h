// What the rest of the platform tells the leaving code (leaving.cpp).
#pragma once

// A save runs from SaveBegins to SaveEnds (a file being replaced, from its opening to its rename,
// as the settings are saved): a leave signal that comes meanwhile never cuts it short.
void SaveBegins();
void SaveEnds();
