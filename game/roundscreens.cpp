// The screens that frame a round (get ready, well done), the lost life, the game over and the
// extra lives.
#include "game.h"

namespace {

// When the parting taunt cannot be heard (it failed to load, or there is no sound output) the
// game-over screen stays up this many frames instead of the taunt's length.
constexpr int kSilentGameOverFrames = 180;

// The texts blink 30 frames on, 30 off, starting on.
struct Blink {
  int counter = 30;
  int shown = 1;
  void Step() {
    counter -= 1;
    if (counter == 0) {
      counter = 30;
      shown = shown ? 0 : 1;
    }
  }
};

void DrawScoreLine() { DrawYellowText(ZeroPadded(Score, 6), 0, 0); }
void DrawLivesLine() { DrawYellowText(ZeroPadded(Lives, 2), 4, 1); }
void DrawBonusLine() { DrawYellowText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0); }

int WholeHundreds(int value) { return value / 100 * 100; }

}  // namespace

void GetReady() {
  // No ship is flown on this screen: the engine is quiet even when the round ended with thrust
  // held and no docking or well-done screen came in between.
  Sound::ChannelVolume("ThrustSnd", 0);
  SetDrawingRotation(0);
  Bonus = 5100;
  Blink blink;
  for (int frame = 0; frame < 131; ++frame) {
    ClearBackBuffer();
    DrawStars();
    if (blink.shown) {
      DrawYellowText("get ready player...", 9, 7);
      if (blink.counter == 30) Sound::Play("BlipSnd");
    }
    blink.Step();
    PresentFrame(-1);
  }
  ResetPlayer();
}

void WellDone() {
  Sound::ChannelVolume("ThrustSnd", 0);
  SetDrawingRotation(0);
  float timer = 110.0f;
  int payCounter = 0;
  Blink blink;
  for (;;) {
    ClearBackBuffer();
    DrawStars();
    DrawBonusLine();
    DrawScoreLine();
    DrawLivesLine();

    ShownBonus = WholeHundreds(Bonus);
    if (ShownBonus > 0) {
      payCounter += 1;
      if (payCounter == 3) {
        payCounter = 0;
        Bonus -= 100;
        Score += 100;
        Sound::Play("AddScoreSnd");
      }
      SetDrawingAlpha(0.5f);
      DrawRedText(ZeroPadded(Score, 6), 0, 0);
      ShownBonus = WholeHundreds(Bonus);
      DrawRedText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0);
      SetDrawingAlpha(1.0f);
    }

    if (blink.shown) DrawYellowText("well done player...", 9, 7);

    timer -= 0.8f;
    blink.Step();
    PresentFrame(-1);
    if (timer < 0 && ShownBonus <= 0) break;
  }
  ResetPlayer();
  Bonus = 5100;
}

void LifeLost() {
  if (PlayerDead != 1) return;
  Sound::ChannelVolume("ThrustSnd", 0);

  // The ship's explosion plays out while the enemies go on flying.
  do {
    ClearBackBuffer();
    DrawStars();
    UpdateBullets();
    DrawScoreLine();
    DrawLivesLine();
    ShownBonus = WholeHundreds(Bonus);
    DrawBonusLine();
    UpdateSmallEnemies();
    DrawBigEnemies();
    UpdateBigEnemies();
    UpdateEnemyExplode();
    UpdateEnemyBullets();
    UpdateFrags();
    UpdateBulletFrags();
    UpdateEnemyFrags();
    PresentFrame(-1);
  } while (ShipFragCount > 0);

  PlayerDead = 0;
  Lives -= 1;
  if (Lives < 0) QuitGame = 1;

  if (QuitGame == 0) {
    // Every enemy still about comes back later as a group of the quota, plus one group more.
    CountEnemies();
    ToSpawn += EnemiesPresent + 1;
    if (ToSpawn < 2) ToSpawn = Stage + 6;
    ClearAllLists();
    GetReady();
    ResetPlayer();
    Bonus = 5100;
  }
  if (QuitGame == 1) GameOver();
}

void GameOver() {
  const int r = RandomIntRange(0, 20);
  const std::string taunt = "ExitTaunt" + IntAsText(Stage + 1) + (r < 10 ? "x1" : "x2");
  Sound::Play(taunt);
  CurrentVoice = taunt;
  // A taunt that does not sound right after it was started never will: the screen then keeps
  // to a fixed length instead of ending at once.
  const bool silent = Sound::IsPlaying(CurrentVoice) == 0;

  SetDrawingRotation(0);
  for (int frame = 1;; ++frame) {
    ClearBackBuffer();
    SetDrawingRotation(0);
    DrawYellowText("game over player", 10, 5);
    DrawStars();
    UpdateBullets();
    DrawScoreLine();
    DrawYellowText("00", 4, 1);
    ShownBonus = WholeHundreds(Bonus);
    DrawBonusLine();
    UpdateSmallEnemies();
    DrawBigEnemies();
    UpdateBigEnemies();
    UpdateEnemyExplode();
    UpdateEnemyBullets();
    UpdateBulletFrags();
    UpdateEnemyFrags();
    PresentFrame(-1);

    if (silent) {
      if (frame >= kSilentGameOverFrames) break;
    } else if (Sound::IsPlaying(CurrentVoice) == 0) {
      break;
    }
    if (TakeKeyHits(27) != 0) break;
  }

  if (Sound::IsPlaying(CurrentVoice) != 0) Sound::Stop(CurrentVoice);
  ClearAllLists();
  FlushKeyboard();
}

void CheckExtraLife() {
  if (Score > NextLifeScore) {
    NextLifeScore += 50000;
    Lives += 1;
    Sound::Play("ExtraLifeSnd");
  }
}
