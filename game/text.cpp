// Bitmap-font text: one glyph cell per character on a grid of 28 x 36 pixel text cells.
#include "game.h"

// Where the glyphs go; tests put a recorder here.
void (*TextGlyphDrawer)(TImage* image, float x, float y, int frame) = DrawImageFrame;

namespace {

const std::string kGlyphSet = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";

// x of the i-th character (from 1): (i + column - shift) * pitch; y: row * 36.
void DrawFontText(TImage* font, const std::string& text, float column, float row, float pitch,
                  float shift) {
  int n = static_cast<int>(text.size());
  for (int i = 1; i <= n; ++i) {
    int glyph = FindSubstring(kGlyphSet, LowerCaseText(MidString(text, i, 1)));
    float x = (static_cast<float>(i) + column - shift) * pitch;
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
