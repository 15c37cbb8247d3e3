// Bitmap-font text: one glyph cell per character on a grid of 28 x 36 pixel text cells.
#include "game.h"

// Where the glyphs go; tests put a recorder here.
void (*TextGlyphDrawer)(TImage* image, float x, float y, int frame) = DrawImageFrame;

namespace {

const std::string kGlyphSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";
constexpr float kGlyphCell = 75.0f;  // a glyph cell, drawn from its top-left corner

// How far left of its corner a glyph cell reaches when drawn with the current rotation about
// that corner (0 unturned; the larger of both turning senses).
float LeftReachOfCell() {
  float degrees = GetDrawingRotation();
  if (degrees == 0.0f) return 0.0f;
  float c = CosDegrees(degrees);
  float s = SinDegrees(degrees);
  return (c < 0.0f ? kGlyphCell * c : 0.0f) - kGlyphCell * (s < 0.0f ? -s : s);
}

// x of the i-th character (from 1): (i + column - shift) * pitch; y: row * 36.
void DrawFontText(TImage* font, const std::string& text, float column, float row, float pitch,
                  float shift) {
  int n = static_cast<int>(text.size());
  float reach = LeftReachOfCell();
  for (int i = 1; i <= n; ++i) {
    float x = (static_cast<float>(i) + column - shift) * pitch;
    // Every later cell lies further right: once one lies wholly beyond the screen's right
    // edge, nothing more of the text shows.
    if (x + reach >= static_cast<float>(kScreenWidth)) break;
    int glyph = FindSubstring(kGlyphSet, LowerCaseText(MidString(text, i, 1)));
    float y = row * 36.0f;
    // A character outside the set leaves its cell empty.
    if (glyph >= 0) TextGlyphDrawer(font, x, y, glyph);
  }
}

}  // namespace

void DrawYellowText(const std::string& text, float column, float row) {
  DrawFontText(FontYellow, text, column, row, 28.0f, 1.0f);
}
void DrawRedText(const std::string& text, float column, float row) {
  DrawFontText(FontRed, text, column, row, 28.0f, 1.0f);
}
void DrawBlueText(const std::string& text, float column, float row) {
  DrawFontText(FontBlue, text, column, row, 28.0f, 1.0f);
}
void DrawCyanText(const std::string& text, float column, float row) {
  DrawFontText(FontCyan, text, column, row, 28.0f, 1.0f);
}
void DrawGreenText(const std::string& text, float column, float row) {
  DrawFontText(FontGreen, text, column, row, 28.0f, 1.0f);
}
void DrawNarrowYellowText(const std::string& text, float column, float row) {
  DrawFontText(FontYellow, text, column, row, 24.0f, 0.0f);
}
void DrawMediumYellowText(const std::string& text, float column, float row) {
  DrawFontText(FontYellow, text, column, row, 26.0f, 0.0f);
}
