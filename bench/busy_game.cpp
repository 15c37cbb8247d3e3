// The busy-game benchmark: a scripted game frame with a full screen of things to draw (at least
// 100 stars, 12 enemy ships or groups, 30 shots, 20 fireballs and 100 fragments), run headless
// with every frame really drawn into the software renderer's memory surface. Prints the frames
// per second and their ratio to the 60 a second that the game needs.
//
//   zorvath_bench_busy [--frames N] [--capture file.png]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game.h"
#include "sdl_internal.h"

namespace {

// The sound effects a game frame plays (the music and the voices play no part in it).
void LoadEffects() {
  static const char* kEffects[] = {
      "AddScoreSnd",        "BulletExplodeSnd",     "BlipSnd",        "EnemyAssembleSnd",
      "EnemyBounceSnd",     "EnemyExplodeSndBig",   "EnemyExplodeSndSmall", "EnemyShootSnd",
      "EnemySpawnSnd",      "HitWingsSnd",          "PlayerShootSnd", "ThrustSnd"};
  SoundInit();
  for (const char* name : kEffects) Sound::Load(std::string("snd\\") + name + ".ogg", 0, 0);
}

template <class T>
int CountOf(const TList<T>& list) {
  int n = 0;
  for (T* item : list) {
    (void)item;
    ++n;
  }
  return n;
}

struct Counts {
  int stars, ships, shots, fireballs, fragments;
};

Counts CountScene() {
  Counts c{};
  c.stars = CountOf(StarList);
  // Small enemies fly in groups of up to four with one id; a big enemy is one ship.
  int idents[256];
  int groups = 0;
  for (smallenemies* s : SmallEnemyList) {
    bool seen = false;
    for (int i = 0; i < groups; ++i) seen = seen || idents[i] == s->ident;
    if (!seen && groups < 256) idents[groups++] = s->ident;
  }
  c.ships = groups + CountOf(BigEnemyList);
  c.shots = CountOf(BulletList);
  c.fireballs = CountOf(EnemyBulletList);
  c.fragments = CountOf(FragList) + CountOf(BulletFragList) + CountOf(EnemyFragList);
  return c;
}

// Keeps the scene busy: what has flown off or burnt out is replaced by the game's own makers.
void TopUp(int frame) {
  Counts c = CountScene();
  for (int i = c.ships; i < 12; ++i) {
    if (i % 3 == 2)
      CreateBigEnemy(RandomIntRange(100, 924), RandomIntRange(100, 668), RandomIntRange(0, 359), 4,
                     RandomIntRange(0, 3));
    else
      SpawnGroup(RandomIntRange(0, 3));
  }
  // Volleys from a turning ship (the shots that hit something are replaced at once).
  ShipType = 2 + (frame / 60 % 4) * 2;  // the volleys of two and three shots in turn
  for (int shots = c.shots, volleys = 0; shots < 32 && volleys < 16; shots = CountOf(BulletList), ++volleys) {
    ShotCooldown = 0;
    PlayerShoot();
  }
  ShipType = 0;
  for (int i = c.fireballs; i < 20; ++i) FireEnemyBullet(RandomIntRange(0, 1023), RandomIntRange(0, 767), 0);
  int fragments = c.fragments;
  for (int k = 0; fragments < 100; ++k) {
    int x = RandomIntRange(100, 924), y = RandomIntRange(100, 668);
    switch (k % 3) {
      case 0: CreatePlayerFrags(x, y, 4); fragments += 5; break;
      case 1: CreateEnemyFrags(x, y, 4, RandomIntRange(0, 3)); fragments += 5; break;
      default: CreateBulletFrags(x, y, 5); fragments += 5; break;
    }
  }
}

// One frame of play as the game loop runs it, without the parts that could end the life or the
// round (the ship cannot be hit and the round never ends).
Counts g_drawn{};  // what the last frame drew

void GameFrame(int frame) {
  ClearBackBuffer();
  TopUp(frame);
  g_drawn = CountScene();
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
  if (Bonus > 0) Bonus -= 1;
  ShownBonus = Bonus / 100 * 100;
  DrawYellowText("Bonus: " + ZeroPadded(ShownBonus, 4), 24, 0);
  UpdateSmallEnemies();
  DrawBigEnemies();
  UpdateBigEnemies();
  UpdateEnemyExplode();
  UpdateEnemyBullets();
  HitWings();
  UpdateFrags();
  UpdateBulletFrags();
  UpdateEnemyFrags();
  PresentFrame(-1);
}

}  // namespace

int main(int argc, char** argv) {
  int frames = 1800;
  std::string capture;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--capture") && i + 1 < argc) capture = argv[++i];
    else {
      std::fprintf(stderr, "usage: %s [--frames N] [--capture file.png]\n", argv[0]);
      return 2;
    }
  }

  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  RegisterBuiltInMedia();
  LoadEffects();
  OpenGraphics(kScreenWidth, kScreenHeight, 0, 60);
  LoadGameImages();
  CenterGameImageHandles();
  TPoly::Initialise();
  FillTrigTables();
  SetDrawingBlend(kBlendLight);
  SeedRandomGenerator(20240611);
  // Every frame is rendered at its present, as a window would show it.
  sdlplat::SetRenderEveryFrame(true);

  DemoMode = 0;
  Stage = 0;
  Wave = 1;
  Lives = 4;
  Bonus = 5100;
  MaxBullets = 36;
  KeyLeft = 37;
  KeyRight = 39;
  KeyThrust = 164;
  KeyFire = 162;
  KeyHold = 19;
  ResetPlayer();
  CreateStars();
  CreateStars();
  // The pilot circles, thrusting in bursts.
  ScriptKeyDown(0, KeyLeft);
  for (int f = 0; f < frames + 240; f += 90) {
    ScriptKeyDown(f, KeyThrust);
    ScriptKeyUp(f + 40, KeyThrust);
  }

  const int warmUp = 120;
  for (int f = 0; f < warmUp; ++f) GameFrame(f);

  Counts least{1 << 30, 1 << 30, 1 << 30, 1 << 30, 1 << 30};
  using Clock = std::chrono::steady_clock;
  int next = warmUp;
  // The frames per second of `count` frames.
  auto measure = [&](int count) {
    double seconds = 0;
    for (int f = 0; f < count; ++f) {
      auto start = Clock::now();
      GameFrame(next++);
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      const Counts& c = g_drawn;
      least = Counts{std::min(least.stars, c.stars), std::min(least.ships, c.ships),
                     std::min(least.shots, c.shots), std::min(least.fireballs, c.fireballs),
                     std::min(least.fragments, c.fragments)};
    }
    return count / seconds;
  };
  const double fps = measure(frames);
  if (!capture.empty()) {
    sdlplat::SetRenderEveryFrame(false);  // the capture renders the frame it reads
    GameFrame(next);
    CaptureBackBuffer(capture);
  }

  std::printf("busy headless game: %.1f frames/s = %.1f x real time (target 10 x)\n", fps, fps / 60.0);
  std::printf("  least drawn in one of the %d frames: %d stars, %d ships or groups, "
              "%d shots, %d fireballs, %d fragments\n",
              frames, least.stars, least.ships, least.shots, least.fireballs, least.fragments);
  return 0;
}
