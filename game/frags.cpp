// Fragments: the bursts of pieces of every explosion. Ship pieces, fireball pieces and enemy
// pieces fly out along directions spread round the compass, spin and fade out.
#include "game.h"

namespace {

constexpr float kFadeStep = 0.012f;

// Frame offset of the ship type's five pieces in the ship-fragment image.
int ShipTypeFrameOffset(int shipType) {
  switch (shipType) {
    case 0: return 0;
    case 2: return 5;
    case 4: return 10;
    case 6: return 15;
    case 8: return 20;
    default: return 0;
  }
}

// The draws every piece makes after its frame: two speed factors and the spin.
template <class Piece>
void Launch(Piece* p, int x, int y, int direction) {
  p->x = static_cast<float>(x);
  p->y = static_cast<float>(y);
  p->xs = static_cast<float>(RandomFloatRange(1, 2) * SinDegrees(direction));
  p->ys = static_cast<float>(-CosDegrees(direction) * RandomFloatRange(1, 2));
  p->angle = 0;
  p->dir = -2;
  p->alpha = 1.0f;
  if (RandomIntRange(1, 2) == 2) p->dir = 2;
}

// One step of a piece: move, spin, fade. The caller has set the rotation and alpha from before.
template <class Piece>
void Step(Piece* p) {
  p->x += p->xs;
  p->y += p->ys;
  p->angle += static_cast<float>(p->dir % 360);
  p->alpha -= kFadeStep;
}

}  // namespace

void CreatePlayerFrags(int x, int y, int n) {
  const int step = 360 / n;
  for (int i = 0; i <= n; ++i) {
    frags* p = FragList.AddLast();
    p->nummer = RandomIntRange(0, 4);
    Launch(p, x, y, i * step);
    p->ShipType = ShipTypeFrameOffset(ShipType);
  }
}

void CreateBulletFrags(int x, int y, int n) {
  const int step = 360 / n;
  for (int i = 0; i < n; ++i) {
    BulletFrags* p = BulletFragList.AddLast();
    p->nummer = RandomIntRange(0, 4);
    Launch(p, x, y, i * step);
  }
}

void CreateEnemyFrags(int x, int y, int n, int kind) {
  const int step = 360 / n;
  for (int i = 0; i <= n; ++i) {
    EnemyFrags* p = EnemyFragList.AddLast();
    p->nummer = kind * 5 + i;
    Launch(p, x, y, i * step);
  }
}

void UpdateFrags() {
  ShipFragCount = 0;
  for (frags* p : FragList) {
    ShipFragCount += 1;
    SetDrawingRotation(p->angle);
    SetDrawingAlpha(p->alpha);
    Step(p);
    DrawImageFrame(PlayerFragsImage, p->x, p->y, p->nummer + p->ShipType);
    if (!(p->alpha > 0)) FragList.Remove(p);
  }
  SetDrawingAlpha(1.0f);
}

void UpdateBulletFrags() {
  for (BulletFrags* p : BulletFragList) {
    SetDrawingRotation(p->angle);
    SetDrawingAlpha(p->alpha);
    Step(p);
    DrawImageFrame(BulletFragsImage, p->x, p->y, p->nummer);
    if (!(p->alpha > 0)) BulletFragList.Remove(p);
  }
  SetDrawingAlpha(1.0f);
}

void UpdateEnemyFrags() {
  EnemyFragCount = 0;
  for (EnemyFrags* p : EnemyFragList) {
    SetDrawingRotation(p->angle);
    SetDrawingAlpha(p->alpha);
    Step(p);
    DrawImageFrame(EnemyFragsImage, p->x, p->y, p->nummer + Stage * 20);
    EnemyFragCount += 1;
    if (!(p->alpha > 0)) EnemyFragList.Remove(p);
  }
  SetDrawingAlpha(1.0f);
}
