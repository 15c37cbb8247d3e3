// One game from its first frame to its end, the HUD, the in-game exit prompt, and the reset of
// the player ship before every life and round.
#include "game.h"

void DrawScoreAndLives() {
  DrawYellowText(ZeroPadded(Score, 6), 0, 0);
  DrawYellowText(ZeroPadded(Lives, 2), 4, 1);
}

void DrawShip() {
  SetDrawingRotation(Heading);
  DrawImageFrame(PlayerImage, PlayerX, PlayerY, ShipType + Thrusting);
  SetDrawingRotation(0);
}

int InGameExitPrompt() {
  SetKeyboardGrab(false);  // the desktop's keys work while the prompt is shown
  FlushKeyboard();  // the ESC that opened the prompt does not answer it
  int answer = 0;
  while (answer == 0) {
    ClearBackBuffer();
    DrawStars();
    DrawScoreAndLives();
    DrawYellowText("bonus:" + IntAsText(Bonus / 100 * 100), 24, 1.5f);
    DrawCyanText("exit game?", 12, 8);
    DrawYellowText("press   or       to exit", 5, 12);
    DrawYellowText("or press   or      to return", 2.5f, 13);
    DrawRedText("      y    right", 5, 12);
    DrawRedText("         n    left", 2.5f, 13);
    PresentFrame(-1);

    answer = 0;
    if (TakeKeyHits(89) != 0 || TakeKeyHits(KeyRight) != 0) answer = 1;
    // A no overrides a yes pressed in the same frame.
    if (TakeKeyHits(78) != 0 || TakeKeyHits(KeyLeft) != 0 || TakeKeyHits(27) != 0) answer = 2;
  }
  if (answer == 1) QuitGame = 1;
  if (answer == 2) SetKeyboardGrab(true);
  FlushKeyboard();  // keys pressed in the prompt do not reach the game
  return answer == 1 ? 1 : 0;
}

int PlayGame() {
  Bonus = 5100;
  DockLeftOpen = DockTopOpen = DockRightOpen = DockBottomOpen = 1;
  MaxBullets = 4;
  ToSpawn = 10;
  SpawnTimer = 60;
  ShipType = 0;
  QuitGame = 0;
  AttractTimer = 0;
  AttractCounter = 0;
  // From here to the end of the game the window holds the keyboard, so that the desktop's
  // shortcuts (Ctrl+Alt+arrows, say) cannot take the game's keys.
  SetKeyboardGrab(true);

  SpawnGroup(0);
  SpawnGroup(0);
  SpawnGroup(0);
  Sound::Play("ThrustSnd");
  Sound::ChannelVolume("ThrustSnd", 0);

  do {
    ClearBackBuffer();
    PlayerInput();
    DrawStars();
    UpdateBullets();
    BulletsHitSmallEnemies();
    BulletsHitBigEnemies();
    BulletsHitEnemyBullets();
    MovePlayer();
    PlayerPhysics();
    DrawShip();
    DrawScoreAndLives();
    if (ShotCooldown > 0) ShotCooldown -= 1;
    if (Bonus > 0) Bonus -= 1;
    ShownBonus = Bonus / 100 * 100;
    DrawYellowText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0);
    UpdateSmallEnemies();
    DrawBigEnemies();
    UpdateBigEnemies();
    UpdateEnemyExplode();
    UpdateEnemyBullets();
    EnemyBulletsHitPlayer();
    EnemiesRamPlayer();
    HitWings();
    UpdateFrags();
    UpdateBulletFrags();
    UpdateEnemyFrags();
    RoundControl();
    PresentFrame(-1);
    CheckExtraLife();
    LifeLost();
    // A game over has already ended the game: its ESC presses open no prompt.
    if (QuitGame != 1 && TakeKeyHits(27) != 0) InGameExitPrompt();
  } while (QuitGame != 1);
  SetKeyboardGrab(false);
  return 0;
}

void SetShipConstants() {
  PlayerXs = 0;
  PlayerYs = 0;
  ThrustIndex = 0;
  Gravity = 0;
  MaxSpeed = 12;
  Friction = 0.04f;
  ThrustX = 0.4f;
  ThrustUp = 0.4f;
  ThrustDown = 0.2f;
  TurnDecay = 0.5f;
  TurnRate = 0;
  Heading = 0;
  MaxTurn = 5;
  TurnAccel = 1.5f;
}

int ResetPlayer() {
  SetDrawingRotation(0);
  PlayerX = 512;
  PlayerY = 386;
  SetShipConstants();
  SleepMillis(25);
  FlushKeyboard();
  return 0;
}
