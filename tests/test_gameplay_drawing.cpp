// What the play draws: the sprite frame (with its stage offset), place, rotation and alpha of
// the ships and every other kind of moving object, and that shots and fireballs are drawn
// before they wrap or go.
#include <cmath>
#include <functional>

#include "recorders.h"
#include "test_gameplay_fixture.h"

namespace {

class GameplayDrawing : public GameplayTest {};

using Image = DrawRecorder::Image;

// One row of the table: place fills the state, update runs the real game function, and the single
// draw it makes is compared with image, frame, x, y, rotation and alpha. Then after looks at the
// object itself, so a row can tell what was drawn from what was stored.
struct Case {
  const char* what;
  int stage;
  std::function<void()> place;   // puts one object into its list
  std::function<void()> update;  // one frame of that kind
  Image image;
  int frame;
  float x, y, rotation, alpha;
  std::function<bool()> after;  // what became of the object
};

TEST_F(GameplayDrawing, OneSpriteOfEachKindOfObject) {
  // Offsets for a bearing of 22.5 degrees, with 0 up and clockwise positive. A part at bearing
  // -22.5 and distance 100 from (300, 300) is drawn at about (261.7, 207.6).
  const float s225 = static_cast<float>(std::sin(22.5 * M_PI / 180));
  const float c225 = static_cast<float>(std::cos(22.5 * M_PI / 180));
  auto part = [](float retning, int kind, float alpha) {
    // Captures by value, because the returned function runs later in the loop, when the arguments
    // of the outer call are gone.
    return [=] {
      smallenemies* p = SmallEnemyList.AddLast();
      p->x = 300;
      p->y = 300;
      p->dist = 100;
      p->retning = retning;
      p->Enemy14 = kind;
      // The fading row stores 0.3 and expects 0.34, so the alpha rises before the draw, while the
      // distance shrinks after it.
      p->Alpha = alpha;
      p->AssembleSpeed = 2.45f;
    };
  };
  auto ship = [](int parts, int kind, float showAngle) {
    return [=] {
      bigenemies* s = BigEnemyList.AddLast();
      s->x = 200;
      s->y = 150;
      // The heading differs from the drawn rotation on purpose: the row with ShowAngle 30 expects
      // 30 + 6 = 36, not 90.
      s->angle = 90;
      s->TurnSpeed = 6;
      s->ShowAngle = showAngle;
      // The expected enemy frames fit 20 * stage + 5 * kind + parts: stage 2, kind 1 and three
      // parts give 40 + 5 + 3 = 48. Group parts add nothing for parts, so stage 1 and kind 2 give
      // 30.
      s->WhatType = parts;
      s->Enemy14 = kind;
      s->FireDelay = 100;
    };
  };
  auto bullet = [](float x, float xspeed, float angle, float life) {
    return [=] {
      bullets* b = BulletList.AddLast();
      // The shot moves before it is drawn: 1015 + 20 = 1035 is the drawn x, and the wrap then
      // stores 1035 - 1024 = 11.
      b->x = x;
      b->y = 300;
      b->xspeed = xspeed;
      b->angle = angle;
      b->screenlife = life;
    };
  };
  auto fireball = [](float x, float xs, float angle, float spin) {
    return [=] {
      EnemyBullets* f = EnemyBulletList.AddLast();
      f->x = x;
      f->y = 400;
      f->xs = xs;
      f->ys = 1;
      f->angle = angle;
      // Unlike the fragments, a fireball is drawn with its new angle: 12 + 6 = 18.
      f->angleadd = spin;
    };
  };
  // Fragments are drawn at their new place with the rotation and alpha from before the step.
  auto shipFrag = [] {
    frags* f = FragList.AddLast();
    *f = frags{100, 100, 1, -2, 3, 14, 2, 0.5f, 10};
  };
  auto bulletFrag = [] {
    BulletFrags* f = BulletFragList.AddLast();
    *f = BulletFrags{100, 100, -1, 2, 2, -8, -2, 0.75f};
  };
  auto enemyFrag = [] {
    // Stage 2 adds 40 to the 7 given here, hence frame 47. The fireball fragment has no such
    // offset and keeps frame 2 in the same stage.
    EnemyFrags* f = EnemyFragList.AddLast();
    *f = EnemyFrags{100, 100, 2, 2, 7, 30, 2, 1.0f};
  };
  auto stillThere = [] { return true; };
  // The ship lives in globals, not in a list. One draw is expected even while thrusting, so the
  // flame is part of the ship's frame.
  auto playerShip = [] {
    PlayerX = 640;
    PlayerY = 200;
    Heading = 33;
    ShipType = 4;
    Thrusting = 1;
  };
  // The ship is drawn at 33 degrees, but the shared drawing rotation must be back at 0 or it would
  // turn whatever is drawn next.
  auto unturned = [] { return GetDrawingRotation() == 0; };

  const Case cases[] = {
      {"group part 0 of kind 2 in stage 1", 1, part(-22.5f, 2, 1), UpdateSmallEnemies, Image::Enemy,
       30, 300 - 100 * s225, 300 - 100 * c225, -22.5f, 1,
       [] { return SmallEnemyList.First()->dist == 100 - 2.45f; }},  // moved in after the draw
      {"group part 3 of kind 3 in stage 3, fading in", 3, part(247.5f, 3, 0.3f),
       UpdateSmallEnemies, Image::Enemy, 75, 300 - 100 * c225, 300 + 100 * s225, 247.5f, 0.34f,
       stillThere},
      {"player ship of type 4 with its flame", 2, playerShip, DrawShip, Image::Player, 5, 640, 200,
       33, 1, unturned},
      {"three-part ship of kind 1 in stage 2", 2, ship(3, 1, 30), DrawBigEnemies, Image::Enemy, 48,
       200, 150, 36, 1, stillThere},
      {"complete ship of kind 0 in stage 0", 0, ship(4, 0, 0), DrawBigEnemies, Image::Enemy, 4, 200,
       150, 6, 1, stillThere},
      {"ship fragment of ship type 4", 2, shipFrag, UpdateFrags, Image::PlayerFrags, 13, 101, 98,
       14, 0.5f, stillThere},
      {"fireball fragment", 2, bulletFrag, UpdateBulletFrags, Image::BulletFrags, 2, 99, 102, -8,
       0.75f, stillThere},
      {"enemy fragment in stage 2", 2, enemyFrag, UpdateEnemyFrags, Image::EnemyFrags, 47, 102, 102,
       30, 1, stillThere},
      {"shot leaving the right edge: drawn, then wrapped", 0, bullet(1015, 20, 90, 3),
       UpdateBullets, Image::GlowDot, 0, 1035, 300, 90, 1,
       [] { return BulletList.Count() == 1 && BulletList.First()->x == 11; }},
      {"shot in its last frame: drawn, then removed", 0, bullet(500, -20, -45, 28), UpdateBullets,
       Image::GlowDot, 0, 480, 300, -45, 1, [] { return BulletList.IsEmpty(); }},
      {"fireball leaving the right edge: drawn, then removed", 0, fireball(1022, 3, 12, 6),
       UpdateEnemyBullets, Image::Fireball, 0, 1025, 401, 18, 1,
       [] { return EnemyBulletList.IsEmpty(); }},
      {"fireball flying left spins back", 0, fireball(500, -2, 12, -6), UpdateEnemyBullets,
       Image::Fireball, 0, 498, 401, 6, 1, stillThere},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An object left from the row before would be drawn too and break the count of one.
    ClearAllLists();
    Stage = c.stage;
    MaxBullets = 4;
    // Alpha and rotation are shared drawing state, so every row starts from the same values.
    SetDrawingAlpha(1);
    SetDrawingRotation(0);
    DrawRecorder draws;
    c.place();
    c.update();
    // Stops the test here on a wrong count, since the next line reads element 0.
    ASSERT_EQ(draws.draws.size(), 1u);
    const DrawRecorder::Draw& d = draws.draws[0];
    EXPECT_EQ(d.image, c.image);
    EXPECT_EQ(d.frame, c.frame);
    EXPECT_NEAR(d.x, c.x, 1e-3);
    EXPECT_NEAR(d.y, c.y, 1e-3);
    EXPECT_NEAR(d.rotation, c.rotation, 1e-4);
    EXPECT_NEAR(d.alpha, c.alpha, 1e-6);
    EXPECT_TRUE(c.after());
  }
}

}  // namespace
