// A recorded frame onto the memory surface, at its present or when it is read: with the static
// layer where it can be used (static_layer.cpp), else draw by draw from black; each draw from a
// stamp, as a strip or as a sprite, in the order recorded. Here too the choice of tier: the
// plain path, or the AVX2 kernels where the processor has them.
#include "render/render.h"
#include "sdl_internal.h"

namespace render {
namespace {

bool g_allowAvx2 = true;      // tests turn the AVX2 tier off to compare it with the plain path
bool g_turnFreeCells = true;  // tests turn it off to see what it changes

}  // namespace

bool Avx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_allowAvx2;
}

bool TurnFreeCells() { return g_turnFreeCells; }

void RasteriseCommands(SDL_Surface* surface, const DrawCommand* commands, size_t n, const uint8_t* skip,
                       const GlowVertex* vertices) {
  static std::vector<StampedDraw> stamps;
  ChooseStamps(commands, n, skip, vertices, &stamps);
  for (size_t i = 0; i < n; ++i) {
    if (skip && skip[i]) continue;
    const DrawCommand& c = commands[i];
    if (stamps[i].stamp)
      AddStamp(surface, stamps[i]);
    else if (c.count > 0)
      RasteriseStrip(surface, *c.image, c.frame, c.blend == SDL_BLENDMODE_ADD, vertices + c.first,
                     static_cast<int>(c.count));
    else
      RasteriseSprite(surface, c);
  }
}

void RenderRecorded() {
  SDL_Renderer* renderer = sdlplat::Renderer();
  SDL_Surface* surface = sdlplat::DrawingSurface();
  if (!renderer || !surface) return;
  Recorded& record = TheRecord();
  if (!record.surfaceStale && record.rendered == record.commands.size()) return;  // nothing new
  SDL_RenderFlush(renderer);  // (SDL's renderer only clears and reads this surface)
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  if (record.surfaceStale && record.rendered == 0 && RenderWithLayer(surface)) {
    record.surfaceStale = false;
  } else {
    if (record.surfaceStale || record.rendered < record.commands.size()) ForgetTiles();  // drawn some other way
    if (record.surfaceStale) {
      for (int y = 0; y < surface->h; ++y) std::fill_n(SurfaceRow(surface, y), surface->w, 0u);
      record.surfaceStale = false;
    }
    RasteriseCommands(surface, record.commands.data() + record.rendered, record.commands.size() - record.rendered,
                      nullptr, record.vertices.data());
  }
  record.rendered = record.commands.size();
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

}  // namespace render

namespace sdlplat {
void RenderRecordedNow() { render::RenderRecorded(); }

void SurfaceReplaced() {
  render::ForgetTiles();
  render::TheRecord().rendered = 0;
  render::TheRecord().surfaceStale = true;
}

void SetDrawingAvx2(bool on) { render::g_allowAvx2 = on; }
void SetTurnFreeCells(bool on) { render::g_turnFreeCells = on; }
void SetDrawingStamps(bool on) { render::SetStampsAllowed(on); }
}  // namespace sdlplat
