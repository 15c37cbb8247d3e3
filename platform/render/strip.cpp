// A triangle strip onto a memory surface (glow lines and stars): one triangle at a time, its
// texture coordinates, colour and alpha interpolated across the screen as planes, sampled at
// pixel centres with the top-left fill rule (an edge shared by two triangles is drawn once).
// This is the plain path and the reference for the AVX2 tier, which draws the triangles of
// strips in one colour over mono pictures under light blending (every glow line of the game)
// eight pixels at a time with the very same arithmetic (avx2.cpp).
#include "render/render.h"

namespace render {
namespace {

// Strip corners as the rasteriser uses them.
struct RasterVertex {
  float x, y;        // screen
  float tx, ty;      // cell coordinates
  float r, g, b, a;  // 0..1
};

// Edge function: > 0 when p lies to the left of a->b (clockwise screen order positive).
inline float Edge(const RasterVertex& a, const RasterVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Top-left rule for edges of a triangle with positive area in screen coordinates (y down).
inline bool TopLeft(const RasterVertex& a, const RasterVertex& b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx < 0) || dy > 0;
}

// Puts a premultiplied colour (0..255 each) with coverage a (0..1) onto one pixel. Light is
// rounded to whole steps before it is added, so that what a pixel ends with does not depend on
// the order of the additions (the static layer relies on that).
inline void BlendPixel(uint32_t* pixel, float r, float g, float b, float a, bool additive) {
  if (additive) {
    AddLight(pixel, ClampByte(r) << 16 | ClampByte(g) << 8 | ClampByte(b));
    return;
  }
  const uint32_t d = *pixel;
  const float dr = r + float((d >> 16) & 0xFF) * (1 - a), dg = g + float((d >> 8) & 0xFF) * (1 - a),
              db = b + float(d & 0xFF) * (1 - a);
  *pixel = (ClampByte(dr) << 16) | (ClampByte(dg) << 8) | ClampByte(db);
}

// `flat`: the strip has one colour and alpha, so the AVX2 tier may draw it (see LitTriangle).
void RasteriseTriangle(SDL_Surface* surface, const ImageSheet& sheet, const SDL_Rect& cell, const CellBox& box,
                       const CellSampling* sampling, bool flat, bool additive, RasterVertex v0, RasterVertex v1,
                       RasterVertex v2) {
  // A triangle whose corners are all without light adds nothing.
  if (v0.a <= 0 && v1.a <= 0 && v2.a <= 0) return;
  if (additive && v0.r + v0.g + v0.b <= 0 && v1.r + v1.g + v1.b <= 0 && v2.r + v2.g + v2.b <= 0) return;
  float area = Edge(v0, v1, v2.x, v2.y);
  if (!(std::fabs(area) > 1e-6f)) return;  // empty (or undefined) triangle
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  // A triangle whose texture lies wholly outside the lit box adds nothing either.
  const float bx0 = static_cast<float>(box.x0), bx1 = static_cast<float>(box.x1);
  const float by0 = static_cast<float>(box.y0), by1 = static_cast<float>(box.y1);
  if (std::max({v0.tx, v1.tx, v2.tx}) < bx0 || std::min({v0.tx, v1.tx, v2.tx}) >= bx1 ||
      std::max({v0.ty, v1.ty, v2.ty}) < by0 || std::min({v0.ty, v1.ty, v2.ty}) >= by1)
    return;
  const SDL_Rect& clip = surface->clip_rect;  // its rows only (the static layer redraws some rows)
  int minX = std::max(0, PixelFloor((std::min({v0.x, v1.x, v2.x}))));
  int maxX = std::min(surface->w - 1, PixelCeil((std::max({v0.x, v1.x, v2.x}))));
  int minY = std::max(clip.y, PixelFloor((std::min({v0.y, v1.y, v2.y}))));
  int maxY = std::min(clip.y + clip.h - 1, PixelCeil((std::max({v0.y, v1.y, v2.y}))));
  if (minX > maxX || minY > maxY) return;
  const bool tl0 = TopLeft(v1, v2), tl1 = TopLeft(v2, v0), tl2 = TopLeft(v0, v1);
  // Every attribute is a plane over the screen: value = at0 + ddx * (px - v0.x) + ddy * (py - v0.y).
  const float e1x = v1.x - v0.x, e1y = v1.y - v0.y, e2x = v2.x - v0.x, e2y = v2.y - v0.y;
  auto plane = [&](float a0, float a1, float a2, float* ddx, float* ddy) {
    float d1 = a1 - a0, d2 = a2 - a0;
    *ddx = (d1 * e2y - d2 * e1y) / area;
    *ddy = (d2 * e1x - d1 * e2x) / area;
  };
  float txx, txy, tyx, tyy, rx, ry, gx, gy, bxx, bxy, ax, ay;
  plane(v0.tx, v1.tx, v2.tx, &txx, &txy);
  plane(v0.ty, v1.ty, v2.ty, &tyx, &tyy);
  plane(v0.r, v1.r, v2.r, &rx, &ry);
  plane(v0.g, v1.g, v2.g, &gx, &gy);
  plane(v0.b, v1.b, v2.b, &bxx, &bxy);
  plane(v0.a, v1.a, v2.a, &ax, &ay);
  // Edge functions as planes too (for the span of each row): E(px) = A * px + K.
  auto edgeLine = [](const RasterVertex& p, const RasterVertex& q) {
    float dx = q.x - p.x, dy = q.y - p.y;
    return EdgeLine{-dy, dx, dy * p.x - dx * p.y, dy != 0 ? 1.0f / -dy : 0.0f};
  };
  const EdgeLine l0 = edgeLine(v1, v2), l1 = edgeLine(v2, v0), l2 = edgeLine(v0, v1);
  if (flat && additive && sampling && !sampling->quads.empty() && Avx2() && ax == 0 && ay == 0 && v0.a > 0) {
    // The AVX2 loop tests each pixel against the edges itself (the same test as below).
    LitTriangle lit{minX, maxX, minY, maxY, v0.x, v0.y, v0.tx, txx, txy, v0.ty, tyx, tyy, v0.a,
                    bx0, bx1, by0, by1, sampling->quads.data(), cell.w + 1, cell.w, cell.h, v0.r, v0.g, v0.b,
                    {l0, l1, l2}, {}, {}, {}, {}, {}};
    const RasterVertex* ends[3][2] = {{&v1, &v2}, {&v2, &v0}, {&v0, &v1}};
    const bool tl[3] = {tl0, tl1, tl2};
    for (int e = 0; e < 3; ++e) {
      lit.ax[e] = ends[e][0]->x;
      lit.ay[e] = ends[e][0]->y;
      lit.bxMinusAx[e] = ends[e][1]->x - ends[e][0]->x;
      lit.byMinusAy[e] = ends[e][1]->y - ends[e][0]->y;
      lit.topLeft[e] = tl[e];
    }
    AddLitTriangleAvx2(surface, lit);
    return;
  }
  for (int y = minY; y <= maxY; ++y) {
    const float py = y + 0.5f;
    int from = minX, to = maxX;
    for (const EdgeLine& l : {l0, l1, l2}) NarrowRowSpan(l.a, l.inverse, l.b * py + l.c, &from, &to);
    if (from > to) continue;
    // Each edge function is monotonic along the row (so is every rounding step of it), so the
    // pixels inside make one run: find its ends, and every pixel between is inside.
    auto inside = [&](int x) {
      const float px = x + 0.5f;
      const float w0 = Edge(v1, v2, px, py), w1 = Edge(v2, v0, px, py), w2 = Edge(v0, v1, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) return false;
      return !((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2));
    };
    while (from <= to && !inside(from)) ++from;
    while (to >= from && !inside(to)) --to;
    if (from > to) continue;
    uint32_t* row = SurfaceRow(surface, y);
    const float oy = py - v0.y;
    for (int x = from; x <= to; ++x) {
      const float px = x + 0.5f;
      const float ox = px - v0.x;
      const float tx = v0.tx + txx * ox + txy * oy, ty = v0.ty + tyx * ox + tyy * oy;
      if (!(tx >= bx0 && tx < bx1 && ty >= by0 && ty < by1)) continue;  // nothing lit there
      const float a = v0.a + ax * ox + ay * oy;
      if (!(a > 0)) continue;
      const uint32_t t = SampleCell(sheet, cell, tx, ty);
      if (t == 0) continue;
      BlendPixel(&row[x], ((t >> 16) & 0xFF) * a * (v0.r + rx * ox + ry * oy),
                 ((t >> 8) & 0xFF) * a * (v0.g + gx * ox + gy * oy), (t & 0xFF) * a * (v0.b + bxx * ox + bxy * oy),
                 (t >> 24) / 255.0f * a, additive);
    }
  }
}

}  // namespace

void RasteriseStrip(SDL_Surface* surface, const TImage& image, int frame, bool additive, const GlowVertex* vertices,
                    int count) {
  const SDL_Rect& cell = image.cells[static_cast<size_t>(frame)];
  const CellBox& box = additive ? image.sampleAdd[static_cast<size_t>(frame)] : image.sampleBlend[static_cast<size_t>(frame)];
  if (box.Empty()) return;
  const CellSampling* sampling = image.sampling.empty() ? nullptr : &image.sampling[static_cast<size_t>(frame)];
  RasterVertex points[16];
  std::vector<RasterVertex> many;
  RasterVertex* p = points;
  if (count > 16) {
    many.resize(static_cast<size_t>(count));
    p = many.data();
  }
  bool flat = true;  // one colour and alpha over the whole strip
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    p[i] = RasterVertex{v.x, v.y, v.u * cell.w, v.v * cell.h,
                        ((v.argb >> 16) & 0xFF) / 255.0f, ((v.argb >> 8) & 0xFF) / 255.0f,
                        (v.argb & 0xFF) / 255.0f, ((v.argb >> 24) & 0xFF) / 255.0f};
    flat = flat && v.argb == vertices[0].argb;
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int i = 0; i + 2 < count; ++i)
    RasteriseTriangle(surface, *image.sheet, cell, box, sampling, flat, additive, p[i], p[i + 1], p[i + 2]);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace render
