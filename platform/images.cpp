// Images (PNG decoding, masking, cells, handles), sprite and strip drawing, back-buffer capture.
#include <png.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform.h"
#include "sdl_internal.h"

// One decoded picture, shared by every image loaded from the same bytes with the same flags.
struct ImageSheet {
  int width = 0, height = 0;
  std::vector<uint32_t> argb;  // after masking, 0xAARRGGBB
  bool filtered = false;
  SDL_Texture* texture = nullptr;  // belongs to the renderer of generation `generation`
  uint32_t generation = 0;
};

struct TImage {
  std::shared_ptr<ImageSheet> sheet;
  int cellWidth = 0, cellHeight = 0;
  std::vector<SDL_Rect> cells;
  float handleX = 0, handleY = 0;
};

namespace {

float g_alpha = 1.0f;
float g_rotation = 0.0f;
int g_blend = 0;
int g_red = 255, g_green = 255, g_blue = 255;

using SheetKey = std::tuple<const unsigned char*, int, int>;
std::map<SheetKey, std::shared_ptr<ImageSheet>> g_sheets;
std::vector<std::unique_ptr<TImage>> g_images;  // images live for the whole process

// ---- Headless: drawing recorded since the last clear -----------------------------------------
struct DrawCommand {
  TImage* image;  // images are never freed, so the pointer stays good
  int frame;
  SDL_BlendMode blend;
  // A sprite:
  float x, y, rotation, alpha;
  int red, green, blue;
  // A strip (count 0 for a sprite): vertices [first, first + count) of g_stripVertices.
  size_t first, count;
};
std::vector<DrawCommand> g_commands;
std::vector<GlowVertex> g_stripVertices;
size_t g_rendered = 0;        // commands already on the surface
bool g_surfaceStale = true;   // the surface must be cleared before they are rendered
constexpr size_t kMaxRecorded = 200000;  // past this, render what is recorded (a frame never cleared)

// ---- PNG decoding ------------------------------------------------------------------------------
struct MemoryReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->size - reader->pos < count) png_error(png, "truncated picture");
  std::memcpy(out, reader->data + reader->pos, count);
  reader->pos += count;
}

void IgnoreWarning(png_structp, png_const_charp) {}

struct DecodedPicture {
  png_uint_32 width = 0, height = 0;
  bool hasAlpha = false;
  std::vector<unsigned char> rgba;  // 8-bit R, G, B, A
  std::vector<png_bytep> rows;
};

// Decodes any PNG (grey, grey + alpha, RGB, RGBA, palette; 1 to 16 bits) into 8-bit RGBA.
// Only plain C locals live in this frame, so libpng's long jump on an error is safe here.
bool DecodePng(const unsigned char* data, size_t size, DecodedPicture* out) {
  if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, IgnoreWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  MemoryReader reader{data, size, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, 16384, 16384);
  png_set_read_fn(png, &reader, ReadFromMemory);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  int colorType = png_get_color_type(png, info);
  int depth = png_get_bit_depth(png, info);
  bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  out->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!out->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected layout");
  out->width = w;
  out->height = h;
  out->rgba.resize(static_cast<size_t>(w) * h * 4);
  out->rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) out->rows[y] = out->rgba.data() + static_cast<size_t>(y) * w * 4;
  png_read_image(png, out->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

std::shared_ptr<ImageSheet> LoadSheet(const std::string& name, int flags) {
  const unsigned char* data = EmbeddedFileData(name);
  int size = EmbeddedFileSize(name);
  if (!data || size <= 0) return nullptr;
  int keyFlags = flags & (kImageMasked | kImageFiltered);
  SheetKey key{data, size, keyFlags};
  auto it = g_sheets.find(key);
  if (it != g_sheets.end()) return it->second;

  DecodedPicture picture;
  if (!DecodePng(data, static_cast<size_t>(size), &picture)) return nullptr;
  auto sheet = std::make_shared<ImageSheet>();
  sheet->width = static_cast<int>(picture.width);
  sheet->height = static_cast<int>(picture.height);
  sheet->filtered = (flags & kImageFiltered) != 0;
  bool mask = (flags & kImageMasked) != 0 && !picture.hasAlpha;
  size_t n = static_cast<size_t>(sheet->width) * sheet->height;
  sheet->argb.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = &picture.rgba[i * 4];
    uint32_t a = p[3];
    if (mask && p[0] == 0 && p[1] == 0 && p[2] == 0) a = 0;
    sheet->argb[i] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  g_sheets[key] = sheet;
  return sheet;
}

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

TImage* MakeImage(std::shared_ptr<ImageSheet> sheet, int cellWidth, int cellHeight, int firstCell,
                  int cellCount) {
  if (!sheet || cellWidth <= 0 || cellHeight <= 0 || firstCell < 0 || cellCount <= 0) return nullptr;
  int columns = sheet->width / cellWidth;
  int rows = sheet->height / cellHeight;
  int total = columns * rows;
  if (firstCell >= total) return nullptr;
  int count = std::min(cellCount, total - firstCell);
  auto image = std::make_unique<TImage>();
  image->sheet = std::move(sheet);
  image->cellWidth = cellWidth;
  image->cellHeight = cellHeight;
  for (int i = firstCell; i < firstCell + count; ++i)
    image->cells.push_back(SDL_Rect{(i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight});
  g_images.push_back(std::move(image));
  return g_images.back().get();
}

bool ValidFrame(const TImage* image, int frame) {
  return image && frame >= 0 && static_cast<size_t>(frame) < image->cells.size();
}

SDL_BlendMode CurrentBlend() { return g_blend == kBlendLight ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND; }

Uint8 ColorByte(int v) { return static_cast<Uint8>(std::max(0, std::min(255, v))); }

Uint8 AlphaByte(float alpha) {
  return static_cast<Uint8>(std::lround(std::max(0.0f, std::min(1.0f, alpha)) * 255.0f));
}

// ---- Headless strips: our own rasteriser -------------------------------------------------------
// SDL's software renderer samples triangles at truncated texel positions without filtering,
// which shifts and dims the glow; headless frames are what the tests and captures look at, so
// strips are drawn here with pixel-centre sampling, bilinear filtering for filtered images,
// smooth vertex colours and the top-left fill rule (shared edges are drawn once).
struct RasterVertex {
  float x, y;       // screen
  float tx, ty;     // texel units of the sheet
  float r, g, b, a; // 0..1
};

struct Texel {
  float r, g, b, a;  // 0..255
};

Texel SampleSheet(const ImageSheet& sheet, const SDL_Rect& cell, float tx, float ty) {
  auto at = [&](int x, int y) {
    x = std::max(cell.x, std::min(cell.x + cell.w - 1, x));
    y = std::max(cell.y, std::min(cell.y + cell.h - 1, y));
    uint32_t p = sheet.argb[static_cast<size_t>(y) * sheet.width + x];
    return Texel{float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF), float(p >> 24)};
  };
  if (!sheet.filtered) return at(static_cast<int>(std::floor(tx)), static_cast<int>(std::floor(ty)));
  float sx = tx - 0.5f, sy = ty - 0.5f;
  int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
  float fx = sx - x0, fy = sy - y0;
  Texel a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  auto mix = [&](float p, float q, float r, float t) {
    return (p * (1 - fx) + q * fx) * (1 - fy) + (r * (1 - fx) + t * fx) * fy;
  };
  return Texel{mix(a.r, b.r, c.r, d.r), mix(a.g, b.g, c.g, d.g), mix(a.b, b.b, c.b, d.b), mix(a.a, b.a, c.a, d.a)};
}

// Edge function: > 0 when p lies to the left of a->b (clockwise screen order positive).
inline float Edge(const RasterVertex& a, const RasterVertex& b, float px, float py) {
  return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Top-left rule for edges of a triangle with positive area in screen coordinates (y down).
inline bool TopLeft(const RasterVertex& a, const RasterVertex& b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  return (dy == 0 && dx < 0) || dy > 0;
}

void RasteriseTriangle(SDL_Surface* surface, const ImageSheet& sheet, const SDL_Rect& cell, bool additive,
                       RasterVertex v0, RasterVertex v1, RasterVertex v2) {
  float area = Edge(v0, v1, v2.x, v2.y);
  if (!(std::fabs(area) > 1e-6f)) return;  // empty (or undefined) triangle
  if (area < 0) {
    std::swap(v1, v2);
    area = -area;
  }
  int minX = std::max(0, static_cast<int>(std::floor(std::min({v0.x, v1.x, v2.x}))));
  int maxX = std::min(surface->w - 1, static_cast<int>(std::ceil(std::max({v0.x, v1.x, v2.x}))));
  int minY = std::max(0, static_cast<int>(std::floor(std::min({v0.y, v1.y, v2.y}))));
  int maxY = std::min(surface->h - 1, static_cast<int>(std::ceil(std::max({v0.y, v1.y, v2.y}))));
  bool tl0 = TopLeft(v1, v2), tl1 = TopLeft(v2, v0), tl2 = TopLeft(v0, v1);
  for (int y = minY; y <= maxY; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                static_cast<size_t>(y) * surface->pitch);
    float py = y + 0.5f;
    for (int x = minX; x <= maxX; ++x) {
      float px = x + 0.5f;
      float w0 = Edge(v1, v2, px, py), w1 = Edge(v2, v0, px, py), w2 = Edge(v0, v1, px, py);
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      if ((w0 == 0 && !tl0) || (w1 == 0 && !tl1) || (w2 == 0 && !tl2)) continue;
      w0 /= area;
      w1 /= area;
      w2 /= area;
      float tx = w0 * v0.tx + w1 * v1.tx + w2 * v2.tx;
      float ty = w0 * v0.ty + w1 * v1.ty + w2 * v2.ty;
      Texel t = SampleSheet(sheet, cell, tx, ty);
      float r = t.r * (w0 * v0.r + w1 * v1.r + w2 * v2.r);
      float g = t.g * (w0 * v0.g + w1 * v1.g + w2 * v2.g);
      float b = t.b * (w0 * v0.b + w1 * v1.b + w2 * v2.b);
      float a = t.a / 255.0f * (w0 * v0.a + w1 * v1.a + w2 * v2.a);
      uint32_t d = row[x];
      float dr = float((d >> 16) & 0xFF), dg = float((d >> 8) & 0xFF), db = float(d & 0xFF);
      if (additive) {
        dr += r * a;
        dg += g * a;
        db += b * a;
      } else {
        dr = r * a + dr * (1 - a);
        dg = g * a + dg * (1 - a);
        db = b * a + db * (1 - a);
      }
      auto byte = [](float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))); };
      row[x] = (byte(dr) << 16) | (byte(dg) << 8) | byte(db);
    }
  }
}

void RasteriseStrip(SDL_Surface* surface, TImage* image, int frame, SDL_BlendMode blend,
                    const GlowVertex* vertices, int count) {
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  std::vector<RasterVertex> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    points[static_cast<size_t>(i)] =
        RasterVertex{v.x, v.y, cell.x + v.u * cell.w, cell.y + v.v * cell.h,
                     ((v.argb >> 16) & 0xFF) / 255.0f, ((v.argb >> 8) & 0xFF) / 255.0f,
                     (v.argb & 0xFF) / 255.0f, ((v.argb >> 24) & 0xFF) / 255.0f};
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int i = 0; i + 2 < count; ++i)
    RasteriseTriangle(surface, *image->sheet, cell, blend == SDL_BLENDMODE_ADD, points[static_cast<size_t>(i)],
                      points[static_cast<size_t>(i) + 1], points[static_cast<size_t>(i) + 2]);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void RenderStrip(SDL_Renderer* renderer, TImage* image, int frame, SDL_BlendMode blend,
                 const GlowVertex* vertices, int count) {
  if (!renderer) return;
  if (SDL_Surface* surface = sdlplat::HeadlessSurface()) {
    SDL_RenderFlush(renderer);  // what was queued before goes underneath
    RasteriseStrip(surface, image, frame, blend, vertices, count);
    return;
  }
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

void RenderCommand(SDL_Renderer* renderer, const DrawCommand& c) {
  if (!renderer) return;
  if (c.count > 0) {
    RenderStrip(renderer, c.image, c.frame, c.blend, &g_stripVertices[c.first], static_cast<int>(c.count));
    return;
  }
  SDL_Texture* texture = SheetTexture(renderer, *c.image->sheet);
  if (!texture) return;
  SDL_SetTextureColorMod(texture, ColorByte(c.red), ColorByte(c.green), ColorByte(c.blue));
  SDL_SetTextureAlphaMod(texture, AlphaByte(c.alpha));
  SDL_SetTextureBlendMode(texture, c.blend);
  const SDL_Rect& cell = c.image->cells[static_cast<size_t>(c.frame)];
  SDL_FRect dst{c.x - c.image->handleX, c.y - c.image->handleY, static_cast<float>(cell.w),
                static_cast<float>(cell.h)};
  SDL_FPoint centre{c.image->handleX, c.image->handleY};
  SDL_RenderCopyExF(renderer, texture, &cell, &dst, static_cast<double>(c.rotation), &centre, SDL_FLIP_NONE);
}

// Headless: renders what was recorded and not rendered yet.
void RenderRecorded() {
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return;
  if (g_surfaceStale) {
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    g_surfaceStale = false;
  }
  for (; g_rendered < g_commands.size(); ++g_rendered) RenderCommand(renderer, g_commands[g_rendered]);
  SDL_RenderFlush(renderer);
}

void Record(const DrawCommand& c) {
  g_commands.push_back(c);
  if (g_commands.size() >= kMaxRecorded) {
    RenderRecorded();
    g_commands.clear();
    g_stripVertices.clear();
    g_rendered = 0;
  }
}

// The whole back buffer as 8-bit RGB rows.
bool ReadBackBuffer(std::vector<unsigned char>* rgb, int* width, int* height) {
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return false;
  if (IsHeadless()) RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::HeadlessSurface()) {
    *width = surface->w;
    *height = surface->h;
    rgb->resize(static_cast<size_t>(surface->w) * surface->h * 3);
    for (int y = 0; y < surface->h; ++y) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(surface->pixels) +
                                                              static_cast<size_t>(y) * surface->pitch);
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
void HeadlessClear() {
  g_commands.clear();
  g_stripVertices.clear();
  g_rendered = 0;
  g_surfaceStale = true;
}

void ResetDrawingState() {
  g_alpha = 1.0f;
  g_rotation = 0.0f;
  g_blend = 0;
  g_red = g_green = g_blue = 255;
}
}  // namespace sdlplat

// ---------------------------------------------------------------------------------------------
// Images
// ---------------------------------------------------------------------------------------------

TImage* LoadImageStrip(const std::string& name, int cellWidth, int cellHeight, int firstCell, int cellCount,
                       int flags) {
  return MakeImage(LoadSheet(name, flags), cellWidth, cellHeight, firstCell, cellCount);
}

TImage* LoadImageFile(const std::string& name, int flags) {
  std::shared_ptr<ImageSheet> sheet = LoadSheet(name, flags);
  if (!sheet) return nullptr;
  int w = sheet->width, h = sheet->height;
  return MakeImage(std::move(sheet), w, h, 0, 1);
}

void CenterImageHandle(TImage* image) {
  if (!image) return;
  image->handleX = static_cast<float>(image->cellWidth / 2);
  image->handleY = static_cast<float>(image->cellHeight / 2);
}

int ImageFrameCount(const TImage* image) { return image ? static_cast<int>(image->cells.size()) : 0; }
int ImageCellWidth(const TImage* image) { return image ? image->cellWidth : 0; }
int ImageCellHeight(const TImage* image) { return image ? image->cellHeight : 0; }

uint32_t ImageCellPixel(const TImage* image, int frame, int x, int y) {
  if (!ValidFrame(image, frame) || x < 0 || y < 0 || x >= image->cellWidth || y >= image->cellHeight) return 0;
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  uint32_t p = image->sheet->argb[static_cast<size_t>(cell.y + y) * image->sheet->width + (cell.x + x)];
  return (p << 8) | (p >> 24);  // 0xRRGGBBAA
}

// ---------------------------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------------------------

void DrawImageFrame(TImage* image, float x, float y, int frame) {
  if (!ValidFrame(image, frame)) return;
  DrawCommand c{image, frame, CurrentBlend(), x, y, g_rotation, g_alpha, g_red, g_green, g_blue, 0, 0};
  if (IsHeadless())
    Record(c);
  else
    RenderCommand(sdlplat::Renderer(), c);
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
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) return;
  }
  if (IsHeadless()) {
    DrawCommand c{image, frame, CurrentBlend(), 0, 0, 0, 0, 0, 0, 0, g_stripVertices.size(),
                  static_cast<size_t>(count)};
    g_stripVertices.insert(g_stripVertices.end(), vertices, vertices + count);
    Record(c);
  } else {
    RenderStrip(sdlplat::Renderer(), image, frame, CurrentBlend(), vertices, count);
  }
}

// ---------------------------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------------------------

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
  if (IsHeadless()) RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::HeadlessSurface()) {
    const unsigned char* row = static_cast<const unsigned char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }
  uint32_t pixel = 0;
  SDL_Rect r{x, y, 1, 1};
  if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return 0;
  return pixel & 0xFFFFFFu;
}
