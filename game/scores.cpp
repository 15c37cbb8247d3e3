// The scores screen: last, high and personal best scores, the online rows, the sync status.
#include "game.h"
#include "gamedata.h"

namespace {

// The last 8 characters, padded on the left to 8, every blank shown as "0".
std::string EightDigits(const std::string& text) {
  // A score of 1250 is padded with four blanks, then becomes "00001250"; empty text gives
  // "00000000".
  return ReplaceSubstrings(RightJustify(text, 8), " ", "0");
}

}  // namespace

int ScoresScreen() {
  // Clears the result of an earlier visit; PollQueue overwrites it during a sync.
  SyncStatus = "Ready...";
  LoadLinePicture(HeadingScores, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
  for (;;) {
    ClearBackBuffer();
    DrawStars();
    TPoly::Line(GlowDotImage, 0, 20, 170, static_cast<int32_t>(0xFFFF4040), 1004, 170,
                static_cast<int32_t>(0xFFFF4040), 40, 1, 0);
    TPoly::Line(GlowDotImage, 0, 20, 622, static_cast<int32_t>(0xFFFF4040), 1004, 622,
                static_cast<int32_t>(0xFFFF4040), 40, 1, 0);
    DrawHeading();

    DrawGreenText("syncstatus: " + SyncStatus, 5, 2.5f);
    DrawYellowText("last score:" + EightDigits(IntAsText(Score)), 7, 5);
    DrawYellowText("high score:" + EightDigits(IntAsText(HighScore)), 7, 6);
    DrawYellowText("personal best:" + EightDigits(IntAsText(PersonalBest)), 5.5f, 7);
    DrawCyanText("online scores", 10, 9);
    // SyncScores fills the table from row 1, so the first reply triple lands on text row 11 and
    // the fifth on 15.
    for (int r = 1; r <= 5; ++r) {
      float row = static_cast<float>(10 + r);
      DrawYellowText(OnlineColumnA[r], 2, row);
      if (CompareStrings(OnlineColumnB[r], "0") != 0) DrawBlueText(OnlineColumnB[r], 16, row);
      DrawYellowText(EightDigits(OnlineColumnC[r]), 23, row);
    }
    DrawBlueText("current player: " + PlayerName, 5, 17.5f);
    // The leading blanks place the key name inside the gap left in the "press" line drawn at the
    // same position.
    DrawGreenText("      tab", 1, 18.5f);
    DrawGreenText("      fire", 0.5f, 19.5f);
    DrawBlueText("press     to set new player name", 1, 18.5f);
    DrawCyanText("press      to sync your highscore", 0.5f, 19.5f);

    SetDrawingColor(255, 255, 255);
    if (IsKeyHeld(9)) NameEntry();
    if (IsKeyHeld(KeyFire)) {
      // Sets one start time for both calls, so they share a single deadline, 59000 ms after it
      // with the default limit; without it each would count from its own start. Both block this
      // loop, so the new status appears on the next frame.
      BeginScoreSync();
      SyncScores();
      CheckVersion();
      EndScoreSync();
    }
    SetDrawingColor(255, 255, 255);
    PresentFrame(-1);
    ScanKeyHits();
    if (IsKeyHeld(27)) return 0;
  }
}
