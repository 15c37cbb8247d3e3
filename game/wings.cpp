// The wings of an upgraded ship: a fireball or an enemy ship at a wing tip breaks the wing off
// and the ship falls back to the plain type.
#include <cstdint>

#include "game.h"

namespace {

constexpr int kWingSpan = 40;
constexpr int kTipRadius = 24;

struct Tip {
  int x, y;
};

// side +1: the right tip, -1: the left tip.
Tip WingTip(int side) {
  const double h = Heading;
  const double rx = SinDegrees(h + 90), ry = -CosDegrees(h + 90);
  const double fx = SinDegrees(h), fy = -CosDegrees(h);
  const double x = PlayerX + side * kWingSpan * rx + WingOffset * fx;
  const double y = PlayerY + side * kWingSpan * ry + WingOffset * fy;
  return {TruncateToInt(x), TruncateToInt(y)};
}

// Tests one tip against the fireballs, then the enemy ships. Destroys at most one object and
// returns true when it did.
bool TipHits(const Tip& tip) {
  for (EnemyBullets* ball : EnemyBulletList) {
    const int bx = TruncateToInt(ball->x), by = TruncateToInt(ball->y);
    if (WithinRadius(bx, by, tip.x, tip.y, kTipRadius)) {
      CreatePlayerFrags(bx, by, 5);
      CreateBulletFrags(bx, by, 4);
      Sound::Play("HitWingsSnd");
      EnemyBulletList.Remove(ball);
      ShipType = 0;
      return true;
    }
  }
  for (bigenemies* ship : BigEnemyList) {
    const int sx = TruncateToInt(ship->x), sy = TruncateToInt(ship->y);
    if (WithinRadius(sx, sy, tip.x, tip.y, kTipRadius)) {
      CreatePlayerFrags(sx, sy, 5);
      CreateEnemyFrags(sx, sy, 4, ship->Enemy14);
      Sound::Play("HitWingsSnd");
      BigEnemyList.Remove(ship);
      ShipType = 0;
      return true;
    }
  }
  return false;
}

}  // namespace

int WithinRadius(int x1, int y1, int x2, int y2, int r) {
  // Wide enough that no pair of coordinates can overflow the sum of squares.
  int64_t dx = static_cast<int64_t>(x1) - x2, dy = static_cast<int64_t>(y1) - y2;
  if (dx < 0) dx = -dx;
  if (dy < 0) dy = -dy;
  return SquareRootOf(static_cast<double>(dx * dx + dy * dy)) < r ? 1 : 0;
}

void HitWings() {
  if (ShipType > 0) {
    if (!TipHits(WingTip(+1))) TipHits(WingTip(-1));
  }
  MaxBullets = 4;
  if (ShipType > 0) MaxBullets = 9;
}
