// The options screen, key redefinition, name entry and the scores screen, played headless.
#include <gtest/gtest.h>

#include "game.h"
#include "recorders.h"

namespace {

constexpr int kEsc = 27, kEnter = 13, kBackspace = 8, kSpace = 32, kF1 = 112, kF3 = 114,
              kF4 = 115, kF5 = 116;

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ResetGameState();
    SeedRandomGenerator(99);
    for (int r = 1; r <= 5; ++r) {
      OnlineColumnA[r] = "noname";
      OnlineColumnB[r] = "";
      OnlineColumnC[r] = "0";
    }
    LastChangeText.clear();
    LastChangeNote.clear();
    sounds_ = std::make_unique<SoundRecorder>(std::vector<std::string>{
        "BlipSnd", "DingSnd", "EnemyBounceSnd"});
    base_ = FrameCounter();
    // A safety net: no screen here may run for more than a few seconds.
    SetPresentHook([this](int64_t f) {
      if (f - base_ > 2000) throw StopRun{f};
    });
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    sounds_.reset();
  }
  void Press(int64_t at, int vk) { ScriptKeyPress(base_ + at, vk); }

  std::unique_ptr<SoundRecorder> sounds_;
  TextRecorder text_;
  int64_t base_ = 0;
};

TEST_F(ScreenTest, F1TogglesTheScreenModeForTheNextStart) {
  Press(3, kF1);
  Press(6, kF1);
  Press(9, kEsc);
  OptionsScreen();
  EXPECT_EQ(ScreenMode, 0);
  EXPECT_EQ(LastChangeText, "windowed mode");
  EXPECT_EQ(LastChangeNote, "(takes effect from next game)");
  EXPECT_EQ(sounds_->Count("DingSnd"), 2);

  ScreenMode = 7;  // from an edited settings file
  LastChangeText = "keys changed";
  base_ = FrameCounter();
  Press(3, kF1);
  Press(6, kEsc);
  OptionsScreen();
  EXPECT_EQ(ScreenMode, 6);  // the lowest bit flips
  EXPECT_EQ(LastChangeText, "keys changed");
  EXPECT_EQ(LastChangeNote, "(takes effect from next game)");
}

TEST_F(ScreenTest, JoypadKeysWithoutAJoypad) {
  Press(3, kF3);
  Press(6, kF4);
  Press(9, kEsc);
  OptionsScreen();
  EXPECT_EQ(PadEnabled, 0);
  EXPECT_EQ(PadSwapped, 0);
  EXPECT_EQ(LastChangeText, "no joypad found.");
  EXPECT_EQ(LastChangeNote, " ");
  EXPECT_EQ(sounds_->Count("EnemyBounceSnd"), 2);
  EXPECT_EQ(sounds_->Count("DingSnd"), 0);
}

TEST_F(ScreenTest, JoypadKeysWithAJoypadPluggedInLater) {
  ScriptJoystick(base_ + 2, 1);  // counted at each press
  Press(3, kF3);
  Press(6, kF4);
  Press(9, kEsc);
  OptionsScreen();
  EXPECT_EQ(PadEnabled, 1);
  EXPECT_EQ(PadSwapped, 1);
  EXPECT_EQ(PadFireButton, 1);
  EXPECT_EQ(PadThrustButton, 0);
  EXPECT_EQ(LastChangeText, "pad buttons reversed.");
  EXPECT_EQ(sounds_->Count("DingSnd"), 2);
}

TEST_F(ScreenTest, JoypadKeysOnStoredValuesOtherThanZeroAndOne) {
  // An edited settings file may hold any byte. The play takes only 1 as "joypad on" and as
  // "buttons swapped"; the keys read the stored value the same way and leave 0 or 1, with the
  // text and the button numbers of that state.
  struct Case {
    int stored;
    int after;
    const char* enabledText;
    const char* swappedText;
  };
  const Case cases[] = {
      {0, 1, "joypad enabled.", "pad buttons reversed."},
      {1, 0, "joypad disabled.", "pad buttons normal."},
      {2, 1, "joypad enabled.", "pad buttons reversed."},
      {3, 1, "joypad enabled.", "pad buttons reversed."},
      {255, 1, "joypad enabled.", "pad buttons reversed."},
  };
  for (const Case& c : cases) {
    PadEnabled = c.stored;
    PadSwapped = c.stored;
    PadFireButton = 7;  // whatever the file held
    PadThrustButton = 7;
    base_ = FrameCounter();
    ScriptJoystick(base_ + 1, 1);
    Press(3, kF3);
    Press(6, kEsc);
    OptionsScreen();
    EXPECT_EQ(PadEnabled, c.after) << c.stored;
    EXPECT_EQ(LastChangeText, c.enabledText) << c.stored;

    base_ = FrameCounter();
    Press(3, kF4);
    Press(6, kEsc);
    OptionsScreen();
    EXPECT_EQ(PadSwapped, c.after) << c.stored;
    EXPECT_EQ(LastChangeText, c.swappedText) << c.stored;
    EXPECT_EQ(PadFireButton, c.after) << c.stored;
    EXPECT_EQ(PadThrustButton, 1 - c.after) << c.stored;
  }
}

TEST_F(ScreenTest, OptionsScreenShowsTheMenuAndTheControls) {
  int frames = 0;
  SetPresentHook([&](int64_t f) {
    if (++frames == 2) {
      EXPECT_TRUE(text_.Shows(TextRecorder::Blue, "f1", 0, 4));
      EXPECT_TRUE(text_.Shows(TextRecorder::Green, "   -", 0, 8));
      EXPECT_TRUE(text_.Shows(TextRecorder::Yellow, "     change name (noname)", 0, 8));
      EXPECT_TRUE(text_.Shows(TextRecorder::Red, "thrust key:", 0, 16));
      throw StopRun{f};
    }
    text_.Clear();
  });
  EXPECT_THROW(OptionsScreen(), StopRun);
}

TEST_F(ScreenTest, NameEntryEditsTheName) {
  PlayerName = "AB";
  Press(3, kBackspace);
  Press(5, 'Z');
  Press(7, kSpace);
  Press(9, '7');
  Press(11, kEnter);
  NameEntry();
  EXPECT_EQ(PlayerName, "AZ 7");
}

TEST_F(ScreenTest, NameEntryStopsAtTenCharactersButStillErases) {
  PlayerName = "ABCDEFGHIJ";
  Press(3, 'K');  // appends nothing and plays nothing
  Press(5, kBackspace);
  Press(7, 'Q');
  Press(9, kEnter);
  sounds_->Clear();
  NameEntry();
  EXPECT_EQ(PlayerName, "ABCDEFGHIQ");
  // Backspace, Q, and the closing blip: the refused K is silent.
  EXPECT_EQ(sounds_->Count("BlipSnd"), 4);  // the opening blip as well
}

TEST_F(ScreenTest, ACharacterAndEnterPressedTogether) {
  // Presses are collected when a frame is shown, and the end-of-frame look at ENTER comes
  // before the next character scan: the entry ends and the pending character is flushed.
  PlayerName = "";
  Press(3, 'A');
  Press(3, kEnter);
  Press(6, kEsc);
  NameEntry();
  EXPECT_EQ(PlayerName, "noname");
}

TEST_F(ScreenTest, TwoCharacterKeysInOneFrameTakeTheFirstFound) {
  PlayerName = "";
  Press(3, 'B');
  Press(3, kSpace);  // the space bar is looked at right after key 48
  Press(6, '0');
  Press(6, kSpace);  // key 48 comes before the space bar
  Press(9, kEnter);
  NameEntry();
  EXPECT_EQ(PlayerName, " 0");
}

TEST_F(ScreenTest, EmptyNameBecomesNonameButBlanksStay) {
  PlayerName = "X";
  Press(3, kBackspace);
  Press(5, kEnter);
  NameEntry();
  EXPECT_EQ(PlayerName, "noname");

  PlayerName = "  ";
  base_ = FrameCounter();
  Press(3, kEsc);
  NameEntry();
  EXPECT_EQ(PlayerName, "  ");
}

TEST_F(ScreenTest, F5RunsNameEntryFromTheOptions) {
  PlayerName = "";
  Press(3, kF5);
  Press(6, 'Q');
  Press(9, kEnter);
  Press(14, kEsc);
  OptionsScreen();
  EXPECT_EQ(PlayerName, "Q");
  EXPECT_EQ(LastChangeText, "Name changed");
}

TEST_F(ScreenTest, ScoresScreenShowsTheDefaultRows) {
  Score = 1234;
  HighScore = 123456789;  // shows its last eight digits
  OnlineColumnB[2] = "0";
  OnlineColumnB[3] = "lvl 4";
  int frames = 0;
  SetPresentHook([&](int64_t f) {
    if (++frames == 2) {
      EXPECT_TRUE(text_.Shows(TextRecorder::Green, "syncstatus: Ready...", 5, 2.5f));
      EXPECT_TRUE(text_.Shows(TextRecorder::Yellow, "last score:00001234", 7, 5));
      EXPECT_TRUE(text_.Shows(TextRecorder::Yellow, "high score:23456789", 7, 6));
      for (int r = 1; r <= 5; ++r) {
        float row = static_cast<float>(10 + r);
        EXPECT_TRUE(text_.Shows(TextRecorder::Yellow, "noname", 2, row)) << r;
        EXPECT_TRUE(text_.Shows(TextRecorder::Yellow, "00000000", 23, row)) << r;
      }
      EXPECT_EQ(text_.TextAt(TextRecorder::Blue, 16, 11, 7), "       ");
      EXPECT_EQ(text_.TextAt(TextRecorder::Blue, 16, 12, 7), "       ");  // "0" is left out
      EXPECT_TRUE(text_.Shows(TextRecorder::Blue, "lvl 4", 16, 13));
      throw StopRun{f};
    }
    text_.Clear();
  });
  EXPECT_THROW(ScoresScreen(), StopRun);
}

TEST_F(ScreenTest, ScoresScreenEndsWhenEscIsHeld) {
  ScriptKeyDown(base_ + 4, kEsc);
  ScoresScreen();
  EXPECT_EQ(SyncStatus, "Ready...");
}

TEST_F(ScreenTest, RedefineKeysTakesTheEarlierKeyOfTheTableAndAllowsRepeats) {
  // Step 1: X and A held together: A comes first in the table. Step 2: A again.
  ScriptKeyDown(base_ + 5, 'X');
  ScriptKeyDown(base_ + 5, 'A');
  ScriptKeyUp(base_ + 8, 'X');
  ScriptKeyUp(base_ + 8, 'A');
  ScriptKeyPress(base_ + 20, 'A');
  ScriptKeyPress(base_ + 30, 163);  // right Control
  ScriptKeyPress(base_ + 40, 13);
  ScriptKeyPress(base_ + 50, 'P');
  RedefineKeys();
  EXPECT_EQ(KeyLeft, 'A');
  EXPECT_EQ(KeyRight, 'A');
  EXPECT_EQ(KeyThrust, 163);
  EXPECT_EQ(KeyFire, 13);
  EXPECT_EQ(KeyHold, 'P');
  EXPECT_EQ(sounds_->Count("DingSnd"), 5);
}

TEST_F(ScreenTest, RedefineKeysIgnoresKeysOutsideTheTable) {
  ScriptKeyPress(base_ + 5, 200);  // no row of the table has this code
  ScriptKeyPress(base_ + 10, 'L');
  for (int i = 0; i < 4; ++i) ScriptKeyPress(base_ + 20 + 10 * i, 'M');
  RedefineKeys();
  EXPECT_EQ(KeyLeft, 'L');
}

}  // namespace
