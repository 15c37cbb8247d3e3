// Records the demo flight of the title screen.
//
// The ship is flown headless through the game's own PlayerInput, MovePlayer and PlayerPhysics;
// the only input is a key script: the turn, thrust and fire keys, pressed by a small autopilot
// that steers towards a list of cruising velocities. One record a frame is kept:
// x, y, heading, fire (1 in a frame that fired) and thrust (1 while the engine burned).
//
// The flight rests at the centre for 27 frames, turns right from frame 27, thrusts from frame 31
// and fires at the sixteen frames of kFireFrames. 1998 records are flown; the 1999th is all
// zeros.
//
// Usage: record_ghost <output .cpp>   (normally game/ghostdata.cpp)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game.h"

namespace {

constexpr int kRecords = 1999;
constexpr int kFlown = kRecords - 1;
constexpr int kFirstTurn = 27;
constexpr int kFirstThrust = 31;
const int kFireFrames[] = {148, 156, 164, 172, 265, 361, 374, 380,
                           397, 901, 961, 1399, 1409, 1806, 1812, 1818};

// From this frame on the autopilot steers towards the velocity of compass heading `heading`
// and length `speed` (pixels a frame).
struct Leg {
  int start;
  float heading;
  float speed;
};
const Leg kLegs[] = {
    {31, 20, 3.0f},
    {105, 161, 3.7f},
    {201, 303, 4.1f},
    {291, 157, 3.6f},
    {370, 31, 2.9f},
    {457, 159, 3.5f},
    {560, 261, 3.9f},
    {676, 123, 4.0f},
    {776, 281, 3.4f},
    {846, 184, 3.1f},
    {954, 294, 3.3f},
    {1094, 69, 3.6f},
    {1205, 321, 4.4f},
    {1305, 237, 3.6f},
    {1384, 138, 3.4f},
    {1501, 44, 4.3f},
    {1583, 145, 4.4f},
    {1677, 280, 4.4f},
    {1804, 165, 3.0f},
};

struct Keys {
  bool left = false, right = false, thrust = false;
};

bool IsFireFrame(int frame) {
  for (int f : kFireFrames)
    if (f == frame) return true;
  return false;
}

float Wrap180(float d) {
  while (d > 180) d -= 360;
  while (d <= -180) d += 360;
  return d;
}

// The keys for the next frame, from the ship as this frame left it.
Keys Autopilot(int frame) {
  Keys k;
  if (frame < kFirstTurn) return k;
  if (frame < kFirstThrust) {
    k.right = true;
    return k;
  }
  const Leg* leg = &kLegs[0];
  for (const Leg& l : kLegs)
    if (frame >= l.start) leg = &l;
  const float tvx = static_cast<float>(std::sin(leg->heading * M_PI / 180) * leg->speed);
  const float tvy = static_cast<float>(-std::cos(leg->heading * M_PI / 180) * leg->speed);
  const float ex = tvx - PlayerXs, ey = tvy - PlayerYs;
  const float err = std::sqrt(ex * ex + ey * ey);
  if (frame <= kFirstThrust) {
    k.right = true;
    k.thrust = true;
    return k;
  }
  if (err < 0.3f) return k;  // cruising: nothing to do
  // Compass direction of the needed change of velocity.
  const float want = static_cast<float>(std::atan2(ex, -ey) * 180 / M_PI);
  const float d = Wrap180(want - Heading);
  const float coast = TurnRate * TurnRate + 1.0f;  // about how far the turn still carries
  if (d > 0 && d > coast) k.right = true;
  if (d < 0 && -d > coast) k.left = true;
  if (std::fabs(d) < 25) k.thrust = true;
  return k;
}

void Apply(int64_t frame, int vk, bool was, bool now) {
  if (now && !was) ScriptKeyDown(frame, vk);
  if (!now && was) ScriptKeyUp(frame, vk);
}

std::string FloatLiteral(float v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return s + "f";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
    return 2;
  }
  PlatformSetMode(PlatformMode::Headless);
  PlatformReset();
  ResetGameState();
  SeedRandomGenerator(2008);
  FillTrigTables();
  // The ship as start-up leaves it, in the demo (no sounds), keys at their defaults.
  PlayerX = 512, PlayerY = 386, PlayerXs = 0, PlayerYs = 0, ThrustIndex = 0, Gravity = 0;
  MaxSpeed = 12, Friction = 0.04f, ThrustX = 0.4f, ThrustUp = 0.4f, ThrustDown = 0.2f;
  TurnDecay = 0.5f, TurnRate = 0, Heading = 0, MaxTurn = 5, TurnAccel = 1.5f;
  DemoMode = 1, ShipType = 0, ShotCooldown = 0, MaxBullets = 9, PadEnabled = 0;
  for (int f : kFireFrames) ScriptKeyPress(f, KeyFire);

  std::vector<float> data;
  data.reserve(kRecords * 5);
  Keys held;
  int wraps = 0, thrusts = 0, fires = 0, unfired = 0;
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (int frame = 0; frame < kFlown; ++frame) {
    const float bx = PlayerX, by = PlayerY;
    PlayerInput();
    if (PlayerX != bx || PlayerY != by) ++wraps;
    const bool fired = IsFireFrame(frame);
    if (fired && ShotCooldown != 4) ++unfired;  // the ship's fire did not act in that frame
    MovePlayer();
    PlayerPhysics();
    if (ShotCooldown > 0) ShotCooldown -= 1;
    BulletList.Clear();

    data.push_back(PlayerX);
    data.push_back(PlayerY);
    data.push_back(Heading);
    data.push_back(fired ? 1.0f : 0.0f);
    data.push_back(Thrusting ? 1.0f : 0.0f);
    thrusts += Thrusting ? 1 : 0;
    fires += fired ? 1 : 0;
    minX = std::min(minX, PlayerX), maxX = std::max(maxX, PlayerX);
    minY = std::min(minY, PlayerY), maxY = std::max(maxY, PlayerY);

    const Keys next = Autopilot(frame + 1);
    Apply(frame + 1, KeyLeft, held.left, next.left);
    Apply(frame + 1, KeyRight, held.right, next.right);
    Apply(frame + 1, KeyThrust, held.thrust, next.thrust);
    held = next;
    PresentFrame(-1);
  }
  for (int i = 0; i < 5; ++i) data.push_back(0.0f);  // the last record is all zeros

  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// The recorded demo flight: one record a frame (x, y, heading, fire, thrust), "
               "flown through the\n// game's own ship controls and physics by "
               "tools/ghost/record_ghost. Do not edit by hand.\n"
               "#include \"gamedata.h\"\n\nnamespace {\nconst DataItem kGhost[] = {\n");
  for (int r = 0; r < kRecords; ++r) {
    std::fprintf(out, "   ");
    for (int i = 0; i < 5; ++i) std::fprintf(out, " %s,", FloatLiteral(data[r * 5 + i]).c_str());
    std::fprintf(out, "\n");
  }
  std::fprintf(out,
               "};\n}  // namespace\n\nconst DataLabel GhostMovementData = {kGhost, sizeof kGhost "
               "/ sizeof kGhost[0]};\n");
  const bool ok = std::fclose(out) == 0;
  std::printf("%d records, x %.2f..%.2f, y %.2f..%.2f, %d wraps, %d thrust, %d fire (%d not fired)\n",
              kRecords, minX, maxX, minY, maxY, wraps, thrusts, fires, unfired);
  return ok ? 0 : 1;
}
