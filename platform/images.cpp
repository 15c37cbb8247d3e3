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

// The whole back buffer as 8-bit RGB rows.
bool ReadBackBuffer(std::vector<unsigned char>* rgb, int* width, int* height) {
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return false;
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
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return;
  SDL_Texture* texture = SheetTexture(renderer, *image->sheet);
  if (!texture) return;
  SDL_SetTextureColorMod(texture, ColorByte(g_red), ColorByte(g_green), ColorByte(g_blue));
  float alpha = std::max(0.0f, std::min(1.0f, g_alpha));
  SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(std::lround(alpha * 255.0f)));
  SDL_SetTextureBlendMode(texture, CurrentBlend());
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  SDL_FRect dst{x - image->handleX, y - image->handleY, static_cast<float>(cell.w), static_cast<float>(cell.h)};
  SDL_FPoint centre{image->handleX, image->handleY};
  SDL_RenderCopyExF(renderer, texture, &cell, &dst, static_cast<double>(g_rotation), &centre, SDL_FLIP_NONE);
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
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return;
  SDL_Texture* texture = SheetTexture(renderer, *image->sheet);
  if (!texture) return;
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  const float sheetW = static_cast<float>(image->sheet->width);
  const float sheetH = static_cast<float>(image->sheet->height);
  std::vector<SDL_Vertex> points(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    // A strip with no direction (both ends at one point) comes with undefined positions.
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.u) || !std::isfinite(v.v)) return;
    SDL_Vertex& p = points[static_cast<size_t>(i)];
    p.position = SDL_FPoint{v.x, v.y};
    p.color = SDL_Color{static_cast<Uint8>(v.argb >> 16), static_cast<Uint8>(v.argb >> 8),
                        static_cast<Uint8>(v.argb), static_cast<Uint8>(v.argb >> 24)};
    p.tex_coord = SDL_FPoint{(static_cast<float>(cell.x) + v.u * static_cast<float>(cell.w)) / sheetW,
                             (static_cast<float>(cell.y) + v.v * static_cast<float>(cell.h)) / sheetH};
  }
  std::vector<int> indices;
  indices.reserve(static_cast<size_t>(count - 2) * 3);
  for (int i = 0; i + 2 < count; ++i) {
    indices.push_back(i);
    indices.push_back(i + 1);
    indices.push_back(i + 2);
  }
  SDL_SetTextureColorMod(texture, 255, 255, 255);
  SDL_SetTextureAlphaMod(texture, 255);
  SDL_SetTextureBlendMode(texture, CurrentBlend());
  SDL_RenderGeometry(renderer, texture, points.data(), count, indices.data(), static_cast<int>(indices.size()));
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
