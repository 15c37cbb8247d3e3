// The parts of the memory surface that changed. A frame drawn with the static layer starts from
// the layer; the surface still holds the previous frame, so only the tiles (16 x 16 pixels) that
// the previous frame drew beyond the layer are put back, and only the tiles changed since the
// last present are sent to the window (SDL_UpdateWindowSurfaceRects): on the title screen a few
// per cent of the window instead of all of it.
#include <cstring>

#include "render/render.h"
#include "sdl_internal.h"

namespace render {
namespace {

// The back buffer in tiles: which tiles the last frame drawn with the layer path touched beyond
// the layer (the rest of the surface holds the layer, or black, as it is).
struct TileState {
  bool valid = false;
  const SDL_Surface* surface = nullptr;
  const void* pixels = nullptr;
  int w = 0, h = 0, tilesX = 0, tilesY = 0;
  bool useLayer = false;
  int64_t build = -1;
  bool all = false;               // a draw of unknown extent: every tile counts as drawn
  std::vector<uint8_t> drawn;     // this frame's tiles drawn beyond the layer
  // The tiles changed since the surface was last shown (see ChangedRects); all of them when
  // `pendingAll`.
  std::vector<uint8_t> pending;
  bool pendingAll = true;
};
TileState g_tiles;

}  // namespace

void ForgetTiles() {
  g_tiles.valid = false;
  g_tiles.pendingAll = true;
}

namespace {

// Marks the tiles of a box (with a margin beyond the pixels a rasteriser may touch in it).
void MarkBox(const SDL_Surface* surface, float x0, float y0, float x1, float y1) {
  const float margin = 4.0f;
  if (x1 + margin < 0 || y1 + margin < 0 || x0 - margin > surface->w || y0 - margin > surface->h) return;
  const int tx0 = static_cast<int>(std::max(0.0f, x0 - margin)) / kTile;
  const int ty0 = static_cast<int>(std::max(0.0f, y0 - margin)) / kTile;
  const int tx1 = static_cast<int>(std::min(static_cast<float>(surface->w - 1), x1 + margin)) / kTile;
  const int ty1 = static_cast<int>(std::min(static_cast<float>(surface->h - 1), y1 + margin)) / kTile;
  for (int ty = ty0; ty <= ty1; ++ty)
    std::memset(&g_tiles.drawn[static_cast<size_t>(ty) * g_tiles.tilesX + tx0], 1, static_cast<size_t>(tx1 - tx0 + 1));
}

}  // namespace

// A strip's triangles' boxes, a sprite's box.
void MarkDrawn(const SDL_Surface* surface, const DrawCommand& c, const GlowVertex* vertices) {
  if (c.count > 0) {
    const GlowVertex* v = vertices + c.first;
    for (size_t i = 0; i < c.count; ++i)
      if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y)) {
        g_tiles.all = true;
        return;
      }
    for (size_t i = 0; i + 2 < c.count; ++i)
      if ((v[i].argb | v[i + 1].argb | v[i + 2].argb) >> 24)  // three corners without light draw nothing
        MarkBox(surface, std::min({v[i].x, v[i + 1].x, v[i + 2].x}), std::min({v[i].y, v[i + 1].y, v[i + 2].y}),
              std::max({v[i].x, v[i + 1].x, v[i + 2].x}), std::max({v[i].y, v[i + 1].y, v[i + 2].y}));
    return;
  }
  // Any turn of the lit box about the handle stays within its farthest corner's distance.
  if (!std::isfinite(c.x) || !std::isfinite(c.y)) return;  // such a sprite draws nothing
  const CellBox& box = c.image->sampleAdd[static_cast<size_t>(c.frame)];
  const float hx = c.image->handleX, hy = c.image->handleY;
  const float dx = std::max(std::fabs(box.x0 - hx), std::fabs(box.x1 - hx));
  const float dy = std::max(std::fabs(box.y0 - hy), std::fabs(box.y1 - hy));
  const float r = std::sqrt(dx * dx + dy * dy);
  if (!std::isfinite(r)) {
    g_tiles.all = true;
    return;
  }
  MarkBox(surface, c.x - r, c.y - r, c.x + r, c.y + r);
}

namespace {

// Puts back the tiles marked in `drawn` (tilesX by tilesY), a run of neighbours at a time, on
// pixel rows [y0, y1).
void RestoreTiles(SDL_Surface* surface, bool useLayer, const std::vector<uint8_t>& drawn, int tilesX, int tilesY,
                  int y0, int y1) {
  for (int ty = std::max(0, y0 / kTile); ty < tilesY && ty * kTile < y1; ++ty) {
    const uint8_t* row = &drawn[static_cast<size_t>(ty) * tilesX];
    const int rowFrom = std::max(y0, ty * kTile), rowTo = std::min({y1, surface->h, (ty + 1) * kTile});
    for (int tx = 0; tx < tilesX;) {
      if (!row[tx]) {
        ++tx;
        continue;
      }
      int end = tx;
      while (end < tilesX && row[end]) ++end;
      PutLayerBack(surface, useLayer, tx * kTile, std::min(surface->w, end * kTile), rowFrom, rowTo);
      tx = end;
    }
  }
}

// to[i] |= from[i] for every tile (the vectors are as long as each other).
void OrMarks(std::vector<uint8_t>* to, const std::vector<uint8_t>& from) {
  const size_t n = std::min(to->size(), from.size());
  for (size_t i = 0; i < n; ++i) (*to)[i] |= from[i];
}

}  // namespace

void BeginTiles(SDL_Surface* surface, bool useLayer, int64_t build) {
  const int tilesX = (surface->w + kTile - 1) / kTile, tilesY = (surface->h + kTile - 1) / kTile;
  const bool known = g_tiles.valid && g_tiles.surface == surface && g_tiles.pixels == surface->pixels &&
                     g_tiles.w == surface->w && g_tiles.h == surface->h && g_tiles.useLayer == useLayer &&
                     g_tiles.build == build && !g_tiles.all;
  if (known)
    RestoreTiles(surface, useLayer, g_tiles.drawn, g_tiles.tilesX, g_tiles.tilesY, 0, surface->h);
  else
    PutLayerBack(surface, useLayer, 0, surface->w, 0, surface->h);
  if (!known) g_tiles.pendingAll = true;
  if (g_tiles.pending.size() != static_cast<size_t>(tilesX) * tilesY) {
    g_tiles.pending.assign(static_cast<size_t>(tilesX) * tilesY, 0);
    g_tiles.pendingAll = true;
  }
  if (known)  // the tiles put back changed
    OrMarks(&g_tiles.pending, g_tiles.drawn);
  g_tiles.drawn.assign(static_cast<size_t>(tilesX) * tilesY, 0);
  g_tiles.all = false;
  g_tiles.tilesX = tilesX;
  g_tiles.tilesY = tilesY;
}

void EndTiles(SDL_Surface* surface, bool useLayer, int64_t build) {
  OrMarks(&g_tiles.pending, g_tiles.drawn);
  if (g_tiles.all) g_tiles.pendingAll = true;
  g_tiles.valid = true;
  g_tiles.surface = surface;
  g_tiles.pixels = surface->pixels;
  g_tiles.w = surface->w;
  g_tiles.h = surface->h;
  g_tiles.useLayer = useLayer;
  g_tiles.build = build;
}

}  // namespace render

namespace sdlplat {
bool ChangedRects(std::vector<SDL_Rect>* rects) {
  using namespace render;
  rects->clear();
  const size_t count = static_cast<size_t>(g_tiles.tilesX) * g_tiles.tilesY;
  const bool known = !g_tiles.pendingAll && g_tiles.valid && g_tiles.surface == DrawingSurface() &&
                     g_tiles.pending.size() == count;
  if (known) {
    for (int ty = 0; ty < g_tiles.tilesY; ++ty) {
      const uint8_t* row = &g_tiles.pending[static_cast<size_t>(ty) * g_tiles.tilesX];
      for (int tx = 0; tx < g_tiles.tilesX;) {
        if (!row[tx]) {
          ++tx;
          continue;
        }
        int end = tx;
        while (end < g_tiles.tilesX && row[end]) ++end;
        const int y0 = ty * kTile, y1 = std::min(g_tiles.h, y0 + kTile);
        const int x0 = tx * kTile, x1 = std::min(g_tiles.w, end * kTile);
        rects->push_back(SDL_Rect{x0, y0, x1 - x0, y1 - y0});
        tx = end;
      }
    }
  }
  std::fill(g_tiles.pending.begin(), g_tiles.pending.end(), 0);
  g_tiles.pendingAll = false;
  return known;
}
}  // namespace sdlplat
