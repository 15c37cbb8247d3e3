// Stamps: small strips in one colour along a screen axis (the stars) drawn from their texel
// values made once, in either tier (the AVX2 one adds them eight pixels at a time).
//
// A star is a glow strip of one shape drawn a hundred times a frame, only moved and coloured
// differently. Its texel values (the light before the colour) are rasterised once for each of
// 16 x 16 positions within a pixel and kept; each star then only lights and adds those values,
// moved to its nearest sixteenth of a pixel (so it lies within a thirty-second of a pixel of
// where the triangles would put it: rounding, but for a few tens of levels in the steep middle
// of the glow). Only strips along a screen axis are drawn so (stars, and the lines of pictures
// that do not turn), whatever else is drawn: a draw's pixels never depend on the other draws of
// its frame, nor on the frames before. Lines at any other angle are seldom drawn twice alike.
#include <cstring>
#include <unordered_map>

#include "render/render.h"

namespace render {
namespace {

constexpr int kStampSteps = 16;           // positions per pixel, along each axis
constexpr int kStampMaxExtent = 64;       // strips larger than this (in pixels) are drawn as triangles
constexpr int kStampMaxCorners = 8;       // a capped glow line has eight
constexpr size_t kStampBudget = 8u << 20; // bytes of stamps kept before the cache starts again
constexpr size_t kStampMaxShapes = 256;   // shapes kept before the cache starts again

// A strip's shape: its picture, its corners relative to the first one (in 64ths of a pixel) and
// its texture coordinates.
struct StampShape {
  const TImage* image = nullptr;
  int frame = 0, count = 0;
  int32_t offsets[2 * kStampMaxCorners] = {};
  uint32_t uv[2 * kStampMaxCorners] = {};
  bool operator==(const StampShape& o) const {
    return image == o.image && frame == o.frame && count == o.count &&
           std::memcmp(offsets, o.offsets, sizeof offsets) == 0 && std::memcmp(uv, o.uv, sizeof uv) == 0;
  }
};

struct StampSet {
  StampShape shape;
  std::unique_ptr<Stamp> stamps[kStampSteps * kStampSteps];
};

bool g_stampsAllowed = true;  // tests turn them off to compare with the triangles
std::unordered_map<uint64_t, std::unique_ptr<StampSet>> g_stampSets;  // by the shape's hash
size_t g_stampBytes = 0;

uint64_t HashShape(const StampShape& s) {
  uint64_t h = Mix(reinterpret_cast<uintptr_t>(s.image), static_cast<uint64_t>(s.frame) << 8 | static_cast<uint64_t>(s.count));
  for (int i = 0; i < 2 * s.count; ++i) h = Mix(Mix(h, static_cast<uint32_t>(s.offsets[i])), s.uv[i]);
  return h;
}

// The shape of a strip that can be drawn from stamps (small, in one colour, its corners on two
// columns or on two rows), with its first corner in sixteenths of a pixel (*qx, *qy); false for
// any other strip.
bool StampableShape(const DrawCommand& c, const GlowVertex* v, StampShape* shape, int64_t* qx, int64_t* qy) {
  if (c.count < 3 || c.count > static_cast<size_t>(kStampMaxCorners) || c.blend != SDL_BLENDMODE_ADD) return false;
  if (c.image->sampling.empty() || c.image->sampling[static_cast<size_t>(c.frame)].quads.empty()) return false;
  if ((v[0].argb >> 24) == 0) return false;
  if (!(std::fabs(v[0].x) < 1.0e6f) || !(std::fabs(v[0].y) < 1.0e6f)) return false;
  shape->image = c.image;
  shape->frame = c.frame;
  shape->count = static_cast<int>(c.count);
  for (int i = 0; i < shape->count; ++i) {
    if (v[i].argb != v[0].argb || !std::isfinite(v[i].u) || !std::isfinite(v[i].v)) return false;
    const float dx = v[i].x - v[0].x, dy = v[i].y - v[0].y;
    if (!(std::fabs(dx) <= kStampMaxExtent) || !(std::fabs(dy) <= kStampMaxExtent)) return false;
    // To the nearest 64th (the same way every time; no library call per corner).
    shape->offsets[2 * i] = static_cast<int32_t>(dx * 64.0f + (dx < 0 ? -0.5f : 0.5f));
    shape->offsets[2 * i + 1] = static_cast<int32_t>(dy * 64.0f + (dy < 0 ? -0.5f : 0.5f));
    std::memcpy(&shape->uv[2 * i], &v[i].u, 4);
    std::memcpy(&shape->uv[2 * i + 1], &v[i].v, 4);
  }
  // Along a screen axis: every corner on one of two columns, or on one of two rows.
  auto twoValues = [&](int axis) {
    int32_t a = shape->offsets[axis], b = a;
    for (int i = 1; i < shape->count; ++i) {
      const int32_t o = shape->offsets[2 * i + axis];
      if (o == a || o == b) continue;
      if (a != b) return false;
      b = o;
    }
    return true;
  };
  if (!twoValues(0) && !twoValues(1)) return false;
  *qx = std::llround(static_cast<double>(v[0].x) * kStampSteps);
  *qy = std::llround(static_cast<double>(v[0].y) * kStampSteps);
  return true;
}

// Rasterises the shape with its first corner at steps (sx, sy) / 16 within a pixel, in white, and
// keeps the texel values that are not 0.
std::unique_ptr<Stamp> MakeStamp(const StampShape& shape, int sx, int sy) {
  // The strip in stamp coordinates, its least corner at least two pixels from the edges.
  int lowX = 0, lowY = 0, highX = 0, highY = 0;
  for (int i = 0; i < shape.count; ++i) {
    lowX = std::min(lowX, shape.offsets[2 * i]);
    highX = std::max(highX, shape.offsets[2 * i]);
    lowY = std::min(lowY, shape.offsets[2 * i + 1]);
    highY = std::max(highY, shape.offsets[2 * i + 1]);
  }
  const int marginX = (-lowX + 63) / 64 + 2, marginY = (-lowY + 63) / 64 + 2;
  const int w = marginX + (highX + 63) / 64 + 4, h = marginY + (highY + 63) / 64 + 4;
  GlowVertex corners[kStampMaxCorners];
  for (int i = 0; i < shape.count; ++i) {
    GlowVertex& g = corners[i];
    g = GlowVertex{};
    g.x = static_cast<float>(marginX) + static_cast<float>(sx) / kStampSteps + shape.offsets[2 * i] / 64.0f;
    g.y = static_cast<float>(marginY) + static_cast<float>(sy) / kStampSteps + shape.offsets[2 * i + 1] / 64.0f;
    g.argb = 0xFFFFFFFFu;  // white: each channel of a pixel is its texel value
    std::memcpy(&g.u, &shape.uv[2 * i], 4);
    std::memcpy(&g.v, &shape.uv[2 * i + 1], 4);
  }
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), w, h, 32, w * 4, SDL_PIXELFORMAT_ARGB8888);
  if (!canvas) return nullptr;
  RasteriseStrip(canvas, *shape.image, shape.frame, true, corners, shape.count);
  SDL_FreeSurface(canvas);
  // Only the box of the lit pixels is kept.
  int x0 = w, x1 = -1, y0 = h, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixels[static_cast<size_t>(y) * w + x] & 0xFF) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  auto stamp = std::make_unique<Stamp>();
  if (x1 < 0) return stamp;  // nothing lit: an empty stamp draws nothing
  stamp->left = x0 - marginX;
  stamp->top = y0 - marginY;
  stamp->w = x1 - x0 + 1;
  stamp->h = y1 - y0 + 1;
  stamp->stride = (stamp->w + 7) & ~7;
  stamp->values.assign(static_cast<size_t>(stamp->stride) * stamp->h + 8, 0);
  for (int y = 0; y < stamp->h; ++y)
    for (int x = 0; x < stamp->w; ++x)
      stamp->values[static_cast<size_t>(y) * stamp->stride + x] =
          static_cast<uint8_t>(pixels[static_cast<size_t>(y0 + y) * w + x0 + x] & 0xFF);
  return stamp;
}

}  // namespace

void ChooseStamps(const DrawCommand* commands, size_t n, const uint8_t* skip, const GlowVertex* vertices,
                  std::vector<StampedDraw>* out) {
  out->assign(n, StampedDraw{});
  if (!g_stampsAllowed) return;
  if (g_stampBytes > kStampBudget || g_stampSets.size() >= kStampMaxShapes) {
    g_stampSets.clear();
    g_stampBytes = 0;
  }
  for (size_t i = 0; i < n; ++i) {
    if ((skip && skip[i]) || commands[i].count == 0) continue;
    StampShape shape;
    int64_t qx = 0, qy = 0;
    if (!StampableShape(commands[i], vertices + commands[i].first, &shape, &qx, &qy)) continue;
    std::unique_ptr<StampSet>& set = g_stampSets[HashShape(shape)];
    if (!set) {
      set = std::make_unique<StampSet>();
      set->shape = shape;
      g_stampBytes += sizeof(StampSet);
    }
    if (!(set->shape == shape)) continue;  // another shape with the same hash: drawn as triangles
    const int64_t cellX = qx >= 0 ? qx / kStampSteps : -((-qx + kStampSteps - 1) / kStampSteps);
    const int64_t cellY = qy >= 0 ? qy / kStampSteps : -((-qy + kStampSteps - 1) / kStampSteps);
    const int sx = static_cast<int>(qx - cellX * kStampSteps), sy = static_cast<int>(qy - cellY * kStampSteps);
    std::unique_ptr<Stamp>& stamp = set->stamps[sy * kStampSteps + sx];
    if (!stamp) {
      stamp = MakeStamp(shape, sx, sy);
      if (!stamp) continue;
      g_stampBytes += stamp->values.size() + sizeof(Stamp);
    }
    (*out)[i] = StampedDraw{stamp.get(), static_cast<int>(cellX), static_cast<int>(cellY),
                            vertices[commands[i].first].argb};
  }
}

// Adds a stamp's light in the strip's colour, as the triangles light their texel values:
// min(255, max((value * a) * colour + 0.5, 0)) per channel, saturating, on the pixels whose value
// is not 0 (their alpha byte cleared, as the triangles leave it).
void AddStamp(SDL_Surface* surface, const StampedDraw& d) {
  if (Avx2()) {
    AddStampAvx2(surface, d);
    return;
  }
  const Stamp& s = *d.stamp;
  const int left = d.x + s.left, top = d.y + s.top;
  const SDL_Rect& clip = surface->clip_rect;  // its rows only
  const int y0 = std::max(top, clip.y), y1 = std::min(top + s.h, clip.y + clip.h);
  const int x0 = std::max(left, 0), x1 = std::min(left + s.w, surface->w);  // columns [x0, x1)
  const float alpha = ((d.argb >> 24) & 0xFF) / 255.0f, red = ((d.argb >> 16) & 0xFF) / 255.0f;
  const float green = ((d.argb >> 8) & 0xFF) / 255.0f, blue = (d.argb & 0xFF) / 255.0f;
  for (int y = y0; y < y1; ++y) {
    uint32_t* line = SurfaceRow(surface, y);
    const uint8_t* values = &s.values[static_cast<size_t>(y - top) * s.stride];
    for (int x = x0; x < x1; ++x) {
      const uint8_t v = values[x - left];
      if (v == 0) continue;
      const float value = static_cast<float>(v) * alpha;
      AddLight(line + x, ClampByte(value * red) << 16 | ClampByte(value * green) << 8 | ClampByte(value * blue));
    }
  }
}

void SetStampsAllowed(bool on) {
  g_stampsAllowed = on;
  g_stampSets.clear();
  g_stampBytes = 0;
}

}  // namespace render
