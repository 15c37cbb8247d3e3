// The game's drawing operations (DrawImageFrame, DrawTexturedStrip, the drawing colour, alpha,
// rotation and blend) and the reading of the back buffer (CaptureBackBuffer, BackBufferPixel).
// Each draw goes one of two ways: recorded for the in-memory renderer (render/) where the back
// buffer is a memory surface, or straight to SDL's renderer (sdl_renderer_path.cpp).
#include <png.h>

#include <cstring>
#include <vector>

#include "render/render.h"
#include "sdl_internal.h"

namespace {

float g_alpha = 1.0f;
float g_rotation = 0.0f;
int g_blend = 0;
int g_red = 255, g_green = 255, g_blue = 255;

bool ValidFrame(const TImage* image, int frame) {
  return image && frame >= 0 && static_cast<size_t>(frame) < image->cells.size();
}

SDL_BlendMode CurrentBlend() { return g_blend == kBlendLight ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

// The whole back buffer as 8-bit RGB rows.
bool ReadBackBuffer(std::vector<unsigned char>* rgb, int* width, int* height) {
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return false;
  if (render::Recording()) render::RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) {
    *width = surface->w;
    *height = surface->h;
    rgb->resize(static_cast<size_t>(surface->w) * surface->h * 3);
    for (int y = 0; y < surface->h; ++y) {
      const uint32_t* row = render::SurfaceRow(surface, y);
      unsigned char* out = rgb->data() + static_cast<size_t>(y) * surface->w * 3;
      for (int x = 0; x < surface->w; ++x) {
        out[x * 3] = static_cast<unsigned char>(row[x] >> 16);
        out[x * 3 + 1] = static_cast<unsigned char>(row[x] >> 8);
        out[x * 3 + 2] = static_cast<unsigned char>(row[x]);
      }
    }
    return true;
  }
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  rgb->resize(static_cast<size_t>(w) * h * 3);
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb->data(), w * 3) != 0) return false;
  *width = w;
  *height = h;
  return true;
}

}  // namespace

namespace sdlplat {
void ResetDrawingState() {
  g_alpha = 1.0f;
  g_rotation = 0.0f;
  g_blend = 0;
  g_red = g_green = g_blue = 255;
}
}  // namespace sdlplat

void DrawImageFrame(TImage* image, float x, float y, int frame) {
  if (DrawImageHooked(image, x, y, frame)) return;
  if (!ValidFrame(image, frame)) return;
  if (render::Recording())
    render::Record(render::DrawCommand{image, frame, CurrentBlend(), x, y, g_rotation, g_alpha, g_red, g_green,
                                       g_blue, 0, 0});
  else
    sdlplat::RenderSprite(image, frame, x, y, g_rotation, g_alpha, g_red, g_green, g_blue, CurrentBlend());
}

void SetDrawingColor(int r, int g, int b) {
  g_red = r;
  g_green = g;
  g_blue = b;
}
void SetDrawingAlpha(float alpha) { g_alpha = alpha; }
void SetDrawingRotation(float degrees) { g_rotation = degrees; }
void SetDrawingBlend(int mode) { g_blend = mode; }
float GetDrawingAlpha() { return g_alpha; }
float GetDrawingRotation() { return g_rotation; }
void GetDrawingColor(int* r, int* g, int* b) {
  if (r) *r = g_red;
  if (g) *g = g_green;
  if (b) *b = g_blue;
}
int GetDrawingBlend() { return g_blend; }

void DrawTexturedStrip(TImage* image, int frame, const GlowVertex* vertices, int count) {
  if (!ValidFrame(image, frame) || !vertices || count < 3) return;
  // A strip with no direction (both ends at one point) comes with undefined positions.
  bool seen = false;  // a strip whose every corner has alpha 0 draws nothing (half the stars)
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) return;
    seen = seen || (v.argb >> 24) != 0;
  }
  if (!seen) return;
  // The game's geometry counts pixel centres at whole coordinates (a line along y = 100 runs
  // through the middle of pixel row 100); the renderers here put them half a pixel further on.
  // Shift every vertex by half a pixel, or a thin line lying on whole coordinates falls between
  // two pixel rows and loses its bright core.
  if (render::Recording()) {
    std::vector<GlowVertex>& kept = render::TheRecord().vertices;
    const size_t first = kept.size();
    kept.insert(kept.end(), vertices, vertices + count);
    for (size_t i = first; i < kept.size(); ++i) {
      kept[i].x += 0.5f;
      kept[i].y += 0.5f;
    }
    render::Record(render::DrawCommand{image, frame, CurrentBlend(), 0, 0, 0, 0, 0, 0, 0, first,
                                       static_cast<size_t>(count)});
    return;
  }
  static std::vector<GlowVertex> shifted;
  shifted.assign(vertices, vertices + count);
  for (GlowVertex& v : shifted) {
    v.x += 0.5f;
    v.y += 0.5f;
  }
  sdlplat::RenderStrip(image, frame, CurrentBlend(), shifted.data(), count);
}

bool CaptureBackBuffer(const std::string& pngPath) {
  std::vector<unsigned char> rgb;
  int w = 0, h = 0;
  if (!ReadBackBuffer(&rgb, &w, &h)) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGB;
  bool ok = png_image_write_to_file(&image, pngPath.c_str(), 0, rgb.data(), w * 3, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

uint32_t BackBufferPixel(int x, int y) {
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) return 0;
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return 0;
  if (render::Recording()) render::RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) return render::SurfaceRow(surface, y)[x] & 0xFFFFFFu;
  uint32_t pixel = 0;
  SDL_Rect r{x, y, 1, 1};
  if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return 0;
  return pixel & 0xFFFFFFu;
}
