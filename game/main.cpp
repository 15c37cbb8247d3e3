// The program's whole outer life: media, sound, score client, settings, display, images,
// sounds and tables; then the intro, the online notice and the title screen; then the end.
#include "game.h"
#include "gamedata.h"

#include <algorithm>
#include <iterator>
#include <vector>

#ifndef ZORVATH_SCORE_SERVER
#define ZORVATH_SCORE_SERVER "http://scores.zorvath.example/scores"
#endif
#ifndef ZORVATH_SCORE_KEY
#define ZORVATH_SCORE_KEY "zorvath-k3y-015"
#endif

namespace {

bool g_programEntered = false;
bool g_gameMainEntered = false;

constexpr int kImageFlags = kImageMasked | kImageFiltered;

// The sounds in load order; the order is also their channel number, 1 to 52.
struct SoundEntry {
  const char* name;
  int stream;
  int loop;
};

std::vector<SoundEntry> SoundLoadOrder() {
  std::vector<SoundEntry> list = {
      {"AddScoreSnd", 0, 0},       {"Attract1Snd", 0, 0},       {"Attract2Snd", 0, 0},
      {"BulletExplodeSnd", 0, 0},  {"BlipSnd", 0, 0},           {"DingSnd", 0, 0},
      {"DockingCompleteSnd", 0, 0}, {"DockingSnd", 0, 1},       {"EnemyAssembleSnd", 0, 0},
      {"EnemyBounceSnd", 0, 0},    {"EnemyExplodeSndBig", 0, 0}, {"EnemyExplodeSndSmall", 0, 0},
      {"EnemyShootSnd", 0, 0},     {"EnemySpawnSnd", 0, 0},     {"EnterDockSnd", 0, 0},
      {"ExtraLifeSnd", 0, 0},      {"HitWingsSnd", 0, 0},       {"PauseSnd", 0, 0},
      {"PlayerExplodeSnd", 0, 0},  {"PlayerShootSnd", 0, 0},    {"ThrustSnd", 0, 1},
      {"WoorpSnd", 0, 0},
  };
  static const char* kSpeak[] = {
      "enemyspeak1x1", "enemyspeak1x2", "enemyspeak1x3", "enemyspeak1x4", "enemyspeak1x5",
      "enemyspeak2x1", "enemyspeak2x2", "enemyspeak2x3", "enemyspeak2x4", "enemyspeak2x5",
      "enemyspeak3x1", "enemyspeak3x2", "enemyspeak3x3", "enemyspeak3x4", "enemyspeak3x5",
      "enemyspeak4x1", "enemyspeak4x2", "enemyspeak4x3", "enemyspeak4x4", "enemyspeak4x5",
      "ExitTaunt1x1",  "ExitTaunt1x2",  "ExitTaunt2x1",  "ExitTaunt2x2",  "ExitTaunt3x1",
      "ExitTaunt3x2",  "ExitTaunt4x1",  "ExitTaunt4x2",
  };
  for (const char* name : kSpeak) list.push_back({name, 0, 0});
  list.push_back({"musicgame", 1, 1});
  list.push_back({"musicmenu", 1, 1});
  return list;
}

void OpenDisplay() {
  if (ScreenMode == 1) {
    // Full screen: 32 bits, else 24, else 16, at the refresh nearest 60 Hz.
    if (!OpenGraphics(1024, 768, 32, 60) && !OpenGraphics(1024, 768, 24, 60)) {
      OpenGraphics(1024, 768, 16, 60);
    }
  } else {
    // A window; also for any other screen mode (an edited or damaged settings file), which is
    // kept as read. The game would be invisible and unreachable without a display.
    OpenGraphics(1024, 768, 0, 60);
  }
}

}  // namespace

void LoadGameImages() {
  EnemyImage = LoadImageStrip("res\\g_fjender1.png", 145, 145, 0, 80, kImageFlags);
  EnemyFragsImage = LoadImageStrip("res\\g_EnemyFrags1.png", 145, 145, 0, 80, kImageFlags);
  PlayerImage = LoadImageStrip("res\\g_player.png", 200, 200, 0, 10, kImageFlags);
  GlowDotImage = LoadImageFile("res\\g_glowing_dot.png", kImageFlags);
  FireballImage = LoadImageFile("res\\g_enemybullet.png", kImageFlags);
  FontYellow = LoadImageStrip("res\\g_font.png", 75, 75, 0, 50, kImageFlags);
  FontRed = LoadImageStrip("res\\g_font2.png", 75, 75, 0, 50, kImageFlags);
  FontBlue = LoadImageStrip("res\\g_font2blue.png", 75, 75, 0, 50, kImageFlags);
  FontCyan = LoadImageStrip("res\\g_font2cyan.png", 75, 75, 0, 50, kImageFlags);
  FontGreen = LoadImageStrip("res\\g_font2green.png", 75, 75, 0, 50, kImageFlags);
  DocksImage = LoadImageStrip("res\\g_docks.png", 128, 128, 0, 12, kImageFlags);
  PlayerFragsImage = LoadImageStrip("res\\g_playerfrags.png", 100, 100, 0, 25, kImageFlags);
  BulletFragsImage = LoadImageStrip("res\\g_BulletFrags.png", 64, 64, 0, 5, kImageFlags);
}

namespace {

void LoadSounds() {
  for (const SoundEntry& s : SoundLoadOrder()) {
    Sound::Load(std::string("snd\\") + s.name + ".ogg", s.stream, s.loop);
  }
}

}  // namespace

void CenterGameImageHandles() {
  CenterImageHandle(PlayerImage);
  CenterImageHandle(GlowDotImage);
  CenterImageHandle(EnemyImage);
  CenterImageHandle(FireballImage);
  CenterImageHandle(PlayerFragsImage);
  CenterImageHandle(BulletFragsImage);
  CenterImageHandle(EnemyFragsImage);
}

void FillTrigTables() {
  for (int i = 0; i < kTrigTableSize; ++i) {
    SinTable[i] = static_cast<float>(SinDegrees(i));
    CosTable[i] = static_cast<float>(CosDegrees(i));
  }
}

void ResetStartupOnceFlags() {
  g_programEntered = false;
  g_gameMainEntered = false;
}

void SaveProgressForLeaving() {
  EndGameForLeaving();
  // The name entry left with every letter erased: the name it ends with then.
  if (PlayerName.empty()) PlayerName = "noname";
  SaveSettings();
}

int ProgramEntry() {
  if (g_programEntered) return 0;
  g_programEntered = true;
  GameMain();
  return 0;
}

int GameMain() {
  if (g_gameMainEntered) return 0;
  g_gameMainEntered = true;

  RegisterBuiltInMedia();
  SoundInit();
  SelectGraphicsDriver();
  SetAppTitle("Zorvath v" + VersionText);

  // Without its library the game could not go on: it says so (the library, where it was looked
  // for and why it could not be loaded) and ends before its window opens.
  if (!BindScoreLibrary()) EndProgram(1);
  ScoreSetServer(ZORVATH_SCORE_SERVER);
  ScoreSetKey(ZORVATH_SCORE_KEY);

  SeedRandomGenerator(ClockMillis());

  for (int i = 0; i < kOnlineRows; ++i) {
    OnlineColumnA[i].clear();
    OnlineColumnB[i].clear();
    OnlineColumnC[i].clear();
  }
  LoadSettings();
  // From here every way out keeps what the player did: the window's close request, a signal, a
  // lost display.
  SetLeaveSaver(SaveProgressForLeaving);

  OpenDisplay();
  HideMousePointer();
  LoadGameImages();
  LoadSounds();
  TPoly::Initialise();
  CenterGameImageHandles();

  std::fill(std::begin(PictureLines), std::end(PictureLines), 0);
  std::fill(std::begin(TitleWord1Lines), std::end(TitleWord1Lines), 0);
  std::fill(std::begin(TitleWord2Lines), std::end(TitleWord2Lines), 0);
  std::fill(std::begin(HeadingLines), std::end(HeadingLines), 0);

  SetShipConstants();
  FillTrigTables();

  LoadLinePicture(TitleWord1, TitleWord1Lines, kTitleWordLinesSize, &TitleWord1LineCount);
  LoadLinePicture(TitleWord2, TitleWord2Lines, kTitleWordLinesSize, &TitleWord2LineCount);
  std::fill(std::begin(BetaLines), std::end(BetaLines), 0);
  LoadLinePicture(BetaPicture, BetaLines, kBetaLinesSize, &BetaLineCount);
  std::fill(std::begin(GhostMovement), std::end(GhostMovement), 0.0f);

  SleepMillis(2000);  // the loaded program waits two seconds before anything is shown
  ClearBackBuffer();
  PresentFrame(-1);
  FlushKeyboard();  // presses made during loading are dropped

  SetDrawingBlend(kBlendLight);

  Intro();
  LoadGhost();
  CreateStars();
  OnlineWarning();
  TitleScreen();

  SaveSettings();
  EndProgram(0);
}
