// A sprite onto a memory surface: one cell of an image, turned clockwise about its handle, its
// colour and alpha modulated, added as light or blended over what is there. This is the plain
// path, pixel by pixel, and the reference for the AVX2 tier (avx2.cpp), which draws the rows of
// filtered sprites under light blending eight pixels at a time with the very same arithmetic.
//
// Sampling is at pixel centres, bilinear for filtered images (texel i covers [i, i + 1), the
// edges clamped to the cell), on texels premultiplied by their alpha. Only the part of the cell
// that holds light is visited: the glow pictures are mostly black.
#include "render/render.h"

namespace render {
namespace {

// The range of pixel columns [*from, *to] whose centres make a * (x + 0.5) + k >= 0 possible,
// narrowed from what it was (one pixel of margin: the exact test is made per pixel).
inline void NarrowSpan(float a, float k, int* from, int* to) {
  if (a > 0) {
    float x = -k / a - 0.5f;
    if (x > static_cast<float>(*from)) *from = std::max(*from, PixelFloor(x) - 1);
  } else if (a < 0) {
    float x = -k / a - 0.5f;
    if (x < static_cast<float>(*to)) *to = std::min(*to, PixelCeil(x) + 1);
  } else if (k < 0) {
    *to = *from - 1;  // parallel and outside
  }
}

}  // namespace

void AddSpriteRowPlain(const SpriteRow& r, int from, int to) {
  for (int col = from; col <= to; ++col) {
    const float dx = col + 0.5f - r.x;
    const float qx = r.ax + r.c * dx, qy = r.ay - r.s * dx;
    if (!(qx >= r.bx0 && qx < r.bx1 && qy >= r.by0 && qy < r.by1)) continue;
    const uint32_t t = SampleCell(*r.sheet, *r.cell, qx, qy);
    if (t == 0) continue;
    uint32_t& d = r.line[col];
    // Colour and alpha modulation in 16-bit fixed point (65536 is 1).
    const uint32_t red = (((t >> 16) & 0xFF) * r.kr + 32768) >> 16;
    const uint32_t green = (((t >> 8) & 0xFF) * r.kg + 32768) >> 16;
    const uint32_t blue = ((t & 0xFF) * r.kb + 32768) >> 16;
    if (r.additive) {
      AddLight(&d, red << 16 | green << 8 | blue);
      continue;
    }
    const uint32_t keep = 255 - ((((t >> 24) & 0xFF) * r.ka + 32768) >> 16);
    const uint32_t dr = std::min(255u, red + (((d >> 16) & 0xFF) * keep + 127) / 255);
    const uint32_t dg = std::min(255u, green + (((d >> 8) & 0xFF) * keep + 127) / 255);
    const uint32_t db = std::min(255u, blue + ((d & 0xFF) * keep + 127) / 255);
    d = (dr << 16) | (dg << 8) | db;
  }
}

void RasteriseSprite(SDL_Surface* surface, const DrawCommand& c) {
  const TImage& image = *c.image;
  const ImageSheet& sheet = *image.sheet;
  const size_t frame = static_cast<size_t>(c.frame);
  const SDL_Rect& cell = image.cells[frame];
  const bool additive = c.blend == SDL_BLENDMODE_ADD;
  const CellBox& box = additive ? image.sampleAdd[frame] : image.sampleBlend[frame];
  const uint32_t modA = AlphaByte(c.alpha);
  if (box.Empty() || modA == 0 || (additive && ColorByte(c.red) + ColorByte(c.green) + ColorByte(c.blue) == 0))
    return;
  // The colour and alpha modulation as fractions of 65536 (255 x 255 is exactly 65536).
  auto scale = [&](uint32_t m) { return (m * modA * 65536u + 32512u) / 65025u; };
  const float hx = image.handleX, hy = image.handleY;
  // A cell that looks the same turned any way about its centre, turning about that centre, is
  // drawn unturned: the turn would change nothing but the rounding of the samples.
  const bool turnFree = TurnFreeCells() && sheet.filtered && image.sampling[frame].turnSymmetric &&
                        hx * 2 == static_cast<float>(cell.w) && hy * 2 == static_cast<float>(cell.h);
  const double radians = turnFree ? 0.0 : static_cast<double>(c.rotation) * 3.14159265358979323846 / 180.0;
  const float cs = static_cast<float>(std::cos(radians)), sn = static_cast<float>(std::sin(radians));
  // Screen position of a cell point q: (x, y) + M (q - h), M = [c -s; s c]. Its inverse gives
  // the cell point under a pixel centre: q = h + M^T (p - (x, y)).
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (int corner = 0; corner < 4; ++corner) {
    float qx = static_cast<float>((corner & 1) ? box.x1 : box.x0) - hx;
    float qy = static_cast<float>((corner & 2) ? box.y1 : box.y0) - hy;
    float px = c.x + cs * qx - sn * qy, py = c.y + sn * qx + cs * qy;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  if (!(maxX >= 0 && maxY >= 0 && minX <= surface->w && minY <= surface->h)) return;  // also NaN
  const SDL_Rect& clip = surface->clip_rect;  // its rows only (the static layer redraws some rows)
  const int yFrom = std::max(clip.y, PixelFloor(minY) - 1);
  const int yTo = std::min(clip.y + clip.h - 1, PixelCeil(maxY));
  const int xFrom = std::max(0, PixelFloor(minX) - 1);
  const int xTo = std::min(surface->w - 1, PixelCeil(maxX));
  SpriteRows rows{};
  rows.surface = surface;
  rows.y = c.y;
  rows.hx = hx;
  rows.hy = hy;
  rows.xFrom = xFrom;
  rows.xTo = xTo;
  rows.yFrom = yFrom;
  rows.yTo = yTo;
  SpriteRow& r = rows.shared;
  r.x = c.x;
  r.c = cs;
  r.s = sn;
  r.bx0 = static_cast<float>(box.x0);
  r.bx1 = static_cast<float>(box.x1);
  r.by0 = static_cast<float>(box.y0);
  r.by1 = static_cast<float>(box.y1);
  r.sheet = &sheet;
  r.cell = &cell;
  r.sampling = sheet.filtered ? &image.sampling[frame] : nullptr;
  r.kr = scale(ColorByte(c.red));
  r.kg = scale(ColorByte(c.green));
  r.kb = scale(ColorByte(c.blue));
  r.ka = scale(255);
  r.additive = additive;
  if (additive && sheet.filtered && Avx2()) {
    AddSpriteAvx2(rows);
    return;
  }
  SpriteRow row = r;
  for (int y = yFrom; y <= yTo; ++y)
    if (SpriteRowAt(rows, y, &row)) AddSpriteRowPlain(row, row.from, row.to);
}

bool SpriteRowAt(const SpriteRows& rows, int row, SpriteRow* r) {
  const float dy = row + 0.5f - rows.y;
  const float c = r->c, s = r->s, x = r->x;
  r->ax = rows.hx + s * dy;
  r->ay = rows.hy + c * dy;
  r->from = rows.xFrom;
  r->to = rows.xTo;
  // qx - bx0 >= 0, bx1 - qx > 0, qy - by0 >= 0, by1 - qy > 0 as functions of the column centre.
  NarrowSpan(c, r->ax - c * x - r->bx0, &r->from, &r->to);
  NarrowSpan(-c, r->bx1 - r->ax + c * x, &r->from, &r->to);
  NarrowSpan(-s, r->ay + s * x - r->by0, &r->from, &r->to);
  NarrowSpan(s, r->by1 - r->ay - s * x, &r->from, &r->to);
  if (r->from > r->to) return false;
  r->line = SurfaceRow(rows.surface, row);
  return true;
}

}  // namespace render
