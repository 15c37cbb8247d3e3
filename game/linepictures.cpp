// Line pictures: the title logo, the commander faces, the intro logo, the screen headings and the
// beta label, stored as tables of coloured segments and drawn as glow lines about a point.
#include <algorithm>

#include "game.h"

int FlashColor = 0;
int FlashCounter = 0;
float BetaAngle = 0;
float EyeSway = 0;
float MouthWidth = 64;
float MouthHeight = 0;

namespace {

constexpr int32_t kFlashLineColor = static_cast<int32_t>(0xFFC8D2DCu);
constexpr int kRecordInts = 8;

// How one picture drawer treats its records.
struct PictureStyle {
  bool scaled = false;
  float scale = 1.0f;
  double angle = 0;
  int cx = 512, cy = 386;
  float width = 20;
  int flashThreshold = -1;  // -1: no flash
  bool fixedColor = false;
  int32_t color = 0;
};

void DrawPicture(const int* lines, int count, int capacityInts, const PictureStyle& st) {
  // A count that the array cannot hold is drawn only as far as the array reaches.
  const int records = std::min(count, capacityInts / kRecordInts);
  const double c = CosDegrees(st.angle);
  const double s = SinDegrees(st.angle);
  for (int i = 0; i < records; ++i) {
    const int* r = lines + i * kRecordInts;
    int32_t color = st.fixedColor ? st.color : r[0];
    int x1 = r[1], y1 = r[2], x2 = r[3], y2 = r[4];
    if (st.scaled) {
      x1 = TruncateToInt(static_cast<float>(x1) * st.scale);
      y1 = TruncateToInt(static_cast<float>(y1) * st.scale);
      x2 = TruncateToInt(static_cast<float>(x2) * st.scale);
      y2 = TruncateToInt(static_cast<float>(y2) * st.scale);
    }
    const int tx1 = TruncateToInt(c * x1 - s * y1);
    const int ty1 = TruncateToInt(s * x1 + c * y1);
    const int tx2 = TruncateToInt(c * x2 - s * y2);
    const int ty2 = TruncateToInt(s * x2 + c * y2);
    if (st.flashThreshold >= 0) {
      FlashCounter += 1;
      if (FlashCounter > st.flashThreshold) {
        FlashCounter = 0;
        FlashColor = RandomIntRange(-5000000, 5000000);
      }
      if (color == kFlashLineColor) color = FlashColor;
    }
    TPoly::_Begin();
    TPoly::Line(GlowDotImage, 0, static_cast<float>(st.cx + tx1), static_cast<float>(st.cy + ty1),
                color, static_cast<float>(st.cx + tx2), static_cast<float>(st.cy + ty2), color,
                st.width, 1, 0);
    TPoly::_End();
  }
}

void GlowLine(float x1, float y1, float x2, float y2, int32_t color) {
  TPoly::Line(GlowDotImage, 0, x1, y1, color, x2, y2, color, 30, 1, 0);
}

}  // namespace

void LoadLinePicture(const DataLabel& label, int* lines, int capacity, int* count) {
  RestoreData(label);
  int n = DataItemToInt();
  // Never more records than the array holds, whatever the table's count says.
  const int maxRecords = capacity > 0 ? capacity / kRecordInts : 0;
  if (n < 0) n = 0;
  if (n > maxRecords) n = maxRecords;
  for (int i = 0; i < n * kRecordInts; ++i) lines[i] = DataItemToInt();
  *count = n;
}

int DrawTitleWord1(int xOffset) {
  PictureStyle st;
  st.cx = 512 + xOffset;
  DrawPicture(TitleWord1Lines, TitleWord1LineCount, kTitleWordLinesSize, st);
  return 0;
}

int DrawTitleWord2(int xOffset) {
  PictureStyle st;
  st.cx = 512 + xOffset;
  DrawPicture(TitleWord2Lines, TitleWord2LineCount, kTitleWordLinesSize, st);
  return 0;
}

int DrawCutScenePicture() {
  PictureStyle st;
  st.flashThreshold = 32;
  DrawPicture(PictureLines, PictureLineCount, kPictureLinesSize, st);
  return 0;
}

void DrawIntroLogo() {
  PictureStyle st;
  st.scaled = true;
  st.scale = IntroScale;
  st.angle = IntroAngle;
  st.width = static_cast<float>(IntroLineWidth);
  st.flashThreshold = 100;
  DrawPicture(PictureLines, PictureLineCount, kPictureLinesSize, st);
}

int DrawHeading() {
  PictureStyle st;
  st.cy = 375;
  st.width = 40;
  DrawPicture(HeadingLines, HeadingLineCount, kHeadingLinesSize, st);
  return 0;
}

int DrawBetaPicture() {
  PictureStyle st;
  st.scaled = true;
  st.scale = 1;
  st.angle = BetaAngle;
  st.cx = 200;
  st.cy = 275;
  st.fixedColor = true;
  st.color = static_cast<int32_t>(0xFF4080A0u);
  DrawPicture(BetaLines, BetaLineCount, kBetaLinesSize, st);
  BetaAngle += 1;
  return 0;
}

// The moving eye of the first commander: an orange diamond and a green one that sways further.
int DrawSceneDetailA() {
  const float e = 512 + EyeSway;
  const float p = 512 + EyeSway * 1.3f;
  const int32_t orange = static_cast<int32_t>(0xFFE07000u);
  const int32_t green = static_cast<int32_t>(0xFF6FFF00u);
  GlowLine(e, 354, e + 32, 384, orange);
  GlowLine(e, 354, e - 32, 384, orange);
  GlowLine(e - 32, 384, e, 412, orange);
  GlowLine(e, 412, e + 32, 384, orange);
  GlowLine(p, 369, p + 16, 384, green);
  GlowLine(p, 369, p - 16, 384, green);
  GlowLine(p - 16, 384, p, 398, green);
  GlowLine(p, 398, p + 16, 384, green);
  return 0;
}

// The mouth of the first commander: four lines from each corner to the centre line.
int DrawSceneDetailB() {
  const float s = MouthWidth;
  const float m = MouthHeight;
  const int32_t red = static_cast<int32_t>(0xFFFF0000u);
  const float corners[2] = {517 - s, 517 + s};
  for (float x : corners) {
    GlowLine(x, 500, 517, 500 - m, red);
    GlowLine(x, 500, 517, 500 - m / 2, red);
    GlowLine(x, 500, 517, 500 + m, red);
    GlowLine(x, 500, 517, 500 + m / 2, red);
  }
  return 0;
}
