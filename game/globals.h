// The game's state: program-wide values shared by the gameplay and the screens.
#pragma once

#include <string>

#include "platform.h"

// ---- Settings, names and texts ----
extern int ScreenMode;
extern int KeyLeft, KeyRight, KeyThrust, KeyFire, KeyHold;
extern int PadEnabled, PadSwapped, PadThrustButton, PadFireButton;
extern std::string PlayerName;
extern int PersonalBest;
extern int ShowOnlineWarning;
constexpr int kOnlineRows = 21;
extern std::string OnlineColumnA[kOnlineRows];
extern std::string OnlineColumnB[kOnlineRows];
extern std::string OnlineColumnC[kOnlineRows];
extern const std::string VersionText;  // "1.2"
extern std::string SyncStatus;
extern std::string UpdateMessage;
extern int LastKey;

// ---- Score, lives and progress ----
extern int Score, HighScore, Lives, NextLifeScore, Wave, Stage, DemoMode, QuitGame, BestBeaten;
extern int PlayerDead, ShipFragCount, EnemyFragCount;

// ---- Rounds ----
extern int Bonus, ShownBonus, ToSpawn, SpawnTimer, EnemiesPresent, RoundCounter, LoneShipFrames;
extern std::string CurrentVoice;
extern int DockLeftOpen, DockTopOpen, DockRightOpen, DockBottomOpen;

// ---- Player ship ----
extern float PlayerX, PlayerY, PlayerXs, PlayerYs, Heading, TurnRate;
extern int Thrusting, ThrustIndex;
extern float Gravity, MaxSpeed, Friction, ThrustX, ThrustUp, ThrustDown, TurnAccel, TurnDecay,
    MaxTurn;
extern int ShipType, MaxBullets, ShotCooldown, WingOffset;

// ---- Title screen and demo ----
extern int AttractTimer, AttractCounter, AttractVoiceToggle, GhostIndex;

// ---- Media and tables (created at start-up, never replaced) ----
extern TImage *EnemyImage, *EnemyFragsImage, *PlayerImage, *GlowDotImage, *FireballImage;
extern TImage *FontYellow, *FontRed, *FontBlue, *FontCyan, *FontGreen;
extern TImage *DocksImage, *PlayerFragsImage, *BulletFragsImage;

constexpr int kTrigTableSize = 361;
extern float SinTable[kTrigTableSize];
extern float CosTable[kTrigTableSize];

constexpr int kGhostMovementSize = 10000;
extern float GhostMovement[kGhostMovementSize];

constexpr int kPictureLinesSize = 4000;
constexpr int kTitleWordLinesSize = 1000;
constexpr int kHeadingLinesSize = 1000;
constexpr int kBetaLinesSize = 500;
extern int PictureLines[kPictureLinesSize];
extern int PictureLineCount;
extern int TitleWord1Lines[kTitleWordLinesSize];
extern int TitleWord1LineCount;
extern int TitleWord2Lines[kTitleWordLinesSize];
extern int TitleWord2LineCount;
extern int HeadingLines[kHeadingLinesSize];
extern int HeadingLineCount;
extern int BetaLines[kBetaLinesSize];
extern int BetaLineCount;

// A number as decimal text right-justified in `digits` characters, blanks turned into "0"
// (a longer number keeps only its last digits).
std::string ZeroPadded(int value, int digits);

// Puts every global back to its program-start value and empties every list (tests).
void ResetGameState();
