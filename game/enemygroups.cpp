// Enemy groups: four parts that fade in on a circle, close in on its centre and join into a ship.
#include "game.h"

namespace {

constexpr int kMaxIdent = 500000;

bool IdentInUse(int ident) {
  for (smallenemies* s : SmallEnemyList) {
    if (s->ident == ident) return true;
  }
  return false;
}

}  // namespace

int SpawnGroup(int kind) {
  const int x = RandomIntRange(100, 924);
  const int y = RandomIntRange(100, 668);
  int ident = RandomIntRange(1, kMaxIdent);
  // Two live groups must never share an id, or they would join into one ship. A taken id moves
  // on to the next free one (no extra random draw, so the sequence of draws stays the same).
  for (int tries = 0; tries < kMaxIdent && IdentInUse(ident); ++tries) {
    ident = ident % kMaxIdent + 1;
  }
  const int radius = RandomIntRange(15, 50) * 10 + 27;
  CreateGroup(x, y, ident, radius, kind);
  return 0;
}

int CreateGroup(int x, int y, int ident, int radius, int kind) {
  const int delay = RandomIntRange(50, 90);
  const int n = Stage * 5 + Wave;
  const float speed = 2.4f + 0.05f * static_cast<float>(n);
  for (int i = 0; i < 4; ++i) {
    smallenemies* s = SmallEnemyList.AddLast();
    s->x = static_cast<float>(x);
    s->y = static_cast<float>(y);
    s->del = i;
    s->dist = static_cast<float>(radius) * 0.75f;
    s->angle = static_cast<float>(i * 90);
    s->ident = ident;
    s->retning = s->angle - 22.5f;
    s->ActiveDelay = delay;
    s->Alpha = 0.3f;
    s->Enemy14 = kind;
    s->AssembleSpeed = speed;
  }
  return 0;
}

int UpdateSmallEnemies() {
  for (smallenemies* s : SmallEnemyList) {
    if (s->ActiveDelay > 0) {
      s->ActiveDelay -= 1;
      if (s->ActiveDelay == 0 && DemoMode == 0) Sound::Play("EnemySpawnSnd");
      continue;
    }
    const float drawX = static_cast<float>(s->x + SinDegrees(s->retning) * s->dist);
    const float drawY = static_cast<float>(s->y - CosDegrees(s->retning) * s->dist);
    if (s->Alpha < 1) s->Alpha += 0.04f;
    if (s->Alpha > 1) s->Alpha = 1;
    SetDrawingAlpha(s->Alpha);
    SetDrawingRotation(static_cast<float>(FloatModulo(s->retning, 360)));
    DrawImageFrame(EnemyImage, drawX, drawY, s->Enemy14 * 5 + Stage * 20);
    if (s->dist > 25) {
      s->dist -= s->AssembleSpeed;
    } else {
      AssembleGroup(s->ident);
    }
  }
  SetDrawingRotation(0);
  SetDrawingAlpha(1.0f);
  return 0;
}

int AssembleGroup(int ident) {
  int n = 0;
  int x = 0, y = 0, heading = 0;
  for (smallenemies* s : SmallEnemyList) {
    if (s->ident != ident) continue;
    ++n;
    x = TruncateToInt(s->x);
    y = TruncateToInt(s->y);
    heading = TruncateToInt(FloatModulo(s->retning, 360));
  }
  if (n == 0) return 0;

  int kind = 0;
  for (smallenemies* s : SmallEnemyList) {
    if (s->ident != ident) continue;
    kind = s->Enemy14;
    SmallEnemyList.Remove(s);
  }
  if (n == 4) heading = RandomIntRange(0, 359);
  CreateBigEnemy(x, y, heading, n, kind);
  SetDrawingRotation(0);
  return 0;
}

int ClearSmallEnemies() {
  for (smallenemies* s : SmallEnemyList) SmallEnemyList.Remove(s);
  return 0;
}
