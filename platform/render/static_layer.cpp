// The static layer. Under light blending every draw adds light that does not depend on what is
// underneath, and saturating additions of such light can be made in any order: a frame is the clamped sum of its
// draws. Much of a screen is drawn the same way frame after frame (the title, menus, texts), so
// the draws that repeat a draw of the previous frame are added up once into a layer, and a frame
// that has all of the layer's draws starts from a copy of the layer instead of from black; only
// the other draws are rasterised. The layer is made anew when one of its draws is missing or
// more draws have become repeats. Frames with any other blending are drawn as they come.
#include <cstring>

#include "render/render.h"
#include "sdl_internal.h"

namespace render {
namespace {

// A frame's draws kept to compare with the next frame's, with their strips' vertices.
struct DrawList {
  std::vector<DrawCommand> commands;
  std::vector<GlowVertex> vertices;
  std::vector<std::pair<uint64_t, uint32_t>> keys;  // (hash, index), sorted
};

inline uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

uint64_t HashCommand(const DrawCommand& c, const GlowVertex* vertices) {
  uint64_t h = Mix(reinterpret_cast<uintptr_t>(c.image), static_cast<uint64_t>(c.frame) << 8 | c.blend);
  if (c.count == 0) {
    h = Mix(h, uint64_t(Bits(c.x)) << 32 | Bits(c.y));
    h = Mix(h, uint64_t(Bits(c.rotation)) << 32 | Bits(c.alpha));
    h = Mix(h, uint64_t(uint32_t(c.red)) << 32 | uint32_t(c.green));
    return Mix(h, uint32_t(c.blue));
  }
  h = Mix(h, c.count);
  const GlowVertex* v = vertices + c.first;
  for (size_t i = 0; i < c.count; ++i) {
    h = Mix(h, uint64_t(Bits(v[i].x)) << 32 | Bits(v[i].y));
    h = Mix(h, uint64_t(Bits(v[i].u)) << 32 | Bits(v[i].v));
    h = Mix(h, v[i].argb);
  }
  return h;
}

bool SameCommand(const DrawCommand& a, const GlowVertex* va, const DrawCommand& b, const GlowVertex* vb) {
  if (a.image != b.image || a.frame != b.frame || a.blend != b.blend || a.count != b.count) return false;
  if (a.count > 0) return std::memcmp(va + a.first, vb + b.first, a.count * sizeof(GlowVertex)) == 0;
  return Bits(a.x) == Bits(b.x) && Bits(a.y) == Bits(b.y) && Bits(a.rotation) == Bits(b.rotation) &&
         Bits(a.alpha) == Bits(b.alpha) && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Pairs the draws of `a` with equal draws of `b`, each draw at most once: marks the paired ones
// (unpaired entries of the marks must be 0 on entry) and returns how many pairs there are. With
// `ageB`, the mark of a paired draw of `a` is one more than its partner's age (at most 255).
size_t PairDraws(const DrawList& a, std::vector<uint8_t>* markA, const DrawList& b, std::vector<uint8_t>* markB,
                 const std::vector<uint8_t>* ageB = nullptr) {
  size_t pairs = 0, i = 0, j = 0;
  while (i < a.keys.size() && j < b.keys.size()) {
    const uint64_t ha = a.keys[i].first, hb = b.keys[j].first;
    if (ha < hb) {
      ++i;
    } else if (hb < ha) {
      ++j;
    } else {
      size_t iEnd = i, jEnd = j;
      while (iEnd < a.keys.size() && a.keys[iEnd].first == ha) ++iEnd;
      while (jEnd < b.keys.size() && b.keys[jEnd].first == ha) ++jEnd;
      for (size_t p = i; p < iEnd; ++p) {
        const uint32_t ia = a.keys[p].second;
        for (size_t q = j; q < jEnd; ++q) {
          const uint32_t ib = b.keys[q].second;
          if ((*markB)[ib] || !SameCommand(a.commands[ia], a.vertices.data(), b.commands[ib], b.vertices.data()))
            continue;
          (*markA)[ia] = ageB ? static_cast<uint8_t>(std::min(254, static_cast<int>((*ageB)[ib])) + 1) : 1;
          (*markB)[ib] = 1;
          ++pairs;
          break;
        }
      }
      i = iEnd;
      j = jEnd;
    }
  }
  return pairs;
}

void KeyDraws(DrawList* list) {
  list->keys.resize(list->commands.size());
  for (size_t i = 0; i < list->commands.size(); ++i)
    list->keys[i] = {HashCommand(list->commands[i], list->vertices.data()), static_cast<uint32_t>(i)};
  std::sort(list->keys.begin(), list->keys.end());
}

// Copies the draws of `from` whose mark is set (all of them when marks is nullptr) into `to`.
void CopyDraws(const DrawList& from, const std::vector<uint8_t>* marks, DrawList* to) {
  to->commands.clear();
  to->vertices.clear();
  for (size_t i = 0; i < from.commands.size(); ++i) {
    if (marks && !(*marks)[i]) continue;
    DrawCommand c = from.commands[i];
    if (c.count > 0) {
      c.first = to->vertices.size();
      to->vertices.insert(to->vertices.end(), from.vertices.begin() + static_cast<ptrdiff_t>(from.commands[i].first),
                          from.vertices.begin() + static_cast<ptrdiff_t>(from.commands[i].first + c.count));
    }
    to->commands.push_back(c);
  }
  KeyDraws(to);
}

struct StaticLayer {
  DrawList draws;            // what it holds
  std::vector<uint32_t> pixels;
  SDL_Surface* surface = nullptr;  // over `pixels`, for the rasterisers
  int rowFrom = 0, rowTo = 0;      // the rows that may hold light: [rowFrom, rowTo)
  // Per row of those, the runs of pixels that hold light, to copy (the rest is black): pairs
  // [begin, end) of columns, rows one after the other, `runStart` where each row's begin.
  std::vector<std::pair<int, int>> runs;
  std::vector<size_t> runStart;
  bool valid = false;
};
StaticLayer g_layer;
DrawList g_current;   // this frame's draws (for the pairing)
DrawList g_previous;  // the previous frame's, drawn from black
// Per draw of this frame, in how many frames before it the draw was made just the same, one after
// the other (0 for a new draw; at most 255); the previous frame's, for its draws.
std::vector<uint8_t> g_age, g_previousAge;
// A draw joins the layer once it has been made the same in this many frames in a row: what
// flashes or changes every few frames stays out and does not make the layer again and again.
constexpr int kSettleFrames = 4;
std::vector<uint8_t> g_settled, g_inLayer, g_marksB;
bool g_layerEnabled = true;
sdlplat::StaticLayerCounts g_layerCounts;

// The rows [*y0, *y1] that a draw may write (a conservative box; all rows when unknown).
void DrawRows(const DrawCommand& c, const GlowVertex* vertices, int height, int* y0, int* y1) {
  float low = 0, high = 0;
  if (c.count > 0) {
    const GlowVertex* v = vertices + c.first;
    low = high = v[0].y;
    for (size_t i = 1; i < c.count; ++i) {
      low = std::min(low, v[i].y);
      high = std::max(high, v[i].y);
    }
  } else {
    const SDL_Rect& cell = c.image->cells[static_cast<size_t>(c.frame)];
    const float dx = std::max(c.image->handleX, cell.w - c.image->handleX);
    const float dy = std::max(c.image->handleY, cell.h - c.image->handleY);
    const float r = std::sqrt(dx * dx + dy * dy);
    low = c.y - r;
    high = c.y + r;
  }
  if (!(low == low) || !(high == high)) {  // NaN: the rasteriser decides
    *y0 = 0;
    *y1 = height - 1;
    return;
  }
  *y0 = std::max(0, PixelFloor(low) - 2);
  *y1 = std::min(height - 1, PixelCeil(high) + 2);
}

bool MakeLayerSurface(const SDL_Surface* like) {
  if (g_layer.surface && g_layer.surface->w == like->w && g_layer.surface->h == like->h &&
      g_layer.surface->format->format == like->format->format)
    return true;
  if (g_layer.surface) SDL_FreeSurface(g_layer.surface);
  g_layer.valid = false;
  g_layer.pixels.assign(static_cast<size_t>(like->w) * like->h, 0);
  g_layer.surface = SDL_CreateRGBSurfaceWithFormatFrom(g_layer.pixels.data(), like->w, like->h, 32, like->w * 4,
                                                       like->format->format);
  g_layer.rowFrom = g_layer.rowTo = 0;
  return g_layer.surface != nullptr;
}

// Makes the layer the sum of the draws of g_current marked in g_settled. Where the layer was
// valid, only the rows that the draws leaving or joining it reach are drawn again (when they are
// fewer than half of them): the other rows hold the same draws as before.
void RebuildLayer() {
  SDL_Surface* layer = g_layer.surface;
  const size_t w = static_cast<size_t>(layer->w);
  static DrawList old;
  static std::vector<uint8_t> markNew, markOld, changed;
  std::swap(old, g_layer.draws);
  CopyDraws(g_current, &g_settled, &g_layer.draws);
  const DrawList& now = g_layer.draws;
  changed.assign(static_cast<size_t>(layer->h), 0);
  int changedRows = 0;
  if (g_layer.valid) {
    markNew.assign(now.commands.size(), 0);
    markOld.assign(old.commands.size(), 0);
    PairDraws(now, &markNew, old, &markOld);
    auto mark = [&](const DrawList& list, const std::vector<uint8_t>& marks) {
      for (size_t i = 0; i < list.commands.size(); ++i) {
        if (marks[i]) continue;
        int y0 = 0, y1 = 0;
        DrawRows(list.commands[i], list.vertices.data(), layer->h, &y0, &y1);
        for (int y = y0; y <= y1; ++y) {
          changedRows += changed[static_cast<size_t>(y)] == 0;
          changed[static_cast<size_t>(y)] = 1;
        }
      }
    };
    mark(now, markNew);
    mark(old, markOld);
  }
  auto redraw = [&](int y0, int y1) {
    std::fill(g_layer.pixels.begin() + static_cast<ptrdiff_t>(y0 * w), g_layer.pixels.begin() + static_cast<ptrdiff_t>(y1 * w), 0u);
    const SDL_Rect rows{0, y0, layer->w, y1 - y0};
    SDL_SetClipRect(layer, &rows);
    RasteriseCommands(layer, now.commands.data(), now.commands.size(), nullptr, now.vertices.data());
    SDL_SetClipRect(layer, nullptr);
  };
  if (!g_layer.valid || changedRows * 2 > layer->h) {
    std::fill(g_layer.pixels.begin() + static_cast<ptrdiff_t>(g_layer.rowFrom * w),
              g_layer.pixels.begin() + static_cast<ptrdiff_t>(g_layer.rowTo * w), 0u);
    RasteriseCommands(layer, now.commands.data(), now.commands.size(), nullptr, now.vertices.data());
  } else {
    for (int y = 0; y < layer->h;) {
      if (!changed[static_cast<size_t>(y)]) {
        ++y;
        continue;
      }
      int end = y;
      while (end < layer->h && changed[static_cast<size_t>(end)]) ++end;
      redraw(y, end);
      y = end;
    }
  }
  // The lit runs of each row, in tiles of kRun pixels (gaps of black tiles are not copied).
  constexpr int kRun = 32;
  int from = layer->h, to = 0;
  g_layer.runs.clear();
  g_layer.runStart.assign(static_cast<size_t>(layer->h) + 1, 0);
  for (int y = 0; y < layer->h; ++y) {
    g_layer.runStart[static_cast<size_t>(y)] = g_layer.runs.size();
    const uint32_t* row = &g_layer.pixels[static_cast<size_t>(y) * w];
    for (int x0 = 0; x0 < layer->w; x0 += kRun) {
      const int x1 = std::min(layer->w, x0 + kRun);
      uint32_t any = 0;
      for (int x = x0; x < x1; ++x) any |= row[x];
      if (!any) continue;
      if (!g_layer.runs.empty() && g_layer.runStart[static_cast<size_t>(y)] < g_layer.runs.size() &&
          g_layer.runs.back().second == x0)
        g_layer.runs.back().second = x1;
      else
        g_layer.runs.emplace_back(x0, x1);
    }
    if (g_layer.runStart[static_cast<size_t>(y)] < g_layer.runs.size()) {
      from = std::min(from, y);
      to = y + 1;
    }
  }
  g_layer.runStart[static_cast<size_t>(layer->h)] = g_layer.runs.size();
  g_layer.rowFrom = std::min(from, to);
  g_layer.rowTo = to;
  g_layer.valid = true;
}


}  // namespace

void PutLayerBack(SDL_Surface* surface, bool useLayer, int x0, int x1, int y0, int y1) {
  auto* bytes = static_cast<unsigned char*>(surface->pixels);
  for (int y = y0; y < y1; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(bytes + static_cast<size_t>(y) * surface->pitch);
    int x = x0;
    if (useLayer && y >= g_layer.rowFrom && y < g_layer.rowTo) {
      const uint32_t* source = &g_layer.pixels[static_cast<size_t>(y) * surface->w];
      for (size_t r = g_layer.runStart[static_cast<size_t>(y)]; r < g_layer.runStart[static_cast<size_t>(y) + 1]; ++r) {
        const int from = std::max(x, g_layer.runs[r].first), to = std::min(x1, g_layer.runs[r].second);
        if (from >= to) {
          if (g_layer.runs[r].first >= x1) break;
          continue;
        }
        std::memset(out + x, 0, static_cast<size_t>(from - x) * 4);
        std::memcpy(out + from, source + from, static_cast<size_t>(to - from) * 4);
        x = to;
      }
    }
    std::memset(out + x, 0, static_cast<size_t>(x1 - x) * 4);
  }
}

bool RenderWithLayer(SDL_Surface* surface) {
  const std::vector<DrawCommand>& recorded = TheRecord().commands;
  if (!g_layerEnabled || recorded.empty()) return false;
  for (const DrawCommand& c : recorded)
    if (c.blend != SDL_BLENDMODE_ADD) return false;
  if (!MakeLayerSurface(surface)) return false;
  // This frame's draws, their repeats of the previous frame and the layer's draws among them.
  Recorded& record = TheRecord();
  g_current.commands.swap(record.commands);
  g_current.vertices.swap(record.vertices);
  KeyDraws(&g_current);
  const size_t n = g_current.commands.size();
  g_age.assign(n, 0);
  g_marksB.assign(g_previous.commands.size(), 0);
  if (g_previousAge.size() != g_previous.commands.size()) g_previousAge.assign(g_previous.commands.size(), 0);
  PairDraws(g_current, &g_age, g_previous, &g_marksB, &g_previousAge);
  g_settled.assign(n, 0);
  size_t settled = 0;
  for (size_t i = 0; i < n; ++i)
    if (g_age[i] >= kSettleFrames - 1) {
      g_settled[i] = 1;
      ++settled;
    }
  g_inLayer.assign(n, 0);
  bool useLayer = false;
  if (g_layer.valid) {
    g_marksB.assign(g_layer.draws.commands.size(), 0);
    const size_t held = PairDraws(g_current, &g_inLayer, g_layer.draws, &g_marksB);
    bool grown = false;  // a settled draw that the layer does not hold
    for (size_t i = 0; i < n && !grown; ++i) grown = g_settled[i] && !g_inLayer[i];
    useLayer = held == g_layer.draws.commands.size() && !grown;
  }
  if (!useLayer && settled > 0) {
    RebuildLayer();
    g_inLayer = g_settled;
    useLayer = true;
    ++g_layerCounts.builds;
  }
  if (useLayer) ++g_layerCounts.framesFromLayer;
  BeginTiles(surface, useLayer, g_layerCounts.builds);
  for (size_t i = 0; i < n; ++i)
    if (!useLayer || !g_inLayer[i]) MarkDrawn(surface, g_current.commands[i], g_current.vertices.data());
  RasteriseCommands(surface, g_current.commands.data(), n, useLayer ? g_inLayer.data() : nullptr,
                    g_current.vertices.data());
  EndTiles(surface, useLayer, g_layerCounts.builds);
  // The frame's draws go back to the record (more may follow before the next clear), and are
  // kept as the previous frame's.
  record.commands.swap(g_current.commands);
  record.vertices.swap(g_current.vertices);
  g_previous.commands.assign(record.commands.begin(), record.commands.end());
  g_previous.vertices.assign(record.vertices.begin(), record.vertices.end());
  g_previous.keys.swap(g_current.keys);
  g_previousAge.swap(g_age);
  return true;
}

}  // namespace render

namespace sdlplat {
StaticLayerCounts GetStaticLayerCounts() { return render::g_layerCounts; }

void SetStaticLayer(bool on) {
  using namespace render;
  ForgetTiles();
  g_layerEnabled = on;
  g_layer.valid = false;
  g_previous.commands.clear();
  g_previous.vertices.clear();
  g_previous.keys.clear();
  g_previousAge.clear();
}
}  // namespace sdlplat
