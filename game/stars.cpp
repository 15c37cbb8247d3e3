// The background star field: glowing dots circling (512, 386), each at its own slow speed.
#include "game.h"

namespace {

constexpr float kCentreX = 512.0f;
constexpr float kCentreY = 386.0f;

// Draws every star and turns it by `step` times its speed.
void DrawStarField(float step) {
  for (stars* s : StarList) {
    float dx = static_cast<float>(SinDegrees(s->angle) * s->dist);
    float dy = static_cast<float>(-CosDegrees(s->angle) * s->dist);
    float x = kCentreX + dx;
    float y = kCentreY + dy;
    TPoly::Line(GlowDotImage, 0, x, y, s->color, x, y + 2.0f, s->color, 20.0f, 1, 0);
    s->angle += static_cast<float>(FloatModulo(s->speed * step, 360.0));
  }
}

}  // namespace

void CreateStars() {
  for (int i = 1; i <= 50; ++i) {
    stars* s = StarList.AddLast();
    s->speed = static_cast<float>(RandomFloatRange(0.08, 0.2));
    s->angle = static_cast<float>(RandomIntRange(0, 359));
    s->dist = static_cast<float>(RandomIntRange(16, 512));
    s->color = RandomIntRange(-500000, 500000);
  }
}

void DrawStars() { DrawStarField(1.0f); }

void DrawWarpStars() { DrawStarField(20.0f); }
