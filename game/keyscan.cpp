// Key scans over the key-name table, key names, and the screen headings (DrawHeading lives with
// the other picture drawers in linepictures.cpp).
#include "game.h"
#include "gamedata.h"

namespace {

constexpr int kEndCode = 255;

// Rows the table can hold: bounds every scan even if a table lacked its end row.
size_t TableRows() { return KeyNameTable.count / 2; }

}  // namespace

int ScanKeyHits() {
  LastKey = 0;
  RestoreData(KeyNameTable);
  for (size_t row = 0; row < TableRows(); ++row) {
    const int code = DataItemToInt();
    DataItemToString();
    if (TakeKeyHits(code) != 0) LastKey = code;
    if (code == LastKey || code == kEndCode) break;
  }
  return 0;
}

int WaitForKeyDown() {
  LastKey = 0;
  SleepMillis(100);
  FlushKeyboard();
  while (LastKey == 0) {
    RestoreData(KeyNameTable);
    for (size_t row = 0; row < TableRows(); ++row) {
      const int code = DataItemToInt();
      DataItemToString();
      if (IsKeyHeld(code) != 0) LastKey = code;
      if (code == LastKey || code == kEndCode) break;
    }
    if (LastKey == 0) {
      // Nothing is drawn while waiting: the screen keeps the last frame. The window keeps
      // answering; headless, time goes on a frame at a time so that scripted keys arrive.
      if (IsHeadless()) {
        PresentFrame(-1);
      } else {
        PumpEvents();
        SleepMillis(1);
      }
    }
  }
  Sound::Play("DingSnd");
  return 0;
}

int DrawKeyName(const std::string& label, int key, int x, int y, int labelOnly) {
  std::string name;
  RestoreData(KeyNameTable);
  for (size_t row = 0; row < TableRows(); ++row) {
    const int code = DataItemToInt();
    name = DataItemToString();
    if (code == key || code == kEndCode) break;
  }
  DrawYellowText(label, static_cast<float>(x), static_cast<float>(y));
  if (labelOnly == 0) DrawYellowText(name, static_cast<float>(x + 12), static_cast<float>(y));
  return 0;
}
