// What the files of the in-memory renderer share among themselves (README.md tells how a frame
// goes through them). Nothing here is part of the game's API: the game draws through platform.h.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform.h"

// ---- Images as the renderers see them (made by images.cpp) -----------------------------------

// One decoded picture, shared by every image loaded from the same bytes with the same flags.
struct ImageSheet {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // after masking, 0xAARRGGBB
  bool filtered = false;
  SDL_Texture* texture = nullptr;  // the SDL renderer's copy, of renderer `generation`
  uint32_t generation = 0;
  // The texels with their colour multiplied by their alpha, for the in-memory renderer; empty
  // when that is argb itself (no texel is partly transparent).
  std::vector<uint32_t> premultiplied;
  // When every premultiplied texel has its four channels equal (a white picture with soft alpha,
  // such as the glow dot): that one value per texel.
  std::vector<uint8_t> mono;
  const uint32_t* Premultiplied() const { return premultiplied.empty() ? argb.data() : premultiplied.data(); }
};

// A rectangle [x0, x1) x [y0, y1) in cell coordinates.
struct CellBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// What the rasterisers keep per cell of a filtered sheet.
struct CellSampling {
  // Mono sheets only: for every sample corner (x0, y0) in [-1, w - 1] x [-1, h - 1], its four
  // texels clamped to the cell, a byte each, lowest first: (x0, y0), (x0 + 1, y0), (x0, y0 + 1),
  // (x0 + 1, y0 + 1). Row y0 + 1 of w + 1 entries, column x0 + 1.
  std::vector<uint32_t> quads;
  // Mono sheets only: the cell's texels with a border of one more, copied from its edge (rows
  // and columns -1 to w, h), and room behind to read eight bytes anywhere: the texels of an
  // unturned row, one after the other.
  std::vector<uint8_t> padded;
  // The texels are unchanged when mirrored in either axis or in the diagonal: the cell looks the
  // same turned by any angle about its centre (as the glow dot does).
  bool turnSymmetric = false;
};

struct TImage {
  std::shared_ptr<ImageSheet> sheet;
  int cellWidth = 0, cellHeight = 0;
  std::vector<SDL_Rect> cells;
  float handleX = 0, handleY = 0;
  // Per cell, where a sample can see light under light blending and under ordinary blending.
  std::vector<CellBox> sampleAdd, sampleBlend;
  std::vector<CellSampling> sampling;  // per cell, filtered sheets only
};

namespace render {

// ---- Small shared helpers ------------------------------------------------------------------

// Float to int for pixel bounds, safe for any value: far-off, huge or NaN coordinates are held
// to a range no frame reaches, instead of overflowing the conversion.
inline int PixelFloor(float v) {
  if (!(v > -1.0e8f)) return -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<int>(std::floor(v));
}
inline int PixelCeil(float v) {
  if (!(v > -1.0e8f)) return -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<int>(std::ceil(v));
}
// The same without the guard, for values known to be in range (a few screens at most).
inline int FloorToInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}
inline int CeilToInt(float v) {
  const int i = static_cast<int>(v);
  return i + (v > static_cast<float>(i) ? 1 : 0);
}

inline uint32_t* SurfaceRow(SDL_Surface* surface, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                     static_cast<size_t>(y) * surface->pitch);
}

inline Uint8 ColorByte(int v) { return static_cast<Uint8>(std::max(0, std::min(255, v))); }
inline Uint8 AlphaByte(float alpha) {
  return static_cast<Uint8>(std::lround(std::max(0.0f, std::min(1.0f, alpha)) * 255.0f));
}

// Adds `light` (0x00RRGGBB) to a pixel, each channel saturating at 255; the alpha byte is left 0.
inline void AddLight(uint32_t* pixel, uint32_t light) {
  const uint32_t d = *pixel;
  const uint32_t r = std::min(255u, ((d >> 16) & 0xFF) + ((light >> 16) & 0xFF));
  const uint32_t g = std::min(255u, ((d >> 8) & 0xFF) + ((light >> 8) & 0xFF));
  const uint32_t b = std::min(255u, (d & 0xFF) + (light & 0xFF));
  *pixel = (r << 16) | (g << 8) | b;
}

// min(255, max(v + 0.5, 0)), truncated: a channel's light rounded to a whole step.
inline uint32_t ClampByte(float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))); }

// Bilinear mix of four packed 0xAARRGGBB texels with 8-bit weights (fx, fy in 0..255), two
// channels at a time (each gets 16 bits of room).
inline uint32_t Bilerp(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  const uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
  const uint32_t rb = ((p00 & 0xFF00FFu) * w00 + (p10 & 0xFF00FFu) * w10 + (p01 & 0xFF00FFu) * w01 +
                       (p11 & 0xFF00FFu) * w11) >> 8;
  const uint32_t ag = ((p00 >> 8) & 0xFF00FFu) * w00 + ((p10 >> 8) & 0xFF00FFu) * w10 +
                      ((p01 >> 8) & 0xFF00FFu) * w01 + ((p11 >> 8) & 0xFF00FFu) * w11;
  return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

// Samples the cell at (tx, ty) in cell coordinates, tx and ty not negative
// (premultiplied): the nearest texel,
// or bilinear between the four nearest texel centres with the edges clamped to the cell.
inline uint32_t SampleCell(const ImageSheet& sheet, const SDL_Rect& cell, float tx, float ty) {
  const uint32_t* base = sheet.Premultiplied() + static_cast<size_t>(cell.y) * sheet.width + cell.x;
  const int w = sheet.width;
  if (!sheet.filtered) {
    int x = std::min(cell.w - 1, static_cast<int>(tx));
    int y = std::min(cell.h - 1, static_cast<int>(ty));
    return base[static_cast<size_t>(y) * w + x];
  }
  // Fixed point with 8 fractional bits, one texel of bias so that the truncation is a floor.
  const int sx = static_cast<int>((tx + 0.5f) * 256.0f), sy = static_cast<int>((ty + 0.5f) * 256.0f);
  int x0 = (sx >> 8) - 1, y0 = (sy >> 8) - 1;
  const uint32_t fx = static_cast<uint32_t>(sx & 0xFF), fy = static_cast<uint32_t>(sy & 0xFF);
  int x1 = x0 + 1, y1 = y0 + 1;
  if (x0 < 0 || y0 < 0 || x1 >= cell.w || y1 >= cell.h) {
    x0 = std::max(0, std::min(cell.w - 1, x0));
    x1 = std::max(0, std::min(cell.w - 1, x1));
    y0 = std::max(0, std::min(cell.h - 1, y0));
    y1 = std::max(0, std::min(cell.h - 1, y1));
  }
  const uint32_t* r0 = base + static_cast<size_t>(y0) * w;
  const uint32_t* r1 = base + static_cast<size_t>(y1) * w;
  const uint32_t p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
  if ((p00 | p10 | p01 | p11) == 0) return 0;
  return Bilerp(p00, p10, p01, p11, fx, fy);
}

// A step of a 64-bit hash (the static layer and the stamps find draws and shapes by it).
inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}

// ---- cells.cpp: what the rasterisers know of a cell, made when an image is loaded ------------
void AddCell(TImage* image, const SDL_Rect& cell);

// ---- One draw as recorded (record.cpp) ---------------------------------------------------------
struct DrawCommand {
  TImage* image;  // images are never freed, so the pointer stays good
  int frame;
  SDL_BlendMode blend;
  // A sprite:
  float x, y, rotation, alpha;
  int red, green, blue;
  // A strip (count 0 for a sprite): vertices [first, first + count) of the vertex list it was
  // recorded with.
  size_t first, count;
};

// The draws recorded since the last clear, and how far they have been rendered.
struct Recorded {
  std::vector<DrawCommand> commands;
  std::vector<GlowVertex> vertices;
  size_t rendered = 0;        // commands already on the surface
  bool surfaceStale = true;   // the surface must be cleared before they are rendered
};
Recorded& TheRecord();
// Where drawing is recorded and rendered later: headless, and in a window drawn in memory.
bool Recording();
void Record(const DrawCommand& c);

// ---- Tiers: the plain path draws everything; the AVX2 tier overrides what it does faster ------
// True when the AVX2 kernels draw (the processor has them and tests have not turned them off).
bool Avx2();
// Whether a cell that looks the same turned any way is drawn unturned (see sprite.cpp).
bool TurnFreeCells();

// ---- sprite.cpp: a sprite, turned, tinted and faded, onto a memory surface ---------------------
void RasteriseSprite(SDL_Surface* surface, const DrawCommand& c);

// One row of a sprite: pixel columns [from, to] of `line`, the cell point under a column's
// centre being (ax + c dx, ay - s dx) with dx = column + 0.5 - x.
struct SpriteRow {
  uint32_t* line;
  int from, to;
  float x, ax, ay, c, s;
  float bx0, bx1, by0, by1;   // the lit box of the cell
  const ImageSheet* sheet;
  const SDL_Rect* cell;
  const CellSampling* sampling;  // filtered sheets only, else nullptr
  uint32_t kr, kg, kb, ka;    // the colour and alpha modulation as fractions of 65536
  bool additive;              // light blending, else ordinary blending
};
// The plain way, pixel by pixel, for columns [from, to] of the row (within the row's own).
void AddSpriteRowPlain(const SpriteRow& r, int from, int to);
// A sprite's rows, for a tier to draw them one after the other.
struct SpriteRows {
  SDL_Surface* surface;
  SpriteRow shared;  // what every row shares (ax, ay, from, to and line are each row's own)
  float y, hx, hy;   // the handle's screen row and the handle in the cell
  int xFrom, xTo, yFrom, yTo;
};
// Row `row` of the sprite: its own part of *r; false when no pixel of it can be lit.
bool SpriteRowAt(const SpriteRows& rows, int row, SpriteRow* r);

// ---- strip.cpp: a triangle strip with per-vertex colour ----------------------------------------
void RasteriseStrip(SDL_Surface* surface, const TImage& image, int frame, bool additive, const GlowVertex* vertices,
                    int count);

// An edge of a triangle as a function of the pixel centre: E = a * px + b * py + c, and 1 / a.
struct EdgeLine {
  float a, b, c, inverse;
};
// Narrows [*from, *to] to the columns whose centres can lie on the inner side of an edge on this
// row (k = b * py + c), with one pixel of margin: each pixel is tested exactly after it. With
// the reciprocal of a made once (`inverse`) instead of a division per row: the crossing moves by
// a few units in the last place at most, well within the margin.
inline void NarrowRowSpan(float a, float inverse, float k, int* from, int* to) {
  if (a > 0) {
    const float x = -k * inverse - 0.5f;
    if (!(x > static_cast<float>(*from))) return;
    if (x > static_cast<float>(*to) + 2.0f) *from = *to + 1;  // wholly outside (and no overflow)
    else *from = std::max(*from, FloorToInt(x) - 1);
  } else if (a < 0) {
    const float x = -k * inverse - 0.5f;
    if (!(x < static_cast<float>(*to))) return;
    if (x < static_cast<float>(*from) - 2.0f) *to = *from - 1;
    else *to = std::min(*to, CeilToInt(x) + 1);
  } else if (k < 0) {
    *to = *from - 1;  // parallel and outside
  }
}

// A triangle of a strip in one colour and alpha over a mono picture under light blending, as the
// AVX2 tier draws it. The planes are value = base + perX * ox + perY * oy with
// ox = column + 0.5 - x0, oy = row + 0.5 - y0.
struct LitTriangle {
  int minX, maxX, minY, maxY;         // the box of the pixels to visit
  float x0, y0;                       // v0
  float txBase, txPerX, txPerY;       // texture x
  float tyBase, tyPerX, tyPerY;       // texture y
  float aBase;                        // the alpha (flat over a one-colour strip)
  float bx0, bx1, by0, by1;           // the lit box of the cell
  const uint32_t* quads;              // the cell's texel quads, rows of `quadStride` entries
  int quadStride, cellW, cellH;
  float red, green, blue;             // the colour (0..1), alpha is aBase
  EdgeLine lines[3];                  // for each row's span
  // The edge functions as the plain path computes them: w = (bx - ax) * (py - ay) - (by - ay) *
  // (px - ax); a pixel is inside when no w is negative and none is zero on an edge that is not
  // top or left.
  float ax[3], ay[3], bxMinusAx[3], byMinusAy[3];
  bool topLeft[3];
};

// ---- stamps.cpp: small strips in one colour along a screen axis, drawn from stamps -------------
// The texel values of a strip's shape at one position within a pixel: pixel (i, j) of `values`
// lies at (x + left + i, y + top + j) for a strip whose first corner is in pixel (x, y).
struct Stamp {
  int left = 0, top = 0, w = 0, h = 0, stride = 0;
  std::vector<uint8_t> values;  // rows of `stride` bytes, eight more at the end to read past w
};
// The stamp a recorded strip is drawn with this frame, and where.
struct StampedDraw {
  const Stamp* stamp = nullptr;
  int x = 0, y = 0;
  uint32_t argb = 0;
};
// Chooses the stamps of the strips among these draws (made now where missing); out[i] has no
// stamp for a draw that is drawn otherwise.
void ChooseStamps(const DrawCommand* commands, size_t n, const uint8_t* skip, const GlowVertex* vertices,
                  std::vector<StampedDraw>* out);
void AddStamp(SDL_Surface* surface, const StampedDraw& d);
void SetStampsAllowed(bool on);

// ---- avx2.cpp: the AVX2 tier ---------------------------------------------------------------------
void AddSpriteAvx2(const SpriteRows& rows);
void AddLitTriangleAvx2(SDL_Surface* surface, const LitTriangle& t);
void AddStampAvx2(SDL_Surface* surface, const StampedDraw& d);

// ---- frame.cpp: drawing the recorded frame --------------------------------------------------------
// Rasterises commands[i] for every i with skip[i] == 0 (all of them when skip is nullptr), in
// order, onto the rows of the surface's clip rectangle.
void RasteriseCommands(SDL_Surface* surface, const DrawCommand* commands, size_t n, const uint8_t* skip,
                       const GlowVertex* vertices);
// Renders what was recorded and not rendered yet.
void RenderRecorded();

// ---- static_layer.cpp -------------------------------------------------------------------------------
// Draws the recorded frame (all of it, onto a surface that still has to be cleared) with the
// static layer. False when the frame cannot use it (then nothing was done).
bool RenderWithLayer(SDL_Surface* surface);
// Puts the layer (or black, without it) back on pixel rows [y0, y1), columns [x0, x1).
void PutLayerBack(SDL_Surface* surface, bool useLayer, int x0, int x1, int y0, int y1);

// ---- tiles.cpp: the parts of the surface that changed ---------------------------------------------
constexpr int kTile = 16;  // the side of the squares the surface is tracked in
// Before a frame drawn with the layer: puts back what the previous frame drew beyond the layer
// (all of the surface when that is not known) and starts this frame's marks.
void BeginTiles(SDL_Surface* surface, bool useLayer, int64_t build);
// Marks the tiles that a command may write to.
void MarkDrawn(const SDL_Surface* surface, const DrawCommand& c, const GlowVertex* vertices);
// After it: the tiles drawn count as changed.
void EndTiles(SDL_Surface* surface, bool useLayer, int64_t build);
// The surface was drawn some other way: every tile may have changed.
void ForgetTiles();

}  // namespace render
