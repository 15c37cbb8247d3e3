// The title screen: the demo behind the logo and the menu, the attract cut-scenes, a new game and
// the return from it, the instructions and credits, and the exit-to-windows prompt.
#include "game.h"
#include "gamedata.h"

namespace {

constexpr int kEnter = 13, kEsc = 27, kSpace = 32, kTab = 9, kF1 = 112, kY = 89, kN = 78;

// The font code lower-cases text and leaves a blank cell for a character outside its glyph set, so
// a new line here must keep to that set.
const char* const kTitleCreditLine = "$2008 brenmok - www.zorvath.example";
const char* const kMoreGamesLine = "more games at www.zorvath.example";

// The local state of one run of the title screen.
struct TitleState {
  // Counts down from 30 and flips blinkFlag on passing 0, so each phase of the blink lasts 31
  // frames.
  int blinkCounter = 30;
  int blinkFlag = 1;
  int messageCounter = 0;
};

// From the start of a game until its score has been taken into the high scores.
bool g_scoreToKeep = false;

// The score of the game just ended: the high score of the run, and the personal best.
void KeepGameScore() {
  // Cleared first, so a later EndGameForLeaving finds nothing to take. Running this twice for one
  // game is harmless: the second time Score no longer exceeds either record, and BestBeaten stays
  // 1.
  g_scoreToKeep = false;
  if (Score > HighScore) HighScore = Score;
  if (Score > PersonalBest) {
    PersonalBest = Score;
    BestBeaten = 1;
  }
}

void SpawnDemoGroups() {
  for (int i = 0; i < 3; ++i) SpawnGroup(RandomIntRange(0, 3));
}

// The counter runs 0 to 59 and the text shows while it is 0 to 30, so 31 frames on and 29 off. The
// sound plays as the counter wraps to 0, when the text reappears; a message of one space stays
// silent. The title and the exit prompt pass the same state, so the rhythm carries over between
// them.
void DrawUpdateMessage(TitleState& st) {
  st.messageCounter = (st.messageCounter + 1) % 60;
  SetDrawingColor(0, 255, 255);
  if (st.messageCounter < 31) DrawGreenText(UpdateMessage, 2.5f, 16);
  if (st.messageCounter == 0 && CompareStrings(UpdateMessage, " ") != 0) Sound::Play("DingSnd");
  SetDrawingColor(255, 255, 255);
}

void NewGame() {
  // Play ignores a looping sound that is still marked as playing, so music loaded as looping needs
  // this Stop before the Play after the game can restart it.
  Sound::Stop("musicmenu");
  SetNewGameValues();
  // Raised only after SetNewGameValues has zeroed Score, so that leaving early can't count the
  // previous game's score again.
  g_scoreToKeep = true;
  GetReady();
  GhostIndex = 0;
  Sound::Play("musicgame");
  Sound::ChannelVolume("musicgame", 0.1f);
  CutScene(1, 1);
  FlushKeyboard();
  ClearAllLists();
  PlayGame();

  ClearAllLists();
  SpawnDemoGroups();
  DemoMode = 1;
  ShipType = 0;
  FlushKeyboard();
  SetDrawingRotation(0);
  KeepGameScore();
  Sound::Stop("ThrustSnd");
  Sound::Stop("musicgame");
  Sound::Play("musicmenu");
  Sound::ChannelVolume("musicmenu", 0.3f);
}

// Rows are 36 pixels apart, so going from row 5 (y 180) to row 6.5 (y 234) leaves half a row
// between numbered items.
void DrawInstructionTexts() {
  DrawYellowText("1. Enemy ships will be formed by", 0, 4);
  DrawYellowText("   four craft coming together.", 0, 5);
  DrawYellowText("2. Only complete enemy ships can", 0, 6.5f);
  DrawYellowText("   launch fireballs.", 0, 7.5f);
  DrawYellowText("3. Partial enemy ships will Try", 0, 9);
  DrawYellowText("   To ram the player ship.", 0, 10);
  DrawYellowText("4. Every 3rd round the player ship", 0, 11.5f);
  DrawYellowText("   can dock For more firepower.", 0, 12.5f);
  DrawYellowText("5. To dock destroy enemy fleet", 0, 14);
  DrawYellowText("   before reinforcements arrive.", 0, 15);
  DrawYellowText("6. Bonuslife every 50.000 pts.", 0, 17);
  DrawRedText("     Press any key to continue", 0, 19.5f);
}

void DrawCreditTexts() {
  DrawYellowText("Programming / design:", 0, 4.5f);
  DrawRedText("- Arvo Lindqvel - aka. Brenmok", 0, 5.5f);
  DrawYellowText("Music:", 0, 7);
  DrawRedText("- Quillet", 0, 8);
  DrawYellowText("Voices:", 0, 9.5f);
  DrawRedText("- Tavrin K", 0, 10.5f);
  DrawYellowText("Sounds:", 0, 12);
  DrawRedText("- Here and there", 0, 13);
  SetDrawingColor(255, 255, 0);
  DrawGreenText("   original game: $1981 by vantor", 0, 17);
  SetDrawingColor(255, 255, 255);
  DrawBlueText(kMoreGamesLine, 0, 19.5f);
}

// One page with the heading in HeadingLines; ends after a frame in which ESC or a key of the
// key-name table was hit.
void HeadingPage(void (*drawTexts)()) {
  for (;;) {
    ClearBackBuffer();
    DrawStars();
    DrawHeading();
    drawTexts();
    PresentFrame(-1);
    ScanKeyHits();
    const bool esc = TakeKeyHits(kEsc) != 0;
    if (esc || (LastKey > 0 && LastKey < 255)) break;
  }
}

void InstructionsAndCredits() {
  FlushKeyboard();
  LoadLinePicture(HeadingInstructions, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
  HeadingPage(DrawInstructionTexts);
  FlushKeyboard();
  // Both pages share HeadingLines, so the second heading may be loaded only after the first page
  // has closed.
  LoadLinePicture(HeadingCredits, HeadingLines, kHeadingLinesSize, &HeadingLineCount);
  HeadingPage(DrawCreditTexts);
  FlushKeyboard();
}

// A timer of 250 expires on the 251st call, since it must fall below 0. Every third expiry plays a
// cut-scene with the menu music turned down; from the 240 set by TitleScreen, the first comes on
// call 241 + 251 + 251 = 743 if nothing else alters the timer.
void AttractStep() {
  AttractTimer -= 1;
  if (AttractTimer >= 0) return;
  AttractTimer = 250;
  AttractCounter += 1;
  if (AttractCounter == 3) {
    Sound::ChannelVolume("musicmenu", 0.1f);
    CutScene(1, 0);
    Sound::ChannelVolume("musicmenu", 0.3f);
    AttractVoiceToggle ^= 1;
    AttractCounter = 0;
    GhostIndex = 0;
    ShipType += 2;
    // Steps of two give 0, 2, 4, 6, 8 and back to 0. The test is for exactly 10, so an odd
    // ShipType would step past it.
    if (ShipType == 10) ShipType = 0;
  }
}

// Runs its own frame loop, repeating the title's updates so that the demo keeps moving behind the
// question, and returns only on an answer.
void ExitToWindowsPrompt(TitleState& st) {
  SetDrawingRotation(0);
  FlushKeyboard();
  for (;;) {
    ClearBackBuffer();
    DrawStars();
    UpdateSmallEnemies();
    DrawBigEnemies();
    UpdateBigEnemies();
    UpdateBullets();
    UpdateEnemyBullets();
    UpdateFrags();
    UpdateEnemyFrags();
    DemoStep();
    if (GhostIndex > 6000) GhostIndex = 0;
    SetDrawingRotation(0);
    DrawTitleWord1(0);
    DrawTitleWord2(0);
    DrawUpdateMessage(st);
    DrawBlueText("v" + VersionText, 31, -0.5f);
    DrawBlueText(kTitleCreditLine, 0.5f, 19.5f);
    DrawCyanText("exit to windows?", 9, 10);
    DrawYellowText("press   or       to exit", 5, 12);
    DrawYellowText("or press   or      to return", 2.5f, 13);
    DrawRedText("      y    right", 5, 12);
    DrawRedText("         n    left", 2.5f, 13);
    PresentFrame(-1);

    int answer = 0;
    if (TakeKeyHits(kY) != 0 || TakeKeyHits(KeyRight) != 0) answer = 1;
    // Tested last, so when both answers arrive in the same frame, staying wins.
    if (TakeKeyHits(kN) != 0 || TakeKeyHits(KeyLeft) != 0 || TakeKeyHits(kEsc) != 0) answer = 2;
    if (answer == 0) continue;
    // 3 is the value that ends TitleScreen's loop.
    if (answer == 1) QuitGame = 3;
    FlushKeyboard();
    return;
  }
}

void TitleFrame(TitleState& st) {
  ClearBackBuffer();
  DrawStars();
  UpdateSmallEnemies();
  DrawBigEnemies();
  UpdateBigEnemies();
  UpdateEnemyBullets();
  UpdateBullets();
  UpdateFrags();
  UpdateEnemyFrags();

  st.blinkCounter -= 1;
  if (st.blinkCounter < 0) {
    st.blinkCounter = 30;
    st.blinkFlag ^= 1;
  }

  DrawUpdateMessage(st);

  DemoStep();
  SetDrawingRotation(0);

  DrawTitleWord1(0);
  DrawTitleWord2(0);

  DrawBlueText("v" + VersionText, 31, -0.5f);
  // The red key names fill the gaps between the yellow quotes below. At column 9 the first quote
  // is at x = 9 * 28 = 252, and the leading space puts the "e" of "enter" at 280; changing a
  // column or a word means changing both lines.
  DrawRedText(" enter", 9, 10);
  DrawRedText(" f1", 6.5f, 11);
  DrawRedText(" tab", 8.5f, 12);
  DrawRedText(" space", 8, 13);
  DrawYellowText("'     ' to start", 9, 10);
  DrawYellowText("'  ' for instructions", 6.5f, 11);
  DrawYellowText("'   ' for options", 8.5f, 12);
  DrawYellowText("'     ' for scores", 8, 13);
  if (BestBeaten == 1 && st.blinkFlag == 1) DrawRedText("highscore beaten", 9, 16);
  DrawBlueText(kTitleCreditLine, 0.5f, 19.5f);

  if (TakeKeyHits(kSpace) != 0) ScoresScreen();
  if (TakeKeyHits(kTab) != 0) OptionsScreen();
  // NewGame plays the whole game before returning, so this title frame resumes only once the game
  // is over.
  if (TakeKeyHits(kEnter) != 0 || TakeKeyHits(KeyFire) != 0) NewGame();
  if (TakeKeyHits(kF1) != 0) InstructionsAndCredits();

  PresentFrame(-1);

  AttractStep();

  if (TakeKeyHits(kEsc) != 0) ExitToWindowsPrompt(st);
}

}  // namespace

// Resets the shared title and demo state, then runs frames until the exit prompt sets QuitGame to
// 3.
int TitleScreen() {
  FlushKeyboard();
  Sound::Play("musicmenu");
  Sound::ChannelVolume("musicmenu", 0.3f);
  QuitGame = 0;
  g_scoreToKeep = false;
  AttractTimer = 240;
  AttractCounter = 0;
  DemoMode = 1;
  GhostIndex = 0;
  ShipType = 0;
  MaxBullets = 9;
  SpawnDemoGroups();
  TitleState st;
  while (QuitGame != 3) TitleFrame(st);
  FlushKeyboard();
  return 0;
}

// Takes the score of a game cut short. Without a game in progress, or once its score is taken, it
// changes nothing; NewGame's own KeepGameScore may still follow safely.
void EndGameForLeaving() {
  if (!g_scoreToKeep) return;
  QuitGame = 1;
  DemoMode = 1;
  KeepGameScore();
}

// Leaves HighScore and PersonalBest alone, as they outlast a game, but clears BestBeaten so that
// the title's "highscore beaten" line refers to the latest game.
void SetNewGameValues() {
  Score = 0;
  Stage = 0;
  Wave = 1;
  Lives = 4;
  DemoMode = 0;
  RoundCounter = 0;
  WingOffset = 0;
  ShotCooldown = 0;
  PlayerDead = 0;
  ShipFragCount = 0;
  BestBeaten = 0;
  LoneShipFrames = 0;
  NextLifeScore = 50000;
}
