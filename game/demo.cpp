// The demo flight behind the title menu: the player ship replays a recorded flight (the ghost
// movement) among live enemies and fires where the recording fired.
#include "game.h"
#include "gamedata.h"

namespace {
constexpr int kGhostValuesLoaded = 9981;  // records 0 to 1995 whole and the x of record 1996
constexpr int kGhostRecord = 5;
}  // namespace

int LoadGhost() {
  RestoreData(GhostMovementData);
  for (int i = 0; i < kGhostValuesLoaded; ++i) GhostMovement[i] = DataItemToFloat();
  return 0;
}

void DemoStep() {
  // The flight is reset long before it could run off the loaded records; should anything keep
  // it going that long, it starts over instead of reading past the table.
  if (GhostIndex < 0 || GhostIndex + kGhostRecord > kGhostValuesLoaded) GhostIndex = 0;

  if (ShotCooldown > 0) ShotCooldown -= 1;
  Heading = GhostMovement[GhostIndex + 2];
  SetDrawingRotation(Heading);
  PlayerX = GhostMovement[GhostIndex];
  PlayerY = GhostMovement[GhostIndex + 1];
  DrawImageFrame(PlayerImage, PlayerX, PlayerY,
                 TruncateToInt(ShipType + GhostMovement[GhostIndex + 4]));
  if (GhostMovement[GhostIndex + 3] == 1.0f) PlayerShoot();
  GhostIndex += kGhostRecord;
}
