// Every game operation that one part of the game calls in another.
#pragma once

#include <cstdint>
#include <string>

#include "entities.h"
#include "globals.h"
#include "platform.h"
#include "sound.h"
#include "tpoly.h"

// Start-up and shut-down (main.cpp)
int ProgramEntry();
int GameMain();
// Pieces of the start-up sequence, also used by tests and tools.
void LoadGameImages();          // the 13 images of the media table, into their globals
void CenterGameImageHandles();  // the sprites that draw about their centre
void FillTrigTables();          // SinTable and CosTable, 0 to 360 degrees

// Game loop (gameloop.cpp)
int PlayGame();
int ResetPlayer();
// The ship at its heading, and the HUD's score and lives, as a game frame draws them.
void DrawShip();
void DrawScoreAndLives();
// The ship's velocity, heading, turn and physics constants as every life starts with them.
void SetShipConstants();
// The in-game exit prompt; returns 1 when the player chose to leave the game.
int InGameExitPrompt();

// Bitmap-font text (text.cpp)
void DrawYellowText(const std::string& text, float column, float row);
void DrawRedText(const std::string& text, float column, float row);
void DrawBlueText(const std::string& text, float column, float row);
void DrawCyanText(const std::string& text, float column, float row);
void DrawGreenText(const std::string& text, float column, float row);
void DrawNarrowYellowText(const std::string& text, float column, float row);
void DrawMediumYellowText(const std::string& text, float column, float row);

// Player ship (player.cpp)
void PlayerInput();
void MovePlayer();
void PlayerPhysics();

// Player shots (bullets.cpp)
void PlayerShoot();
void UpdateBullets();

// Enemy groups (enemygroups.cpp)
int SpawnGroup(int kind);
int CreateGroup(int x, int y, int ident, int radius, int kind);
int UpdateSmallEnemies();
int AssembleGroup(int ident);
int ClearSmallEnemies();

// Enemy ships and fireballs (enemies.cpp)
int CreateBigEnemy(int x, int y, int heading, int parts, int kind);
int DrawBigEnemies();
int UpdateBigEnemies();
int FireEnemyBullet(int x, int y, int kind);
int UpdateEnemyBullets();
int ShatterEnemyBullets();
int UpdateEnemyExplode();
int CreateEnemyExplode(int a, int x, int y);

// Collisions and scoring (collisions.cpp)
int BoxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);
int BulletsHitSmallEnemies();
int BulletsHitBigEnemies();
int BulletsHitEnemyBullets();
int EnemyBulletsHitPlayer();
int EnemiesRamPlayer();

// Fragments (frags.cpp)
void CreatePlayerFrags(int x, int y, int n);
void CreateBulletFrags(int x, int y, int n);
void CreateEnemyFrags(int x, int y, int n, int kind);
void UpdateFrags();
void UpdateBulletFrags();
void UpdateEnemyFrags();

// Round control (rounds.cpp)
void CountEnemies();
void RoundControl();

// Round screens, lives and game over (roundscreens.cpp)
void GetReady();
void WellDone();
void LifeLost();
void GameOver();
void CheckExtraLife();

// Background stars (stars.cpp)
void CreateStars();
void DrawStars();
void DrawWarpStars();

// Docking (docking.cpp)
void PrepareDocking();
void DockingProcedure();

// Wing hits (wings.cpp)
int WithinRadius(int x1, int y1, int x2, int y2, int r);
void HitWings();

// Line pictures (linepictures.cpp)
// Reads a picture table at `label`: the count, then 8 x count ints into `lines`.
void LoadLinePicture(const DataLabel& label, int* lines, int capacity, int* count);
int DrawTitleWord1(int xOffset);
int DrawTitleWord2(int xOffset);
int DrawCutScenePicture();
int DrawSceneDetailA();
int DrawSceneDetailB();
int DrawBetaPicture();

// Title screen and main menu (title.cpp)
int TitleScreen();
// Score, lives, wave, stage and the per-game values of a new game.
void SetNewGameValues();
// The program is left in the middle of a game (its window closed, a signal): the game ends as the
// Y of its exit prompt ends it, its score taken into the high score and the personal best, with
// no screen shown. Nothing happens outside a game.
void EndGameForLeaving();

// Demo flight (demo.cpp)
int LoadGhost();
void DemoStep();

// Cut-scenes (cutscene.cpp)
int CutScene(int picture, int voice);

// Intro and online notice (intro.cpp)
void Intro();
void UpdateIntroStars();
void DrawIntroLogo();
void OnlineWarning();

// Settings file (settings.cpp)
void LoadSettings();
void SaveSettings();

// Key scans, key names and screen headings (keyscan.cpp)
int ScanKeyHits();
int WaitForKeyDown();
int DrawKeyName(const std::string& label, int key, int x, int y, int labelOnly);
int DrawHeading();

// Options, key redefinition and name entry (options.cpp)
extern std::string LastChangeText;  // shown after "last change: "
extern std::string LastChangeNote;  // the line below it
int RedefineKeys();
constexpr size_t kLongestName = 10;  // the most characters name entry lets a name have
int NameEntry();
int OptionsScreen();

// Scores screen (scores.cpp)
int ScoresScreen();

// Online score sync (scoresync.cpp)
int BindScoreLibrary();
int ScoreSetServer(const std::string& text);
int ScoreSetDelimiter(const std::string& text);
int ScoreSetKey(const std::string& text);
int ScoreSetKeySend(const std::string& text);
int ScoreSetKeyReceive(const std::string& text);
int ScoreSend(int id, const std::string& request, int encrypt, int front);
std::string ScoreGetResult(int line);
int SyncScores();
int CheckVersion();
// The scores screen's sync, SyncScores then CheckVersion, between these two: one time limit for
// both (ScoreSyncLimitMillis, 60 s), whatever the server does.
void BeginScoreSync();
void EndScoreSync();
extern int ScoreSyncLimitMillis;

// What every way out of the program keeps (registered with the platform once the settings are
// loaded): a game being played ends, then the settings are saved.
void SaveProgressForLeaving();

// Lets a test run the start-up sequence again in the same process.
void ResetStartupOnceFlags();

// Drawing state of the line pictures, the cut-scenes and the intro (kept for the whole run).
// linepictures.cpp:
extern int FlashColor, FlashCounter;
extern float BetaAngle, EyeSway, MouthWidth, MouthHeight;
// cutscene.cpp:
extern float MouthWidthStep;
// intro.cpp:
extern float IntroScale;
extern int IntroAngle, IntroLineWidth, IntroSkipped;
