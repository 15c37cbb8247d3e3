// Round control: releases the round's enemy groups in batches, ends the round when the field is
// clear and the quota spent, and moves the game on to the next wave and stage.
#include "game.h"

namespace {

// Groups to bring in at the start of a round, by stage (rows) and wave (columns).
// Stage 0, wave 1 is the opening round; the game loop gives it its 10 groups itself.
const int kQuota[4][5] = {
    {10, 10, 16, 24, 32},
    {8, 16, 24, 32, 40},
    {16, 24, 32, 40, 48},
    {20, 32, 40, 48, 64},
};

// The game music is turned down while a round-start voice line speaks and turned up again
// once it has finished (the same levels as the commander scenes use).
constexpr float kMusicUnderVoice = 0.1f;
constexpr float kGameMusic = 0.2f;
bool musicLowered = false;
std::string loweredFor;

int KindForWave() {
  if (Wave >= 1 && Wave <= 4) return Wave - 1;
  return RandomIntRange(0, 3);
}

void EndRound() {
  RoundCounter += 1;
  if (RoundCounter < 3) WellDone();
  if (RoundCounter == 3) {
    DockingProcedure();
    RoundCounter = 0;
    GetReady();
  }
  ClearAllLists();

  Wave += 1;
  if (Wave == 6) {
    Wave = 1;
    Stage += 1;
    if (Stage == 4) {
      Stage = 3;
      Wave = 5;
    }
  }

  if (Wave == 1) CutScene(Stage + 1, Stage + 1);
  if (Wave >= 2) {
    const std::string voice = "enemyspeak" + IntAsText(Stage + 1) + "x" + IntAsText(Wave);
    Sound::Play(voice);
    Sound::ChannelVolume("musicgame", kMusicUnderVoice);
    musicLowered = true;
    loweredFor = voice;
  }

  int stage = Stage < 0 ? 0 : (Stage > 3 ? 3 : Stage);
  int wave = Wave < 1 ? 1 : (Wave > 5 ? 5 : Wave);
  ToSpawn = kQuota[stage][wave - 1];
}

}  // namespace

void CountEnemies() {
  EnemiesPresent = static_cast<int>(BigEnemyList.Count());
  for (smallenemies* part : SmallEnemyList) {
    if (part->ActiveDelay <= 0) {
      EnemiesPresent += 4;
      break;
    }
  }
  if (EnemiesPresent == 1 && ToSpawn == 0) LoneShipFrames += 1;
}

void RoundControl() {
  CountEnemies();
  SetDrawingRotation(0);

  if (EnemiesPresent < 3) SpawnTimer -= 1;

  if (SpawnTimer < 0 || LoneShipFrames > 180) {
    if (LoneShipFrames > 180) {
      ToSpawn = Stage + 1;
      LoneShipFrames = 0;
    }
    const int n = Stage * 5 + Wave;
    SpawnTimer = RandomIntRange(75, TruncateToInt(120 - 2 * n));
    const int groups = RandomIntRange(1, Stage + 3);
    if (ToSpawn >= 1) {
      ToSpawn -= groups;
      if (ToSpawn < 0) ToSpawn = 0;
      for (int i = 0; i < groups; ++i) SpawnGroup(KindForWave());
    }
  }

  if (ToSpawn == 0 && EnemiesPresent == 0 && EnemyFragCount == 0) EndRound();

  if (musicLowered && Sound::IsPlaying(loweredFor) == 0) {
    Sound::ChannelVolume("musicgame", kGameMusic);
    musicLowered = false;
  }
}
