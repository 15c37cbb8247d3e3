// The SDL-renderer path: where SDL's renderer draws (with a graphics card, and wherever the
// user or the display asks for it), every draw goes straight to it as the game makes it:
// sprites with SDL_RenderCopyExF (turned about the handle, colour and alpha modulated), strips
// with SDL_RenderGeometry (textured, per-vertex colour); light blending is SDL_BLENDMODE_ADD.
// The in-memory renderer (render/) draws the same pictures (a test compares the two).
#include <SDL.h>

#include <vector>

#include "render/render.h"
#include "sdl_internal.h"

namespace {

// The sheet's texture for the current renderer (made on first use, again after a new renderer).
SDL_Texture* SheetTexture(SDL_Renderer* renderer, ImageSheet& sheet) {
  uint32_t gen = sdlplat::RendererGeneration();
  if (sheet.texture && sheet.generation == gen) return sheet.texture;
  // A texture of an older renderer went with it.
  sheet.texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                    sheet.width, sheet.height);
  sheet.generation = gen;
  if (!sheet.texture) return nullptr;
  SDL_UpdateTexture(sheet.texture, nullptr, sheet.argb.data(), sheet.width * 4);
  SDL_SetTextureScaleMode(sheet.texture, sheet.filtered ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  return sheet.texture;
}

}  // namespace

namespace sdlplat {

void RenderSprite(TImage* image, int frame, float x, float y, float rotation, float alpha, int red, int green,
                  int blue, SDL_BlendMode blend) {
  SDL_Renderer* renderer = Renderer();
  if (!renderer) return;
  SDL_Texture* texture = SheetTexture(renderer, *image->sheet);
  if (!texture) return;
  SDL_SetTextureColorMod(texture, render::ColorByte(red), render::ColorByte(green), render::ColorByte(blue));
  SDL_SetTextureAlphaMod(texture, render::AlphaByte(alpha));
  SDL_SetTextureBlendMode(texture, blend);
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  SDL_FRect dst{x - image->handleX, y - image->handleY, static_cast<float>(cell.w), static_cast<float>(cell.h)};
  SDL_FPoint centre{image->handleX, image->handleY};
  SDL_RenderCopyExF(renderer, texture, &cell, &dst, static_cast<double>(rotation), &centre, SDL_FLIP_NONE);
}

void RenderStrip(TImage* image, int frame, SDL_BlendMode blend, const GlowVertex* vertices, int count) {
  SDL_Renderer* renderer = Renderer();
  if (!renderer) return;
  SDL_Texture* texture = SheetTexture(renderer, *image->sheet);
  if (!texture) return;
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  const float sheetW = static_cast<float>(image->sheet->width);
  const float sheetH = static_cast<float>(image->sheet->height);
  std::vector<SDL_Vertex> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    SDL_Vertex& p = points[static_cast<size_t>(i)];
    p.position = SDL_FPoint{v.x, v.y};
    p.color = SDL_Color{static_cast<Uint8>(v.argb >> 16), static_cast<Uint8>(v.argb >> 8),
                        static_cast<Uint8>(v.argb), static_cast<Uint8>(v.argb >> 24)};
    p.tex_coord = SDL_FPoint{(static_cast<float>(cell.x) + v.u * static_cast<float>(cell.w)) / sheetW,
                             (static_cast<float>(cell.y) + v.v * static_cast<float>(cell.h)) / sheetH};
  }
  // The strip's triangles, each followed by an empty one (three times the same vertex). SDL's
  // software renderer draws two neighbouring triangles that make an axis-aligned rectangle as
  // one plain copy, which loses the per-vertex colours and can turn the texture; with an empty
  // triangle between them, every triangle is drawn as a triangle.
  std::vector<int> indices;
  indices.reserve(static_cast<size_t>(count - 2) * 6);
  for (int i = 0; i + 2 < count; ++i) {
    indices.push_back(i);
    indices.push_back(i + 1);
    indices.push_back(i + 2);
    indices.push_back(i);
    indices.push_back(i);
    indices.push_back(i);
  }
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, blend);
  SDL_RenderGeometry(renderer, texture, points.data(), count, indices.data(), static_cast<int>(indices.size()));
}

}  // namespace sdlplat
