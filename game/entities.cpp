/*
 * Holds the one shared instance of each object list, which the game's create and update functions
 * fill and walk, and empties the lists between games.
 */
#include "entities.h"

TList<bullets> BulletList;
TList<stars> StarList;
TList<smallenemies> SmallEnemyList;
TList<bigenemies> BigEnemyList;
TList<enemyexplode> ExplodeList;
TList<frags> FragList;
TList<BulletFrags> BulletFragList;
TList<EnemyFrags> EnemyFragList;
TList<EnemyBullets> EnemyBulletList;

namespace {
template <class T>
void RemoveEach(TList<T>& list) {
  // Relies on TList allowing the current record to be removed during the walk.
  for (T* record : list) list.Remove(record);
}
}  // namespace

int ClearAllLists() {
  RemoveEach(BulletList);
  RemoveEach(SmallEnemyList);
  RemoveEach(BigEnemyList);
  RemoveEach(ExplodeList);
  RemoveEach(FragList);
  RemoveEach(BulletFragList);
  RemoveEach(EnemyFragList);
  RemoveEach(EnemyBulletList);
  return 0;
}
