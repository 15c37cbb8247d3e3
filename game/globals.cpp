/*
 * Defines the state that the game's parts share instead of passing it to each other: settings,
 * score, round, ship, images and line tables. The initial values here serve the first run, and
 * ResetGameState puts most of them back by assigning each one again. A changed default therefore
 * has to be changed in both places. Images, trig tables and picture lines are left alone by the
 * reset.
 */
#include "globals.h"

#include "entities.h"

int ScreenMode = 0;
int KeyLeft = 37, KeyRight = 39, KeyThrust = 164, KeyFire = 162, KeyHold = 19;
int PadEnabled = 0, PadSwapped = 0, PadThrustButton = 1, PadFireButton = 0;
std::string PlayerName = "noname";
int PersonalBest = 0;
int ShowOnlineWarning = 1;
std::string OnlineColumnA[kOnlineRows];
std::string OnlineColumnB[kOnlineRows];
std::string OnlineColumnC[kOnlineRows];
const std::string VersionText = "1.2";
std::string SyncStatus = "not synced...";
std::string UpdateMessage = " ";
int LastKey = 0;

int Score = 0, HighScore = 0, Lives = 0, NextLifeScore = 0, Wave = 1, Stage = 1, DemoMode = 1,
    QuitGame = 0, BestBeaten = 0;
// UpdateFrags and UpdateEnemyFrags recount their pieces on each call, including those they remove
// in that same pass.
int PlayerDead = 0, ShipFragCount = 0, EnemyFragCount = 0;

// ShownBonus is Bonus rounded down to hundreds, so 5099 shows as 5000.
int Bonus = 0, ShownBonus = 0, ToSpawn = 0, SpawnTimer = 0, EnemiesPresent = 0, RoundCounter = 0,
    LoneShipFrames = 0;
std::string CurrentVoice;
int DockLeftOpen = 0, DockTopOpen = 0, DockRightOpen = 0, DockBottomOpen = 0;

float PlayerX = 512, PlayerY = 386, PlayerXs = 0, PlayerYs = 0, Heading = 0, TurnRate = 0;
int Thrusting = 0, ThrustIndex = 0;
// Zero here; SetShipConstants gives them their flight values, and ResetPlayer calls it.
float Gravity = 0, MaxSpeed = 0, Friction = 0, ThrustX = 0, ThrustUp = 0, ThrustDown = 0,
      TurnAccel = 0, TurnDecay = 0, MaxTurn = 0;
// DrawShip adds Thrusting to ShipType to pick the frame, so the ship types that have their own
// fragments are even numbers, 0 to 8.
int ShipType = 0, MaxBullets = 0, ShotCooldown = 0, WingOffset = 0;

int AttractTimer = 0, AttractCounter = 0, AttractVoiceToggle = 0, GhostIndex = 0;

// Null until LoadGameImages has run, so nothing may be drawn with them before that.
TImage *EnemyImage = nullptr, *EnemyFragsImage = nullptr, *PlayerImage = nullptr,
       *GlowDotImage = nullptr, *FireballImage = nullptr;
TImage *FontYellow = nullptr, *FontRed = nullptr, *FontBlue = nullptr, *FontCyan = nullptr,
       *FontGreen = nullptr;
TImage *DocksImage = nullptr, *PlayerFragsImage = nullptr, *BulletFragsImage = nullptr;

float SinTable[kTrigTableSize];
float CosTable[kTrigTableSize];
float GhostMovement[kGhostMovementSize];

int PictureLines[kPictureLinesSize];
int PictureLineCount = 0;
int TitleWord1Lines[kTitleWordLinesSize];
int TitleWord1LineCount = 0;
int TitleWord2Lines[kTitleWordLinesSize];
int TitleWord2LineCount = 0;
int HeadingLines[kHeadingLinesSize];
int HeadingLineCount = 0;
int BetaLines[kBetaLinesSize];
int BetaLineCount = 0;

std::string ZeroPadded(int value, int digits) {
  // 250 in six digits is padded to three spaces and "250", then becomes "000250". A minus sign
  // stays behind the zeros: -5 in four digits gives "00-5".
  return ReplaceSubstrings(RightJustify(IntAsText(value), digits), " ", "0");
}

void ResetGameState() {
  ClearAllLists();
  // Cleared separately because ClearAllLists leaves the stars in place.
  StarList.Clear();

  ScreenMode = 0;
  KeyLeft = 37, KeyRight = 39, KeyThrust = 164, KeyFire = 162, KeyHold = 19;
  PadEnabled = 0, PadSwapped = 0, PadThrustButton = 1, PadFireButton = 0;
  PlayerName = "noname";
  PersonalBest = 0;
  ShowOnlineWarning = 1;
  for (int i = 0; i < kOnlineRows; ++i) {
    OnlineColumnA[i].clear();
    OnlineColumnB[i].clear();
    OnlineColumnC[i].clear();
  }
  SyncStatus = "not synced...";
  UpdateMessage = " ";
  LastKey = 0;

  Score = 0, HighScore = 0, Lives = 0, NextLifeScore = 0, Wave = 1, Stage = 1, DemoMode = 1,
  QuitGame = 0, BestBeaten = 0;
  PlayerDead = 0, ShipFragCount = 0, EnemyFragCount = 0;
  Bonus = 0, ShownBonus = 0, ToSpawn = 0, SpawnTimer = 0, EnemiesPresent = 0, RoundCounter = 0,
  LoneShipFrames = 0;
  CurrentVoice.clear();
  DockLeftOpen = 0, DockTopOpen = 0, DockRightOpen = 0, DockBottomOpen = 0;

  PlayerX = 512, PlayerY = 386, PlayerXs = 0, PlayerYs = 0, Heading = 0, TurnRate = 0;
  Thrusting = 0, ThrustIndex = 0;
  // Unlike the zeros at their definitions, these are the flight values of SetShipConstants; keep
  // the two sets equal.
  Gravity = 0, MaxSpeed = 12, Friction = 0.04f, ThrustX = 0.4f, ThrustUp = 0.4f, ThrustDown = 0.2f,
  TurnAccel = 1.5f, TurnDecay = 0.5f, MaxTurn = 5;
  ShipType = 0, MaxBullets = 0, ShotCooldown = 0, WingOffset = 0;
  AttractTimer = 0, AttractCounter = 0, AttractVoiceToggle = 0, GhostIndex = 0;
}
