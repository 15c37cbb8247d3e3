// The glow-line drawer: textured strips drawn with the glow texture.
#pragma once

#include <cstdint>
#include <vector>

#include "platform.h"

class TPoly {
 public:
  static int Line(TImage* image, int frame, float x1, float y1, int32_t rgb1, float x2, float y2,
                  int32_t rgb2, float width, uint8_t caps, uint8_t flip);
  static int _Begin();
  static int _End();
  static int Initialise();
  static int GetFrame(TImage* image, int frame, int primitive, int force);
  static int Draw(TImage* image, int frame, const std::vector<float>& vertices, int primitive,
                  int force);
};

// Where the finished strips go (the platform's DrawTexturedStrip); tests put a recorder here.
extern void (*GlowStripDrawer)(TImage* image, int frame, const GlowVertex* vertices, int count);
