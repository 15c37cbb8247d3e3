/*
 * Checks the ground the game stands on: the record list, the global state and the portable
 * helpers. The list tests remove records while a range loop is walking the list, then read what is
 * left through a second walk. The state tests work on the game's global lists, so they reset
 * before filling them. The helper tests compare results with fixed values, and the line reader
 * gets a temporary file with awkward line ends.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "game.h"

namespace {

struct Rec {
  int v;
};

std::vector<int> Values(const TList<Rec>& list) {
  std::vector<int> out;
  for (Rec* r : list) out.push_back(r->v);
  return out;
}

TEST(EntityList, RemovalDuringAPassSkipsNothingElse) {
  // Remove the current record, a later one and an earlier one during one pass.
  TList<Rec> list;
  // Keeps the pointers from AddLast, so index equals value and the loop can remove records it is
  // not standing on. This needs records to stay at their address while others are added.
  std::vector<Rec*> recs;
  for (int i = 0; i < 6; ++i) recs.push_back(list.AddLast(Rec{i}));
  std::vector<int> seen;
  for (Rec* r : list) {
    seen.push_back(r->v);
    if (r->v == 1) list.Remove(r);        // the current record
    if (r->v == 2) list.Remove(recs[4]);  // a later one: never visited
    if (r->v == 3) list.Remove(recs[0]);  // an earlier one
  }
  // Value 0 was visited before the pass at 3 removed it, and 4 was gone before the loop reached
  // it. So five values are seen but three remain.
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 5}));
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 5}));
  EXPECT_EQ(list.Count(), 3u);
}

TEST(EntityList, RemovingEveryRecordOneByOneEmptiesTheList) {
  TList<Rec> list;
  for (int i = 0; i < 5; ++i) list.AddLast(Rec{i});
  int visited = 0;
  for (Rec* r : list) {
    ++visited;
    // The loop must still find its way on from a record that has just been removed.
    list.Remove(r);
  }
  EXPECT_EQ(visited, 5);
  EXPECT_TRUE(list.IsEmpty());
  // Adding after the last removal shows that the emptied list has no stale first or last link.
  list.AddLast(Rec{9});
  EXPECT_EQ(Values(list), (std::vector<int>{9}));
}

TEST(GameState, ClearAllListsKeepsTheStars) {
  ResetGameState();
  ClearAllLists();  // on empty lists: nothing happens
  StarList.AddLast();
  StarList.AddLast();
  BulletList.AddLast();
  SmallEnemyList.AddLast();
  BigEnemyList.AddLast();
  ExplodeList.AddLast();
  FragList.AddLast();
  BulletFragList.AddLast();
  EnemyFragList.AddLast();
  EnemyBulletList.AddLast();
  // A plain counter, not a list: clearing the lists must leave it at 3.
  ShipFragCount = 3;
  ClearAllLists();
  EXPECT_EQ(StarList.Count(), 2u);
  EXPECT_TRUE(BulletList.IsEmpty());
  EXPECT_TRUE(SmallEnemyList.IsEmpty());
  EXPECT_TRUE(BigEnemyList.IsEmpty());
  EXPECT_TRUE(ExplodeList.IsEmpty());
  EXPECT_TRUE(FragList.IsEmpty());
  EXPECT_TRUE(BulletFragList.IsEmpty());
  EXPECT_TRUE(EnemyFragList.IsEmpty());
  EXPECT_TRUE(EnemyBulletList.IsEmpty());
  EXPECT_EQ(ShipFragCount, 3);
}

TEST(GameState, ZeroPaddedNumbers) {
  EXPECT_EQ(ZeroPadded(0, 6), "000000");
  EXPECT_EQ(ZeroPadded(4937, 6), "004937");
  // Numbers too long for the width lose their leading digits: 1000000 keeps its last six, all
  // zero.
  EXPECT_EQ(ZeroPadded(1000000, 6), "000000");
  EXPECT_EQ(ZeroPadded(1234567, 6), "234567");
  EXPECT_EQ(ZeroPadded(4, 2), "04");
}

TEST(GameState, NewRecordsStartAtZero) {
  TList<bigenemies> list;
  bigenemies* b = list.AddLast();
  EXPECT_EQ(b->x, 0.0f);
  EXPECT_EQ(b->FireDelay, 0);
  EXPECT_EQ(b->Enemy14, 0);
}

TEST(PortableHelpers, NumbersFollowTheGamesConventions) {
  // Truncation toward zero, a remainder with the sign of the dividend, bearings in (-180, 180].
  EXPECT_EQ(TruncateToInt(2.9), 2);
  EXPECT_EQ(TruncateToInt(-2.9), -2);
  EXPECT_DOUBLE_EQ(FloatModulo(370, 360), 10);
  EXPECT_DOUBLE_EQ(FloatModulo(-370, 360), -10);
  EXPECT_DOUBLE_EQ(FloatModulo(-10, 360), -10);
  struct Bearing {
    double y, x, degrees;
  };
  // The negative zeros matter: the standard atan2 gives -180 degrees for (-0.0, -1) and (-0.0,
  // -0.0), which lies outside the half-open range, so 180 is expected.
  for (const Bearing& c : {Bearing{0, 1, 0}, Bearing{1, 0, 90}, Bearing{-1, 0, -90},
                           Bearing{0, -1, 180}, Bearing{-0.0, -1, 180}, Bearing{-0.0, -0.0, 180},
                           Bearing{0, 0, 0}}) {
    EXPECT_NEAR(Atan2Degrees(c.y, c.x), c.degrees, 1e-9)
        << "y " << c.y << (std::signbit(c.y) ? " (negative zero)" : "") << ", x " << c.x;
  }
}

TEST(PortableHelpers, RandomIntRangeIncludesBothBounds) {
  SeedRandomGenerator(99);
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    int v = RandomIntRange(-2, 2);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 2);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(RandomIntRange(7, 7), 7);
}

TEST(PortableHelpers, StreamReadLineEndsAtLfNulOrTheEndAndDropsCr) {
  char path[] = "/tmp/zorvath-lines-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // The bytes hold a CR before LF, a CR inside a word, a NUL as line end, an empty line and a last
  // line without LF.
  static const char kBytes[] = "one\r\nt\rwo\0three\n\nlast";
  // The explicit length keeps the embedded NUL, where a plain C string would stop, and drops the
  // literal's own terminator.
  const std::string bytes(kBytes, sizeof kBytes - 1);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  TStream* in = OpenFileRead(path);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(StreamReadLine(in), "one");
  EXPECT_EQ(StreamReadLine(in), "two");
  EXPECT_EQ(StreamReadLine(in), "three");
  EXPECT_EQ(StreamReadLine(in), "");
  EXPECT_EQ(StreamReadLine(in), "last");
  EXPECT_TRUE(StreamEof(in));
  EXPECT_EQ(StreamReadLine(in), "");  // past the end: empty lines
  CloseFileStream(in);
  std::remove(path);
}

}  // namespace
