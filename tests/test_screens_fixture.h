// Shared set-up of the screen tests: headless, a clean state, and recorders for the glow lines
// (end points and colour of every line) and for the text glyphs (font, place, glyph).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game.h"
#include "gamedata.h"

extern void (*TextGlyphDrawer)(TImage* image, float x, float y, int frame);

namespace screens {

struct Line {
  float x1, y1, x2, y2;
  uint32_t color;
};
struct Glyph {
  TImage* font;
  float x, y;
  int glyph;
};

inline std::vector<Line> g_lines;
inline std::vector<Glyph> g_glyphs;

// A capped glow line's strip: vertices 2 and 3 straddle the first end, 4 and 5 the second.
inline void RecordStrip(TImage*, int, const GlowVertex* v, int count) {
  if (count != 8) return;
  g_lines.push_back({(v[2].x + v[3].x) / 2, (v[2].y + v[3].y) / 2, (v[4].x + v[5].x) / 2,
                     (v[4].y + v[5].y) / 2, v[2].argb});
}
inline void RecordGlyph(TImage* font, float x, float y, int glyph) {
  g_glyphs.push_back({font, x, y, glyph});
}

// Stand-ins for the images: only the recorders ever see them.
inline char g_tags[8];
inline TImage* Tag(int i) { return reinterpret_cast<TImage*>(&g_tags[i]); }

// The text of the glyphs drawn in `font` on text row `row`, in drawing order.
inline std::string TextOnRow(TImage* font, float row) {
  static const std::string kSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";
  std::string out;
  for (const Glyph& g : g_glyphs)
    if (g.font == font && g.y == row * 36.0f && g.glyph >= 0 && g.glyph < 50) out += kSet[g.glyph];
  return out;
}

class ScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ResetGameState();
    SeedRandomGenerator(2008);
    FillTrigTables();
    FlashColor = 0, FlashCounter = 0, BetaAngle = 0, EyeSway = 0, MouthWidth = 64,
    MouthHeight = 0;
    g_lines.clear();
    g_glyphs.clear();
    GlowStripDrawer = RecordStrip;
    TextGlyphDrawer = RecordGlyph;
    FontYellow = Tag(1), FontRed = Tag(2), FontBlue = Tag(3), FontCyan = Tag(4),
    FontGreen = Tag(5);
  }
  void TearDown() override {
    SetPresentHook(nullptr);
    GlowStripDrawer = DrawTexturedStrip;
    TextGlyphDrawer = DrawImageFrame;
    GlowDotImage = nullptr;
    FontYellow = FontRed = FontBlue = FontCyan = FontGreen = nullptr;
    ResetGameState();
  }

  // Runs `screen` with `onFrame` seeing every presented frame (numbered from 0) until it
  // returns or `maxFrames` frames were shown. Returns the number of frames shown.
  int64_t Run(const std::function<void()>& screen, int64_t maxFrames,
              const std::function<void(int64_t)>& onFrame = nullptr) {
    const int64_t first = FrameCounter();
    SetPresentHook([&](int64_t f) {
      if (onFrame) onFrame(f - first);
      if (f - first + 1 >= maxFrames) throw StopRun{f};
    });
    try {
      screen();
    } catch (const StopRun&) {
    }
    SetPresentHook(nullptr);
    return FrameCounter() - first;
  }
};

}  // namespace screens
