// Frames drawn with the static layer (draws made the same over several frames added up once and
// reused) must be the very frames drawn draw by draw: checked pixel for pixel over a run of
// frames with fixed and moving content (stars among them), a set of fixed draws that changes, a
// flashing draw, repeated draws and a frame with ordinary blending.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game.h"
#include "headless.h"
#include "sdl_internal.h"

namespace {

TImage* g_dot = nullptr;
TImage* g_font = nullptr;

// A glow line's strip from (x1, y1) to (x2, y2), `width` wide, in one colour.
void Strip(float x1, float y1, float x2, float y2, float width, uint32_t argb) {
  const float dx = x2 - x1, dy = y2 - y1, len = std::sqrt(dx * dx + dy * dy);
  const float nx = -dy / len * width / 2, ny = dx / len * width / 2;
  const float ux = dx / len * width / 2, uy = dy / len * width / 2;
  GlowVertex v[8] = {};
  const float xs[8] = {x1 - ux + nx, x1 - ux - nx, x1 + nx, x1 - nx, x2 + nx, x2 - nx, x2 + ux + nx, x2 + ux - nx};
  const float ys[8] = {y1 - uy + ny, y1 - uy - ny, y1 + ny, y1 - ny, y2 + ny, y2 - ny, y2 + uy + ny, y2 + uy - ny};
  const float us[8] = {0, 1, 0, 1, 0, 1, 0, 1}, vs[8] = {0, 0, 0.5f, 0.5f, 0.5f, 0.5f, 1, 1};
  for (int i = 0; i < 8; ++i) {
    v[i].x = xs[i];
    v[i].y = ys[i];
    v[i].u = us[i];
    v[i].v = vs[i];
    v[i].argb = argb;
  }
  DrawTexturedStrip(g_dot, 0, v, 8);
}

void Text(int column, int row, int glyphs, int first) {
  for (int i = 0; i < glyphs; ++i) DrawImageFrame(g_font, 28.0f * (column + i), 36.0f * row, (first + i) % 50);
}

// Frame k of the run.
void DrawScene(int k) {
  SetDrawingBlend(k == 11 ? 0 : kBlendLight);
  // Fixed: a faint wide line, a bright crossing pair, text (one glyph drawn twice over itself).
  Strip(100, 120, 900, 140, 120, 0x30204080);
  Strip(300, 300, 500, 420, 24, 0xFFFF4000);
  Strip(500, 300, 300, 420, 24, 0xFF0060FF);
  Text(2, 12, 10, 10);
  Text(2, 12, 1, 10);
  SetDrawingColor(255, 200, 100);
  SetDrawingAlpha(0.6f);
  DrawImageFrame(g_dot, 700, 500, 0);
  SetDrawingColor(255, 255, 255);
  SetDrawingAlpha(1);
  // Shown from frame 2 to frame 7 only (a blinking text), over the fixed line.
  if (k >= 2 && k <= 7) Text(4, 3, 8, 20);
  // Stars (strips along a screen axis, drawn from stamps), fixed and moving.
  for (int i = 0; i < 6; ++i) {
    const float x = 150.0f + 97.3f * i, y = 500.0f + 11.1f * i + (i % 2 ? 3.3f * k : 0.0f);
    TPoly::Line(g_dot, 0, x, y, static_cast<int32_t>(0xFF80C0FFu), x, y + 2, static_cast<int32_t>(0xFF80C0FFu), 20, 1, 0);
  }
  // Flashing: shown two frames in every four.
  if (k % 4 < 2) Strip(620, 200, 760, 260, 20, 0xFF40FF40);
  // Moving: a turning dot crossing the fixed content, a line, and text that changes.
  SetDrawingRotation(13.0f * k);
  DrawImageFrame(g_dot, 250.0f + 61.3f * k, 130.0f + 17.7f * k, 0);
  SetDrawingRotation(0);
  Strip(80.0f + 9 * k, 600, 600, 380.0f + 5.5f * k, 30, 0xC0FFFF20);
  Text(20, 15, 3, k);
}

std::vector<std::vector<uint32_t>> DrawRun(int frames) {
  std::vector<std::vector<uint32_t>> out;
  for (int k = 0; k < frames; ++k) {
    ClearBackBuffer();
    DrawScene(k);
    PresentFrame(-1);
    out.push_back(ReadWholeFrame());
  }
  return out;
}

class StaticLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenHeadlessScreen());
    const int flags = kImageMasked | kImageFiltered;
    g_dot = LoadImageFile("res\\g_glowing_dot.png", flags);
    g_font = LoadImageStrip("res\\g_font.png", 75, 75, 0, 50, flags);
    ASSERT_TRUE(g_dot && g_font);
    CenterImageHandle(g_dot);
  }
  void TearDown() override {
    sdlplat::SetStaticLayer(true);
    PlatformSetMode(PlatformMode::Real);
  }
};

TEST_F(StaticLayer, FramesAreTheSameAsDrawnDrawByDraw) {
  const int frames = 14;
  sdlplat::SetStaticLayer(false);
  const sdlplat::StaticLayerCounts before = sdlplat::GetStaticLayerCounts();
  std::vector<std::vector<uint32_t>> plain = DrawRun(frames);
  EXPECT_EQ(sdlplat::GetStaticLayerCounts().framesFromLayer, before.framesFromLayer);

  sdlplat::SetStaticLayer(true);
  std::vector<std::vector<uint32_t>> layered = DrawRun(frames);
  const sdlplat::StaticLayerCounts after = sdlplat::GetStaticLayerCounts();
  // A draw joins the layer in its fourth frame in a row, and frame 11 blends ordinarily: the
  // layer is made at frame 3 (the fixed draws), again at 5 (the blinking text has settled) and
  // at 8 (it is gone), the last two times only on the rows the text reaches, and serves frames
  // 3 to 10, 12 and 13; the flashing line never joins it.
  EXPECT_EQ(after.framesFromLayer - before.framesFromLayer, 10);
  EXPECT_EQ(after.builds - before.builds, 3);

  long lit = 0;
  for (int k = 0; k < frames; ++k) {
    long differ = 0;
    for (size_t i = 0; i < plain[k].size(); ++i) {
      differ += plain[k][i] != layered[k][i];
      lit += plain[k][i] != 0;
    }
    EXPECT_EQ(differ, 0) << "frame " << k;
  }
  EXPECT_GT(lit, 100000);
  // The blinking text shows while it is drawn.
  EXPECT_NE(plain[6], plain[8]);
}

TEST_F(StaticLayer, DrawingAfterAReadAddsToTheFrame) {
  // A frame read half-way and drawn on: what follows is added onto what the layer gave.
  for (int k = 0; k < 3; ++k) {
    ClearBackBuffer();
    DrawScene(1);
    PresentFrame(-1);
    BackBufferPixel(0, 0);
  }
  ClearBackBuffer();
  DrawScene(1);
  const uint32_t under = BackBufferPixel(700, 500);
  DrawImageFrame(g_dot, 700, 500, 0);
  const uint32_t over = BackBufferPixel(700, 500);
  EXPECT_NE(under, 0u);
  EXPECT_GT(over & 0xFF, under & 0xFF);

  sdlplat::SetStaticLayer(false);
  ClearBackBuffer();
  DrawScene(1);
  DrawImageFrame(g_dot, 700, 500, 0);
  EXPECT_EQ(BackBufferPixel(700, 500), over);
}

}  // namespace
