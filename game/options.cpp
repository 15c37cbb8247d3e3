// The options screen, key redefinition and name entry.
#include "game.h"
#include "gamedata.h"

// Runs the options menu and the two screens it opens, one for choosing the five control keys and
// one for editing the player's name. Each screen is a loop that redraws the whole picture,
// presents it and reads key hits, writing changes straight into the shared settings. The three
// share one heading buffer, so whoever opens another screen must load its own heading again
// afterwards. Nothing is written to disk here; GameMain saves the settings after the title screen,
// or through its leave saver.
std::string LastChangeText;
// Not cleared when OptionsScreen opens, so the last message is still shown on a later visit.
std::string LastChangeNote;

namespace {

// Overwrites the single buffer that DrawHeading reads; the previous heading is gone until it is
// loaded again.
void LoadHeading(const DataLabel& label) {
  LoadLinePicture(label, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
}

// The pointer leads to the global setting itself, so storing through it changes the control at
// once.
struct KeyStep {
  const char* label;
  int row;
  int* setting;
};

}  // namespace

// Expects the caller to have loaded the heading. Each pass shows the keys chosen so far and only
// the label of the one being asked for: at s = 2, rows 10 and 12 have key names and row 14 has
// none.
int RedefineKeys() {
  const KeyStep steps[] = {{"Turn Left", 10, &KeyLeft},
                           {"Turn Right", 12, &KeyRight},
                           {"thrust Key", 14, &KeyThrust},
                           {"Fire Key", 16, &KeyFire},
                           {"Hold Key", 18, &KeyHold}};
  for (int s = 0; s < 5; ++s) {
    ClearBackBuffer();
    DrawHeading();
    for (int e = 0; e < s; ++e) DrawKeyName(steps[e].label, *steps[e].setting, 3, steps[e].row, 0);
    DrawKeyName(steps[s].label, *steps[s].setting, 3, steps[s].row, 1);
    // Must come before the wait, because WaitForKeyDown draws nothing new and leaves this frame on
    // screen.
    PresentFrame(-1);
    WaitForKeyDown();
    *steps[s].setting = LastKey;
  }
  // The loop never shows the fifth key's new name, so the full list is drawn once more.
  ClearBackBuffer();
  DrawHeading();
  for (const KeyStep& step : steps) DrawKeyName(step.label, *step.setting, 3, step.row, 0);
  PresentFrame(-1);
  SleepMillis(100);
  FlushKeyboard();
  return 0;
}

// Edits PlayerName in place, so Esc and Enter both keep the changes.
int NameEntry() {
  SetDrawingColor(255, 255, 255);
  float angles[4];
  int frames[4];
  for (float& a : angles) a = static_cast<float>(RandomIntRange(0, 359));
  // Picks one of the frames 4, 9, 14 and so on up to 39; a draw of 3 gives 19.
  for (int& f : frames) f = RandomIntRange(0, 7) * 5 + 4;

  LoadHeading(HeadingNameEntry);
  Sound::Play("BlipSnd");
  FlushKeyboard();

  for (;;) {
    ClearBackBuffer();
    DrawHeading();
    TPoly::Line(GlowDotImage, 0, 20, 170, static_cast<int32_t>(0xFFFF4040), 1004, 170,
                static_cast<int32_t>(0xFFFF4040), 40, 1, 0);
    TPoly::Line(GlowDotImage, 0, 20, 670, static_cast<int32_t>(0xFFFF4040), 1004, 670,
                static_cast<int32_t>(0xFFFF4040), 40, 1, 0);

    // The gaps in these yellow lines are filled by the blue key names below, so both sets must
    // keep their spacing in step.
    DrawYellowText("edit name using keys     and    .", 0, 12);
    DrawYellowText("use           to erase characters.", 0, 13);
    DrawYellowText("      or     to end editing.", 0, 14);
    DrawBlueText("                     a-z     0-9 ", 0, 12);
    DrawBlueText("    backspace", 0, 13);
    DrawBlueText("enter    esc", 0, 14);
    DrawGreenText("(max 10 chars)", 10, 19);
    DrawCyanText("current player: " + PlayerName, 5, 2.5f);

    for (int i = 0; i < 4; ++i) {
      SetDrawingRotation(angles[i]);
      DrawImageFrame(EnemyImage, 200.0f * static_cast<float>(i + 1), 300, frames[i]);
    }
    // Rotation stays set between draws, so it goes back to 0 before anything else is drawn.
    SetDrawingRotation(0);
    for (float& a : angles) a += 4;

    if (TakeKeyHits(8) != 0) {
      Sound::Play("BlipSnd");
      if (!PlayerName.empty()) PlayerName.pop_back();
    }

    // One character: the digits and letters in code order, with the space bar looked at
    // after each code that had no press.
    int found = 0;
    for (int k = 48; k <= 90; ++k) {
      if (TakeKeyHits(k) != 0) {
        found = k;
        break;
      }
      if (TakeKeyHits(32) != 0) {
        found = 32;
        break;
      }
    }
    // At most one character is added per frame and the flush drops the rest. With A and space hit
    // together, code 48 has no press, so the space is taken and the A is lost.
    if (found != 0) {
      if (PlayerName.size() < kLongestName) {
        PlayerName += CharCodeAsText(found);
        Sound::Play("BlipSnd");
      }
      FlushKeyboard();
    }

    PresentFrame(-1);
    if (TakeKeyHits(27) != 0 || TakeKeyHits(13) != 0) break;
  }

  // Backspace can empty the name.
  if (PlayerName.empty()) PlayerName = "noname";
  Sound::Play("BlipSnd");
  SleepMillis(150);
  // Drops leftovers, such as an Enter not taken because Esc had already ended the loop.
  FlushKeyboard();
  LoadHeading(HeadingScores);
  return 0;
}

int OptionsScreen() {
  FlushKeyboard();
  LoadHeading(HeadingOptions);
  for (;;) {
    ClearBackBuffer();
    DrawHeading();
    DrawStars();

    static const char* const kKeys[] = {"f1", "f2", "f3", "f4", "f5"};
    for (int i = 0; i < 5; ++i) {
      DrawBlueText(kKeys[i], 0, static_cast<float>(4 + i));
      DrawGreenText("   -", 0, static_cast<float>(4 + i));
    }
    DrawYellowText("     toggle screenmode", 0, 4);
    DrawYellowText("     redefine keys", 0, 5);
    DrawYellowText("     joypad on-off", 0, 6);
    DrawYellowText("     toggle joypad buttons 1-2", 0, 7);
    DrawYellowText("     change name (" + PlayerName + ")", 0, 8);
    DrawCyanText("last change: " + LastChangeText, 0, 10);
    DrawCyanText(LastChangeNote, 0, 11);
    DrawYellowText("current controls:", 0, 12.5f);
    static const char* const kControls[] = {"turn left:", "turn right:", "thrust key:", "fire key:",
                                            "hold key:"};
    const int keys[] = {KeyLeft, KeyRight, KeyThrust, KeyFire, KeyHold};
    for (int i = 0; i < 5; ++i) {
      DrawRedText(kControls[i], 0, static_cast<float>(14 + i));
      // DrawKeyName puts the name 12 columns right of x, just clear of the longest label, "turn
      // right:", with 11 characters.
      DrawKeyName(" ", keys[i], 0, 14 + i, 0);
    }
    TPoly::Line(GlowDotImage, 0, 50, 512, static_cast<int32_t>(0xFF00FF80), 512, 512,
                static_cast<int32_t>(0xFF00FF80), 30, 1, 0);

    if (TakeKeyHits(112) != 0) {  // F1: window or full screen, from the next start
      ScreenMode ^= 1;
      if (ScreenMode == 0) LastChangeText = "windowed mode";
      if (ScreenMode == 1) LastChangeText = "fullscreen mode";
      LastChangeNote = "(takes effect from next game)";
      Sound::Play("DingSnd");
    }
    if (TakeKeyHits(113) != 0) {  // F2: redefine the keys
      Sound::Play("DingSnd");
      LoadHeading(HeadingRedefineKeys);
      RedefineKeys();
      LoadHeading(HeadingOptions);
      LastChangeText = "keys changed";
      LastChangeNote = " ";
    }
    if (TakeKeyHits(114) != 0) {  // F3: joypad on or off
      // Without a joypad the stored setting stays as it was and only the message changes.
      if (CountJoysticks() == 0) {
        LastChangeText = "no joypad found.";
        LastChangeNote = " ";
        Sound::Play("EnemyBounceSnd");
      } else {
        // Only 1 is "on", as the play reads it; any other stored value counts as off, so the
        // key always leaves 0 or 1 with the text of that state.
        PadEnabled = PadEnabled == 1 ? 0 : 1;
        LastChangeText = PadEnabled == 0 ? "joypad disabled." : "joypad enabled.";
        LastChangeNote = " ";
        Sound::Play("DingSnd");
      }
    }
    if (TakeKeyHits(115) != 0) {  // F4: swap the joypad's buttons
      if (CountJoysticks() == 0) {
        LastChangeText = "no joypad found.";
        LastChangeNote = " ";
        Sound::Play("EnemyBounceSnd");
      } else {
        // Only 1 is "swapped"; any other stored value counts as normal (as for F3).
        PadSwapped = PadSwapped == 1 ? 0 : 1;
        // Fire and thrust are set as a pair, so they never share a button.
        if (PadSwapped == 0) {
          PadFireButton = 0;
          PadThrustButton = 1;
          LastChangeText = "pad buttons normal.";
        } else {
          PadFireButton = 1;
          PadThrustButton = 0;
          LastChangeText = "pad buttons reversed.";
        }
        LastChangeNote = " ";
        Sound::Play("DingSnd");
      }
    }
    if (TakeKeyHits(116) != 0) {  // F5: change the name
      FlushKeyboard();
      Sound::Play("DingSnd");
      NameEntry();
      // NameEntry leaves the scores heading loaded.
      LoadHeading(HeadingOptions);
      LastChangeText = "Name changed";
      LastChangeNote = " ";
      Sound::Play("DingSnd");
    }

    PresentFrame(-1);
    if (TakeKeyHits(27) != 0) {
      FlushKeyboard();
      return 0;
    }
  }
}
