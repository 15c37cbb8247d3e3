// Images (PNG decoding, masking, cells, handles), sprite and strip drawing, back-buffer capture.
#include <png.h>

#include <SDL.h>
#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <unordered_map>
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
  // The texels with their colour multiplied by their alpha, for our own drawing; empty when that
  // is argb itself (no texel is partly transparent).
  std::vector<uint32_t> premultiplied;
  // When every premultiplied texel has its four channels equal (a white picture with soft alpha,
  // such as the glow dot): that one value per texel, a quarter of the memory to read.
  std::vector<uint8_t> mono;
  const uint32_t* Premultiplied() const { return premultiplied.empty() ? argb.data() : premultiplied.data(); }
};

// A rectangle [x0, x1) x [y0, y1) in cell coordinates.
struct CellBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

// What the sampler of a filtered sheet keeps per cell, to skip dark parts quickly and to fetch
// the four texels of a sample at once.
struct CellSampling {
  // The 4 x 4-texel blocks that hold a texel that is not empty: the centre of each in cell
  // coordinates, x and y in turn, four blocks at a time (the last four padded with copies).
  std::vector<float> litCentres;
  size_t litCount = 0;
  // Mono sheets only: for every sample corner (x0, y0) in [-1, w - 1] x [-1, h - 1], its four
  // texels clamped to the cell, a byte each, lowest first: (x0, y0), (x0 + 1, y0), (x0, y0 + 1),
  // (x0 + 1, y0 + 1). Row y0 + 1 of w + 1 entries, column x0 + 1.
  std::vector<uint32_t> quads;
  // Mono sheets only: the cell's texels with a border of one more, copied from its edge (rows
  // and columns -1 to w, h), and room behind to read eight bytes anywhere.
  std::vector<uint8_t> padded;
  // The texels are unchanged when mirrored in either axis or in the diagonal: the cell looks the
  // same turned by any angle about its centre (as the glow dot does).
  bool turnSymmetric = false;
};

struct TImage {
  std::shared_ptr<ImageSheet> sheet;
  int cellWidth = 0, cellHeight = 0;
  std::vector<SDL_Rect> cells;
  float handleX = 0, handleY = 0;
  // Per cell, where a sample can see light under light blending and under ordinary blending.
  std::vector<CellBox> sampleAdd, sampleBlend;
  std::vector<CellSampling> sampling;  // per cell, filtered sheets only
};

namespace {

// Float to int for pixel bounds, safe for any value: far-off, huge or NaN coordinates are held
// to a range no frame reaches, instead of overflowing the conversion.
inline int PixelFloor(float v) {
  if (!(v > -1.0e8f)) return -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<int>(std::floor(v));
}
inline int PixelCeil(float v) {
  if (!(v > -1.0e8f)) return -100000000;
  if (v > 1.0e8f) return 100000000;
  return static_cast<int>(std::ceil(v));
}
// The same without the guard, for values known to be in range (a few screens at most).
inline int FloorToInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}
inline int CeilToInt(float v) {
  const int i = static_cast<int>(v);
  return i + (v > static_cast<float>(i) ? 1 : 0);
}

// The pixel rows [g_bandFrom, g_bandTo) that this thread's rasterisers may write: a frame is
// drawn in bands of rows, one thread per band, each band with every draw in the order recorded.
thread_local int g_bandFrom = 0;
thread_local int g_bandTo = INT_MAX;
// Whether the rasterisers take their quick ways: dark parts of a cell skipped, unturned sprites
// (and turn-symmetric ones) drawn the fast way, strips in one colour lit from a table of texel
// values, with AVX2 where the processor has it. Tests turn it off to compare.
bool g_shortcuts = true;

bool g_allowAvx2 = true;  // tests turn the AVX2 loops off to check the SSE2 ones
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has && g_allowAvx2;
}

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
  bool partly = false;
  for (uint32_t p : sheet->argb) partly = partly || ((p >> 24) != 0xFF && (p & 0xFFFFFFu) != 0);
  if (partly) {
    sheet->premultiplied.resize(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t p = sheet->argb[i], a = p >> 24;
      auto mul = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
      sheet->premultiplied[i] = (a << 24) | mul(16) | mul(8) | mul(0);
    }
  }
  const uint32_t* texels = sheet->Premultiplied();
  bool mono = true;
  for (size_t i = 0; i < n && mono; ++i) mono = texels[i] == (texels[i] & 0xFF) * 0x01010101u;
  if (mono) {
    sheet->mono.resize(n);
    for (size_t i = 0; i < n; ++i) sheet->mono[i] = static_cast<uint8_t>(texels[i]);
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

// The smallest box of the cell outside which no texel adds anything: under light blending
// black and transparent texels add nothing, under ordinary blending transparent ones.
CellBox LitBox(const ImageSheet& sheet, const SDL_Rect& cell, bool additive) {
  CellBox box{cell.w, cell.h, 0, 0};
  for (int y = 0; y < cell.h; ++y) {
    const uint32_t* row = &sheet.argb[static_cast<size_t>(cell.y + y) * sheet.width + cell.x];
    for (int x = 0; x < cell.w; ++x) {
      uint32_t p = row[x];
      bool lit = additive ? (p >> 24) != 0 && (p & 0xFFFFFFu) != 0 : (p >> 24) != 0;
      if (!lit) continue;
      box.x0 = std::min(box.x0, x);
      box.y0 = std::min(box.y0, y);
      box.x1 = std::max(box.x1, x + 1);
      box.y1 = std::max(box.y1, y + 1);
    }
  }
  return box;
}

// The box a sample may fall in and still see a lit texel (a filtered sample reaches half a texel
// further), within the cell.
CellBox SampleBox(const CellBox& lit, const SDL_Rect& cell, bool filtered) {
  if (lit.Empty()) return lit;
  int m = filtered ? 1 : 0;
  return CellBox{std::max(0, lit.x0 - m), std::max(0, lit.y0 - m), std::min(cell.w, lit.x1 + m),
                 std::min(cell.h, lit.y1 + m)};
}

CellSampling MakeCellSampling(const ImageSheet& sheet, const SDL_Rect& cell) {
  CellSampling cs;
  const uint32_t* texels = sheet.Premultiplied() + static_cast<size_t>(cell.y) * sheet.width + cell.x;
  auto texel = [&](int x, int y) { return texels[static_cast<size_t>(y) * sheet.width + x]; };
  for (int by = 0; by * 4 < cell.h; ++by)
    for (int bx = 0; bx * 4 < cell.w; ++bx) {
      bool lit = false;
      for (int y = by * 4; y < std::min(cell.h, by * 4 + 4) && !lit; ++y)
        for (int x = bx * 4; x < std::min(cell.w, bx * 4 + 4) && !lit; ++x) lit = texel(x, y) != 0;
      if (!lit) continue;
      // Blocks in fours: four x, then four y.
      if (cs.litCount % 4 == 0) cs.litCentres.resize(cs.litCentres.size() + 8);
      float* four = &cs.litCentres[cs.litCount / 4 * 8];
      four[cs.litCount % 4] = bx * 4.0f + 2.0f;
      four[4 + cs.litCount % 4] = by * 4.0f + 2.0f;
      ++cs.litCount;
    }
  if (cs.litCount % 4 != 0) {  // the last four padded with the last block again
    float* four = &cs.litCentres[cs.litCount / 4 * 8];
    for (size_t i = cs.litCount % 4; i < 4; ++i) {
      four[i] = four[cs.litCount % 4 - 1];
      four[4 + i] = four[4 + cs.litCount % 4 - 1];
    }
  }
  if (!sheet.mono.empty()) {
    cs.quads.resize(static_cast<size_t>(cell.w + 1) * (cell.h + 1));
    auto clamped = [&](int x, int y) {
      return texel(std::max(0, std::min(cell.w - 1, x)), std::max(0, std::min(cell.h - 1, y))) & 0xFFu;
    };
    for (int y0 = -1; y0 < cell.h; ++y0)
      for (int x0 = -1; x0 < cell.w; ++x0)
        cs.quads[static_cast<size_t>(y0 + 1) * (cell.w + 1) + x0 + 1] =
            clamped(x0, y0) | clamped(x0 + 1, y0) << 8 | clamped(x0, y0 + 1) << 16 | clamped(x0 + 1, y0 + 1) << 24;
    cs.padded.assign(static_cast<size_t>(cell.w + 2) * (cell.h + 2) + 16, 0);
    for (int y = -1; y <= cell.h; ++y)
      for (int x = -1; x <= cell.w; ++x)
        cs.padded[static_cast<size_t>(y + 1) * (cell.w + 2) + x + 1] = static_cast<uint8_t>(clamped(x, y));
  }
  if (cell.w == cell.h) {
    bool symmetric = true;
    for (int y = 0; y < cell.h && symmetric; ++y)
      for (int x = 0; x < cell.w && symmetric; ++x)
        symmetric = texel(x, y) == texel(cell.w - 1 - x, y) && texel(x, y) == texel(x, cell.h - 1 - y) &&
                    texel(x, y) == texel(y, x);
    cs.turnSymmetric = symmetric;
  }
  return cs;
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
  for (int i = firstCell; i < firstCell + count; ++i) {
    SDL_Rect cell{(i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight};
    image->cells.push_back(cell);
    const ImageSheet& sheet = *image->sheet;
    image->sampleAdd.push_back(SampleBox(LitBox(sheet, cell, true), cell, sheet.filtered));
    image->sampleBlend.push_back(SampleBox(LitBox(sheet, cell, false), cell, sheet.filtered));
    if (sheet.filtered) image->sampling.push_back(MakeCellSampling(sheet, cell));
  }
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

// ---- Software drawing: our own rasterisers ------------------------------------------------------
// Wherever the back buffer is a memory surface (headless, and a window presented from memory),
// sprites and strips are drawn here rather than by SDL's software renderer, which samples at
// truncated texel positions without filtering (shifting and dimming the glow), and which turns
// every rotated sprite into temporary surfaces. Sampling is at pixel centres, bilinear for
// filtered images; strips have smooth vertex colours and the top-left fill rule (shared edges
// are drawn once). Only the lit part of a cell is visited: the glow pictures are mostly black.

inline uint32_t* SurfaceRow(SDL_Surface* surface, int y) {
  return reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                     static_cast<size_t>(y) * surface->pitch);
}

// Bilinear mix of four packed 0xAARRGGBB texels with 8-bit weights (fx, fy in 0..255), two
// channels at a time (each gets 16 bits of room).
inline uint32_t Bilerp(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy) {
  const uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
  const uint32_t rb = ((p00 & 0xFF00FFu) * w00 + (p10 & 0xFF00FFu) * w10 + (p01 & 0xFF00FFu) * w01 +
                       (p11 & 0xFF00FFu) * w11) >> 8;
  const uint32_t ag = ((p00 >> 8) & 0xFF00FFu) * w00 + ((p10 >> 8) & 0xFF00FFu) * w10 +
                      ((p01 >> 8) & 0xFF00FFu) * w01 + ((p11 >> 8) & 0xFF00FFu) * w11;
  return (rb & 0xFF00FFu) | (ag & 0xFF00FF00u);
}

// Samples the cell at (tx, ty) in cell coordinates (texel i covers [i, i + 1)), tx and ty not
// negative: the nearest texel, or bilinear between the four nearest texel centres with the
// edges clamped to the cell. The texels are premultiplied by their alpha.
[[gnu::always_inline]] inline uint32_t SampleCell(const ImageSheet& sheet, const SDL_Rect& cell, float tx, float ty) {
  const uint32_t* base = sheet.Premultiplied() + static_cast<size_t>(cell.y) * sheet.width + cell.x;
  const int w = sheet.width;
  if (!sheet.filtered) {
    int x = std::min(cell.w - 1, static_cast<int>(tx));
    int y = std::min(cell.h - 1, static_cast<int>(ty));
    return base[static_cast<size_t>(y) * w + x];
  }
  // Fixed point with 8 fractional bits, one texel of bias so that the truncation is a floor.
  const int sx = static_cast<int>((tx + 0.5f) * 256.0f), sy = static_cast<int>((ty + 0.5f) * 256.0f);
  int x0 = (sx >> 8) - 1, y0 = (sy >> 8) - 1;
  const uint32_t fx = static_cast<uint32_t>(sx & 0xFF), fy = static_cast<uint32_t>(sy & 0xFF);
  int x1 = x0 + 1, y1 = y0 + 1;
  if (x0 < 0 || y0 < 0 || x1 >= cell.w || y1 >= cell.h) {
    x0 = std::max(0, std::min(cell.w - 1, x0));
    x1 = std::max(0, std::min(cell.w - 1, x1));
    y0 = std::max(0, std::min(cell.h - 1, y0));
    y1 = std::max(0, std::min(cell.h - 1, y1));
  }
  const uint32_t* r0 = base + static_cast<size_t>(y0) * w;
  const uint32_t* r1 = base + static_cast<size_t>(y1) * w;
  const uint32_t p00 = r0[x0], p10 = r0[x1], p01 = r1[x0], p11 = r1[x1];
  if ((p00 | p10 | p01 | p11) == 0) return 0;
  return Bilerp(p00, p10, p01, p11, fx, fy);
}

inline uint32_t ClampByte(float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))); }

// Puts a premultiplied colour (0..255 each) with coverage a (0..1) onto one pixel. Light is
// rounded to whole steps before it is added, so that what a pixel ends with does not depend on
// the order of the additions (the static layer relies on that).
inline void BlendPixel(uint32_t* pixel, float r, float g, float b, float a, bool additive) {
  uint32_t d = *pixel;
  if (additive) {
    const uint32_t dr = std::min(255u, ((d >> 16) & 0xFF) + ClampByte(r));
    const uint32_t dg = std::min(255u, ((d >> 8) & 0xFF) + ClampByte(g));
    const uint32_t db = std::min(255u, (d & 0xFF) + ClampByte(b));
    *pixel = (dr << 16) | (dg << 8) | db;
    return;
  }
  const float dr = r + float((d >> 16) & 0xFF) * (1 - a), dg = g + float((d >> 8) & 0xFF) * (1 - a),
              db = b + float(d & 0xFF) * (1 - a);
  *pixel = (ClampByte(dr) << 16) | (ClampByte(dg) << 8) | ClampByte(db);
}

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

// The colour modulation of a sprite for the SSE2 path: per 16-bit lane (blue, green, red, alpha)
// a factor k of 65536 split into its whole part (a mask, k is at most 65536) and the rest.
struct Modulation {
  __m128i whole, rest;
};

// For 16-bit lanes that alternate between two channels: factor `even` for lanes 0, 2, 4, 6 and
// `odd` for the others (light blending leaves the alpha alone: its factor is 0).
Modulation MakeModulation(uint32_t even, uint32_t odd) {
  auto whole = [](uint32_t k) { return k >= 65536 ? 0xFFFFu : 0u; };
  auto rest = [](uint32_t k) { return k & 0xFFFFu; };
  return Modulation{_mm_set1_epi32(static_cast<int>(whole(even) | whole(odd) << 16)),
                    _mm_set1_epi32(static_cast<int>(rest(even) | rest(odd) << 16))};
}

// (v * k + 32768) >> 16 per lane, for v up to 255 and k up to 65536, exactly.
inline __m128i Modulate(__m128i v, const Modulation& m) {
  const __m128i lo = _mm_mullo_epi16(v, m.rest), hi = _mm_mulhi_epu16(v, m.rest);
  return _mm_add_epi16(_mm_and_si128(v, m.whole), _mm_add_epi16(hi, _mm_srli_epi16(lo, 15)));
}

// The four texels around a filtered sample, (x0, y0) and (x0 + 1, y0) in the low half of *top
// and the two below in *bottom, clamped to the cell as SampleCell does.
[[gnu::always_inline]] inline void FetchQuad(const uint32_t* base, int w, const SDL_Rect& cell, int x0, int y0,
                                             __m128i* top, __m128i* bottom) {
  if (x0 >= 0 && y0 >= 0 && x0 + 1 < cell.w && y0 + 1 < cell.h) {
    const uint32_t* r0 = base + static_cast<size_t>(y0) * w + x0;
    *top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0));
    *bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + w));
    return;
  }
  // At the edge of the cell: clamped to it.
  const int xa = std::max(0, std::min(cell.w - 1, x0)), xb = std::max(0, std::min(cell.w - 1, x0 + 1));
  const int ya = std::max(0, std::min(cell.h - 1, y0)), yb = std::max(0, std::min(cell.h - 1, y0 + 1));
  const uint32_t* r0 = base + static_cast<size_t>(ya) * w;
  const uint32_t* r1 = base + static_cast<size_t>(yb) * w;
  auto pair = [](uint32_t a, uint32_t b) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(a)), _mm_cvtsi32_si128(static_cast<int>(b)));
  };
  *top = pair(r0[xa], r0[xb]);
  *bottom = pair(r1[xa], r1[xb]);
}

// The texel quads of the pixels of `bits` (the others stay empty); false when all are empty.
[[gnu::always_inline]] inline bool FetchFour(const uint32_t* base, int w, const SDL_Rect& cell, int bits,
                                             const int* sxs, const int* sys, __m128i* top, __m128i* bottom) {
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) top[i] = bottom[i] = _mm_setzero_si128();
  for (; bits; bits &= bits - 1) {
    const int i = __builtin_ctz(static_cast<unsigned>(bits));
    FetchQuad(base, w, cell, (sxs[i] >> 8) - 1, (sys[i] >> 8) - 1, &top[i], &bottom[i]);
    any = _mm_or_si128(any, _mm_or_si128(top[i], bottom[i]));
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

// Bilinear samples for four pixels at once, as Bilerp makes them: top[i] holds pixel i's texels
// (x0, y0) and (x0 + 1, y0), bottom[i] the two below; fx and fy its weights (0..255) in 32-bit
// lanes (the quads as FetchFour makes them). Returns the two channel pairs in 16-bit lanes: *rb (blue, red) and *ag (green, alpha).
inline void Bilerp4(const __m128i* top, const __m128i* bottom, __m128i fx, __m128i fy, __m128i* rb, __m128i* ag) {
  const __m128i t01 = _mm_unpacklo_epi64(top[0], top[1]), t23 = _mm_unpacklo_epi64(top[2], top[3]);
  const __m128i b01 = _mm_unpacklo_epi64(bottom[0], bottom[1]), b23 = _mm_unpacklo_epi64(bottom[2], bottom[3]);
  auto even = [](__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
  };
  auto odd = [](__m128i a, __m128i b) {
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
  };
  const __m128i q00 = even(t01, t23), q10 = odd(t01, t23), q01 = even(b01, b23), q11 = odd(b01, b23);
  // fx * fy < 65536: the low 16 bits of each lane hold the whole product.
  const __m128i w11 = _mm_srli_epi32(_mm_mullo_epi16(fx, fy), 8);
  const __m128i w10 = _mm_sub_epi32(fx, w11), w01 = _mm_sub_epi32(fy, w11);
  const __m128i w00 = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(256), fx), fy), w11);
  auto both = [](__m128i w) { return _mm_or_si128(w, _mm_slli_epi32(w, 16)); };
  const __m128i W00 = both(w00), W10 = both(w10), W01 = both(w01), W11 = both(w11);
  const __m128i m = _mm_set1_epi32(0x00FF00FF);
  auto mix = [&](__m128i a, __m128i b, __m128i c, __m128i d) {
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, W00), _mm_mullo_epi16(b, W10));
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(c, W01), _mm_mullo_epi16(d, W11)));
    return _mm_srli_epi16(sum, 8);
  };
  *rb = mix(_mm_and_si128(q00, m), _mm_and_si128(q10, m), _mm_and_si128(q01, m), _mm_and_si128(q11, m));
  *ag = mix(_mm_and_si128(_mm_srli_epi32(q00, 8), m), _mm_and_si128(_mm_srli_epi32(q10, 8), m),
            _mm_and_si128(_mm_srli_epi32(q01, 8), m), _mm_and_si128(_mm_srli_epi32(q11, 8), m));
}

// The filtered samples of the pixels of `bits` (the others empty) at (sx, sy) in 8-bit fixed
// point with one texel of bias, as channel pairs (see Bilerp4); false when all are empty.
[[gnu::always_inline]] inline bool SampleFour(const ImageSheet& sheet, const SDL_Rect& cell,
                                              const CellSampling& sampling, int bits, __m128i sx, __m128i sy,
                                              __m128i* rb, __m128i* ag) {
  if (!sampling.quads.empty()) {
    // Each pixel's four texels in one word, weighted as Bilerp does (every channel alike). A
    // sample inside the cell's box has x0 in [-1, w - 1] and y0 in [-1, h - 1]: its entry is
    // (y0 + 1) * (w + 1) + x0 + 1; the pixels not wanted read entry 0 and are masked.
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    const __m128i wanted = _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(bits), laneBits), laneBits);
    const __m128i x1 = _mm_srai_epi32(_mm_and_si128(sx, wanted), 8), y1 = _mm_srai_epi32(_mm_and_si128(sy, wanted), 8);
    // (Held to the table all the same, at the cost of two instructions.)
    const __m128i corner = _mm_min_epi16(_mm_max_epi16(_mm_or_si128(x1, _mm_slli_epi32(y1, 16)), _mm_setzero_si128()),
                                         _mm_set1_epi32((cell.h << 16) | cell.w));
    alignas(16) int entry[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(entry), _mm_madd_epi16(corner, _mm_set1_epi32(((cell.w + 1) << 16) | 1)));
    const uint32_t* quads = sampling.quads.data();
    auto quad = [&](int i) { return static_cast<int>(quads[entry[i]]); };
    const __m128i texels = _mm_and_si128(_mm_setr_epi32(quad(0), quad(1), quad(2), quad(3)), wanted);
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(texels, zero)) == 0xFFFF) return false;
    // Weights summing to 256 and texels up to 255: each pixel's sum fits in 16 bits, as before.
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i fx = _mm_and_si128(sx, byte), fy = _mm_and_si128(sy, byte);
    const __m128i w11 = _mm_srli_epi32(_mm_mullo_epi16(fx, fy), 8);
    const __m128i w10 = _mm_sub_epi32(fx, w11), w01 = _mm_sub_epi32(fy, w11);
    const __m128i w00 = _mm_add_epi32(_mm_sub_epi32(_mm_sub_epi32(_mm_set1_epi32(256), fx), fy), w11);
    const __m128i upper = _mm_or_si128(w00, _mm_slli_epi32(w10, 16)), lower = _mm_or_si128(w01, _mm_slli_epi32(w11, 16));
    // Per pixel (t00 w00 + t10 w10) and (t01 w01 + t11 w11), then their sum.
    const __m128i first = _mm_madd_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(upper, lower));
    const __m128i second = _mm_madd_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(upper, lower));
    const __m128 f = _mm_castsi128_ps(first), g = _mm_castsi128_ps(second);
    const __m128i sum = _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(f, g, _MM_SHUFFLE(2, 0, 2, 0))),
                                      _mm_castps_si128(_mm_shuffle_ps(f, g, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i v = _mm_srli_epi32(sum, 8);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(v, zero)) == 0xFFFF) return false;
    *rb = _mm_or_si128(v, _mm_slli_epi32(v, 16));
    *ag = *rb;
    return true;
  }
  alignas(16) int sxs[4], sys[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(sxs), sx);
  _mm_store_si128(reinterpret_cast<__m128i*>(sys), sy);
  const uint32_t* base = sheet.Premultiplied() + static_cast<size_t>(cell.y) * sheet.width + cell.x;
  __m128i top[4], bottom[4];
  if (!FetchFour(base, sheet.width, cell, bits, sxs, sys, top, bottom)) return false;
  const __m128i byte = _mm_set1_epi32(0xFF);
  Bilerp4(top, bottom, _mm_and_si128(sx, byte), _mm_and_si128(sy, byte), rb, ag);
  return true;
}

// Adds `light` (four pixels, alpha 0) to line[col..col + 3], saturating, where `write` is set;
// only the columns up to `to` are touched when the four would run past `last`, the row's end.
inline void AddFour(uint32_t* line, int col, int to, int last, __m128i light, __m128i write) {
  const __m128i low = _mm_set1_epi32(0x00FFFFFF);
  if (col + 3 <= last) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + col));
    const __m128i sum = _mm_and_si128(_mm_adds_epu8(d, light), low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(line + col),
                     _mm_or_si128(_mm_and_si128(write, sum), _mm_andnot_si128(write, d)));
    return;
  }
  alignas(16) uint32_t l[4], w[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), light);
  _mm_store_si128(reinterpret_cast<__m128i*>(w), write);
  for (int i = 0; i < 4 && col + i <= to; ++i) {
    if (!w[i]) continue;
    const __m128i d = _mm_cvtsi32_si128(static_cast<int>(line[col + i]));
    line[col + i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_adds_epu8(d, _mm_cvtsi32_si128(static_cast<int>(l[i]))))) & 0xFFFFFFu;
  }
}

// One row of a filtered sprite under light blending, and how its pixels are made: the same sample
// positions and the same arithmetic as the general loop in RasteriseSprite (the results are
// identical), the mixing, modulation and saturating addition done in SSE2 (or AVX2).
struct FilteredRow {
  uint32_t* line;
  int from, to, last;                // the columns to draw, the row's last column
  float x, ax, ay, c, s;             // dx = column + 0.5 - x, qx = ax + c dx, qy = ay - s dx
  float bx0, bx1, by0, by1;          // the lit box of the cell
  const ImageSheet* sheet;
  const SDL_Rect* cell;
  const CellSampling* sampling;
  Modulation modRB, modAG;
  uint32_t kr, kg, kb;               // the modulation as fractions of 65536
};

// Four columns from `col` (those outside [from, to] are left alone).
void AddFilteredFour(const FilteredRow& r, int col) {
  const __m128 half = _mm_set1_ps(0.5f), k256 = _mm_set1_ps(256.0f);
  const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(col), _mm_setr_epi32(0, 1, 2, 3))),
                                          half), _mm_set1_ps(r.x));
  const __m128 qx = _mm_add_ps(_mm_set1_ps(r.ax), _mm_mul_ps(_mm_set1_ps(r.c), dx));
  const __m128 qy = _mm_sub_ps(_mm_set1_ps(r.ay), _mm_mul_ps(_mm_set1_ps(r.s), dx));
  const __m128 keep = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(qx, _mm_set1_ps(r.bx0)), _mm_cmplt_ps(qx, _mm_set1_ps(r.bx1))),
                                 _mm_and_ps(_mm_cmpge_ps(qy, _mm_set1_ps(r.by0)), _mm_cmplt_ps(qy, _mm_set1_ps(r.by1))));
  int bits = _mm_movemask_ps(keep) & (r.to - col >= 3 ? 15 : (1 << (r.to - col + 1)) - 1);
  if (col < r.from) bits &= 15 << (r.from - col);
  if (!bits) return;
  const __m128i sx = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(qx, half), k256));
  const __m128i sy = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(qy, half), k256));
  __m128i rb, ag;
  if (!SampleFour(*r.sheet, *r.cell, *r.sampling, bits, sx, sy, &rb, &ag)) return;
  // Nothing sampled (all four texels empty, or too little to count): the pixel is left alone.
  const __m128i t = _mm_or_si128(rb, _mm_slli_epi16(ag, 8));
  const __m128i write = _mm_xor_si128(_mm_cmpeq_epi32(t, _mm_setzero_si128()), _mm_set1_epi32(-1));
  const __m128i light = _mm_or_si128(Modulate(rb, r.modRB), _mm_slli_epi16(Modulate(ag, r.modAG), 8));
  AddFour(r.line, col, r.to, r.last, light, write);
}

// Calls visit(column) for the first column of every tile set in `tiles` within [from, to];
// visit returns how many tiles it drew (the next ones are then passed over).
template <class Visit>
inline void ForEachTile(const uint64_t* tiles, int from, int to, Visit visit) {
  if (from > to) return;
  const int firstTile = from >> 2, lastTile = to >> 2;
  int skipTo = firstTile;  // tiles before this one are done
  for (int word = firstTile >> 6; word <= lastTile >> 6; ++word) {
    uint64_t set = tiles[word];
    if (word == firstTile >> 6) set &= ~uint64_t{0} << (firstTile & 63);
    if (word == lastTile >> 6 && (lastTile & 63) != 63) set &= (uint64_t{1} << ((lastTile & 63) + 1)) - 1;
    for (; set; set &= set - 1) {
      const int tile = word * 64 + __builtin_ctzll(set);
      if (tile < skipTo) continue;
      skipTo = tile + visit(tile * 4);
    }
  }
}

// Only the 4-pixel tiles set in `tiles` (this row's bits, one per tile column of the screen) are
// visited: elsewhere the cell is dark.
void AddFilteredSpan(const FilteredRow& r, const uint64_t* tiles) {
  ForEachTile(tiles, r.from, r.to, [&](int col) {
    AddFilteredFour(r, col);
    return 1;
  });
}

// The same for a sheet of full colour (not mono), eight columns at a time with AVX2: the four
// texels of each pixel loaded in pairs, mixed per channel with madd, modulated in 16-bit lanes.
// A group that reaches a cell's edge goes four at a time the SSE2 way (the texels are clamped
// there).
struct Avx2Row {
  __m256 half, k256, x, ax, ay, c, s, bx0, bx1, by0, by1;
  __m256i lanes, byte, one, cellW, cellH, sheetW, interleave, modWhole, modRest, low24;
  const int* base;  // the cell's first texel
};

[[gnu::target("avx2")]] void MakeAvx2Row(const FilteredRow& r, Avx2Row* k) {
  k->half = _mm256_set1_ps(0.5f);
  k->k256 = _mm256_set1_ps(256.0f);
  k->x = _mm256_set1_ps(r.x);
  k->ax = _mm256_set1_ps(r.ax);
  k->ay = _mm256_set1_ps(r.ay);
  k->c = _mm256_set1_ps(r.c);
  k->s = _mm256_set1_ps(r.s);
  k->bx0 = _mm256_set1_ps(r.bx0);
  k->bx1 = _mm256_set1_ps(r.bx1);
  k->by0 = _mm256_set1_ps(r.by0);
  k->by1 = _mm256_set1_ps(r.by1);
  k->lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  k->byte = _mm256_set1_epi32(0xFF);
  k->one = _mm256_set1_epi32(1);
  k->cellW = _mm256_set1_epi32(r.cell->w);
  k->cellH = _mm256_set1_epi32(r.cell->h);
  k->sheetW = _mm256_set1_epi32(r.sheet->width);
  // Each pair of texels (x0, y0), (x0 + 1, y0) as B B G G R R A A bytes.
  k->interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                   0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const short wb = r.kb >= 65536 ? -1 : 0, wg = r.kg >= 65536 ? -1 : 0, wr = r.kr >= 65536 ? -1 : 0;
  const short rb = static_cast<short>(r.kb & 0xFFFF), rg = static_cast<short>(r.kg & 0xFFFF),
              rr = static_cast<short>(r.kr & 0xFFFF);
  k->modWhole = _mm256_setr_epi16(wb, wg, wr, 0, wb, wg, wr, 0, wb, wg, wr, 0, wb, wg, wr, 0);
  k->modRest = _mm256_setr_epi16(rb, rg, rr, 0, rb, rg, rr, 0, rb, rg, rr, 0, rb, rg, rr, 0);
  k->low24 = _mm256_set1_epi32(0x00FFFFFF);
  k->base = reinterpret_cast<const int*>(r.sheet->Premultiplied() + static_cast<size_t>(r.cell->y) * r.sheet->width +
                                         r.cell->x);
}

// The texel pairs at base + a, b (low half) and base + c, d (high half), zeroed where `mask` is
// clear, their bytes interleaved (see interleave). Loads of a pair each are cheaper than a gather
// on some processors; a lane not wanted reads texel 0 (its index was cleared).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LoadPairs(const int* base, int a, int b, int c, int d,
                                                                     __m256i mask, __m256i interleave) {
  const __m128i low = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + a))), reinterpret_cast<const double*>(base + b)));
  const __m128i high = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + c))), reinterpret_cast<const double*>(base + d)));
  return _mm256_shuffle_epi8(_mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), mask),
                             interleave);
}

// Pixels p (low half) and p + 4 (high half), as LoadPairs left them: B, G, R, A of each mixed
// with their weights, which lie in the same halves of `upper` and `lower` (element kPick).
template <int kPick>
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i MixPixels(__m256i top, __m256i bottom, bool high,
                                                                     __m256i upper, __m256i lower) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i t = high ? _mm256_unpackhi_epi8(top, zero) : _mm256_unpacklo_epi8(top, zero);
  const __m256i b = high ? _mm256_unpackhi_epi8(bottom, zero) : _mm256_unpacklo_epi8(bottom, zero);
  constexpr int kSpread = kPick * 0x55;  // the element in all four places of its half
  const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(t, _mm256_shuffle_epi32(upper, kSpread)),
                                       _mm256_madd_epi16(b, _mm256_shuffle_epi32(lower, kSpread)));
  return _mm256_srli_epi32(sum, 8);
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Modulate16(const Avx2Row& k, __m256i v) {
  const __m256i lo = _mm256_mullo_epi16(v, k.modRest), hi = _mm256_mulhi_epu16(v, k.modRest);
  return _mm256_add_epi16(_mm256_and_si256(v, k.modWhole), _mm256_add_epi16(hi, _mm256_srli_epi16(lo, 15)));
}

// Eight columns from `col` (those outside [from, to] are left alone).
[[gnu::target("avx2")]] void AddFilteredEightAvx2(const FilteredRow& r, const Avx2Row& k, int col) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(col), k.lanes);
  const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(column), k.half), k.x);
  const __m256 qx = _mm256_add_ps(k.ax, _mm256_mul_ps(k.c, dx)), qy = _mm256_sub_ps(k.ay, _mm256_mul_ps(k.s, dx));
  const __m256 keep = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(qx, k.bx0, _CMP_GE_OQ), _mm256_cmp_ps(qx, k.bx1, _CMP_LT_OQ)),
                                    _mm256_and_ps(_mm256_cmp_ps(qy, k.by0, _CMP_GE_OQ), _mm256_cmp_ps(qy, k.by1, _CMP_LT_OQ)));
  const __m256i inRow = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(r.to + 1), column),
                                         _mm256_cmpgt_epi32(column, _mm256_set1_epi32(r.from - 1)));
  const __m256i wanted = _mm256_and_si256(_mm256_castps_si256(keep), inRow);
  if (_mm256_testz_si256(wanted, wanted)) return;
  const __m256i sx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qx, k.half), k.k256));
  const __m256i sy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qy, k.half), k.k256));
  const __m256i x0 = _mm256_sub_epi32(_mm256_srai_epi32(sx, 8), k.one);
  const __m256i y0 = _mm256_sub_epi32(_mm256_srai_epi32(sy, 8), k.one);
  // Every wanted sample inside the cell with its right and lower neighbours? Else the SSE2 way.
  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i inside = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(x0, minusOne), _mm256_cmpgt_epi32(y0, minusOne)),
      _mm256_and_si256(_mm256_cmpgt_epi32(k.cellW, _mm256_add_epi32(x0, k.one)),
                       _mm256_cmpgt_epi32(k.cellH, _mm256_add_epi32(y0, k.one))));
  if (!_mm256_testc_si256(inside, wanted)) {
    AddFilteredFour(r, col);
    AddFilteredFour(r, col + 4);
    return;
  }
  alignas(32) int at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_and_si256(_mm256_add_epi32(_mm256_mullo_epi32(y0, k.sheetW), x0), wanted));
  // Pixels 0, 1 | 4, 5 in A, 2, 3 | 6, 7 in B: each pixel's weights then lie in its own half.
  const __m256i maskA = _mm256_unpacklo_epi32(wanted, wanted), maskB = _mm256_unpackhi_epi32(wanted, wanted);
  const int* top = k.base;
  const int* bottom = k.base + r.sheet->width;
  const __m256i topA = LoadPairs(top, at[0], at[1], at[4], at[5], maskA, k.interleave);
  const __m256i topB = LoadPairs(top, at[2], at[3], at[6], at[7], maskB, k.interleave);
  const __m256i bottomA = LoadPairs(bottom, at[0], at[1], at[4], at[5], maskA, k.interleave);
  const __m256i bottomB = LoadPairs(bottom, at[2], at[3], at[6], at[7], maskB, k.interleave);
  const __m256i fx = _mm256_and_si256(sx, k.byte), fy = _mm256_and_si256(sy, k.byte);
  const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, fy), 8);
  const __m256i w10 = _mm256_sub_epi32(fx, w11), w01 = _mm256_sub_epi32(fy, w11);
  const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), fx), fy), w11);
  const __m256i upper = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
  const __m256i lower = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
  const __m256i p04 = MixPixels<0>(topA, bottomA, false, upper, lower);
  const __m256i p15 = MixPixels<1>(topA, bottomA, true, upper, lower);
  const __m256i p26 = MixPixels<2>(topB, bottomB, false, upper, lower);
  const __m256i p37 = MixPixels<3>(topB, bottomB, true, upper, lower);
  // 16-bit lanes: pixels (0, 1 | 4, 5) and (2, 3 | 6, 7); packed to bytes, in pixel order.
  const __m256i first = _mm256_packs_epi32(p04, p15), second = _mm256_packs_epi32(p26, p37);
  const __m256i samples = _mm256_packus_epi16(first, second);
  const __m256i light = _mm256_packus_epi16(Modulate16(k, first), Modulate16(k, second));
  const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(samples, zero), wanted);
  if (col + 7 <= r.last) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.line + col));
    const __m256i out = _mm256_blendv_epi8(d, _mm256_and_si256(_mm256_adds_epu8(d, light), k.low24), write);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(r.line + col), out);
  } else {
    AddFour(r.line, col, r.to, r.last, _mm256_castsi256_si128(light), _mm256_castsi256_si128(write));
    if (col + 4 <= r.to)
      AddFour(r.line, col + 4, r.to, r.last, _mm256_extracti128_si256(light, 1), _mm256_extracti128_si256(write, 1));
  }
}

// `k` is made for the sprite once (MakeAvx2Row); each row sets its own ax and ay. Every group of
// the span is drawn: at eight pixels a group, finding the dark tiles first costs more than it saves.
[[gnu::target("avx2")]] void AddFilteredSpanAvx2(const FilteredRow& r, Avx2Row& k) {
  k.ax = _mm256_set1_ps(r.ax);
  k.ay = _mm256_set1_ps(r.ay);
  for (int col = r.from; col <= r.to; col += 8) AddFilteredEightAvx2(r, k, col);
}

// One row of an unturned filtered mono sprite under light blending, columns [from, to]: every
// pixel samples the same two texel rows with the same weights, the texels of pixel `from` at
// top[0], top[1], bottom[0], bottom[1] and each next pixel's one further on. Eight pixels are
// mixed at once; the arithmetic and the results are those of AddFilteredSpan.
void AddUnturnedMonoSpan(uint32_t* line, int from, int to, const uint8_t* top, const uint8_t* bottom, uint32_t fx,
                         uint32_t fy, const Modulation& modR, const Modulation& modG, const Modulation& modB,
                         int last) {
  const uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
  const __m128i W00 = _mm_set1_epi16(static_cast<short>(w00)), W10 = _mm_set1_epi16(static_cast<short>(w10));
  const __m128i W01 = _mm_set1_epi16(static_cast<short>(w01)), W11 = _mm_set1_epi16(static_cast<short>(w11));
  const __m128i zero = _mm_setzero_si128(), lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  for (int col = from; col <= to; col += 8) {
    const int i = col - from;
    auto texels = [&](const uint8_t* p) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    };
    __m128i sum = _mm_add_epi16(_mm_mullo_epi16(texels(top + i), W00), _mm_mullo_epi16(texels(top + i + 1), W10));
    sum = _mm_add_epi16(sum, _mm_add_epi16(_mm_mullo_epi16(texels(bottom + i), W01),
                                           _mm_mullo_epi16(texels(bottom + i + 1), W11)));
    const __m128i v = _mm_srli_epi16(sum, 8);
    const __m128i inRow = _mm_cmplt_epi16(lanes, _mm_set1_epi16(static_cast<short>(std::min(8, to - col + 1))));
    const __m128i write = _mm_andnot_si128(_mm_cmpeq_epi16(v, zero), inRow);
    if (_mm_movemask_epi8(write) == 0) continue;
    const __m128i bg = _mm_or_si128(Modulate(v, modB), _mm_slli_epi16(Modulate(v, modG), 8));
    const __m128i r = Modulate(v, modR);
    AddFour(line, col, to, last, _mm_unpacklo_epi16(bg, r), _mm_unpacklo_epi16(write, write));
    if (col + 4 <= to) AddFour(line, col + 4, to, last, _mm_unpackhi_epi16(bg, r), _mm_unpackhi_epi16(write, write));
  }
}

// The 4 x 4-pixel screen tiles that a sprite's lit blocks can reach, one bit per tile: each row
// of tiles from `firstRow` on has `words` words for the screen's tile columns.
struct TileMask {
  int firstRow = 0;
  size_t words = 0;
  std::vector<uint64_t> bits;
  const uint64_t* Row(int pixelRow) const { return &bits[static_cast<size_t>((pixelRow >> 2) - firstRow) * words]; }
};

// Marks the tiles whose pixel centres can map (by q = h + M^T (p - (x, y))) into a sample that
// sees a texel of a lit block; [xFrom, xTo] x [yFrom, yTo] bounds the pixels of the sprite.
void MarkLitTiles(const CellSampling& sampling, float x, float y, float c, float s, float hx, float hy, int xFrom,
                  int xTo, int yFrom, int yTo, TileMask* mask) {
  mask->firstRow = yFrom >> 2;
  mask->words = static_cast<size_t>(xTo >> 8) + 1;
  mask->bits.assign(static_cast<size_t>((yTo >> 2) - mask->firstRow + 1) * mask->words, g_shortcuts ? 0 : ~uint64_t{0});
  if (!g_shortcuts) return;
  // A sample at q sees texels floor(q - 0.5) and floor(q + 0.5): a block's texels [4b, 4b + 4)
  // are seen from [4b - 0.5, 4b + 4.5); a texel more each way covers rounding. That square of
  // side 7 about 4b + 2, turned, lies within `reach` of its centre's screen position. The pixel
  // bounds of four blocks are found at once.
  const float reach = 3.5f * (std::fabs(c) + std::fabs(s)) + 0.01f;
  const __m128 hxv = _mm_set1_ps(hx), hyv = _mm_set1_ps(hy), cv = _mm_set1_ps(c), sv = _mm_set1_ps(s);
  const __m128 xv = _mm_set1_ps(x), yv = _mm_set1_ps(y), reachv = _mm_set1_ps(reach);
  auto floorOf = [](__m128 v) {  // exact for the few screens' worth of values met here
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(v, _mm_cvtepi32_ps(i))));  // - 1 where truncation rounded up
  };
  auto ceilOf = [](__m128 v) {
    const __m128i i = _mm_cvttps_epi32(v);
    return _mm_sub_epi32(i, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_cvtepi32_ps(i))));
  };
  for (size_t group = 0; group * 4 < sampling.litCount; ++group) {
    const float* four = &sampling.litCentres[group * 8];
    const __m128 qx = _mm_sub_ps(_mm_loadu_ps(four), hxv), qy = _mm_sub_ps(_mm_loadu_ps(four + 4), hyv);
    const __m128 cy = _mm_add_ps(_mm_add_ps(yv, _mm_mul_ps(sv, qx)), _mm_mul_ps(cv, qy));
    const __m128 cx = _mm_sub_ps(_mm_add_ps(xv, _mm_mul_ps(cv, qx)), _mm_mul_ps(sv, qy));
    alignas(16) int rows0[4], rows1[4], cols0[4], cols1[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(rows0), floorOf(_mm_sub_ps(cy, reachv)));
    _mm_store_si128(reinterpret_cast<__m128i*>(rows1), ceilOf(_mm_add_ps(cy, reachv)));
    _mm_store_si128(reinterpret_cast<__m128i*>(cols0), floorOf(_mm_sub_ps(cx, reachv)));
    _mm_store_si128(reinterpret_cast<__m128i*>(cols1), ceilOf(_mm_add_ps(cx, reachv)));
    for (int i = 0; i < 4; ++i) {
      const int row0 = std::max(yFrom, rows0[i] - 1), row1 = std::min(yTo, rows1[i]);
      const int col0 = std::max(xFrom, cols0[i] - 1), col1 = std::min(xTo, cols1[i]);
      if (row0 > row1 || col0 > col1) continue;
      // The tile columns [tc0, tc1] as bits of each word they reach (one or two), set in each row.
      const int tc0 = col0 >> 2, tc1 = col1 >> 2;
      for (int w = tc0 >> 6; w <= tc1 >> 6; ++w) {
        const int low = w == tc0 >> 6 ? tc0 & 63 : 0, high = w == tc1 >> 6 ? tc1 & 63 : 63;
        const uint64_t bits = (high == 63 ? ~uint64_t{0} : (uint64_t{1} << (high + 1)) - 1) & (~uint64_t{0} << low);
        uint64_t* word = &mask->bits[static_cast<size_t>((row0 >> 2) - mask->firstRow) * mask->words + w];
        for (int tr = row0 >> 2; tr <= row1 >> 2; ++tr, word += mask->words) *word |= bits;
      }
    }
  }
}

// NarrowSpan for the rows of a triangle, with the reciprocal of a made once (`inverse`) instead
// of a division per row. The crossing moves by a few units in the last place at most, well within
// the pixel of margin, and the pixels are tested exactly after it.
inline void NarrowRowSpan(float a, float inverse, float k, int* from, int* to) {
  if (a > 0) {
    const float x = -k * inverse - 0.5f;
    if (!(x > static_cast<float>(*from))) return;
    if (x > static_cast<float>(*to) + 2.0f) *from = *to + 1;  // wholly outside (and no overflow)
    else *from = std::max(*from, FloorToInt(x) - 1);
  } else if (a < 0) {
    const float x = -k * inverse - 0.5f;
    if (!(x < static_cast<float>(*to))) return;
    if (x < static_cast<float>(*from) - 2.0f) *to = *from - 1;
    else *to = std::min(*to, CeilToInt(x) + 1);
  } else if (k < 0) {
    *to = *from - 1;  // parallel and outside
  }
}

// An unturned filtered mono sprite under light blending, [xFrom, xTo] x [yFrom, yTo] bounding its
// pixels: per row the sample positions of the general path (qx = hx + dx, qy = hy + dy), whose
// texel column steps by exactly one per pixel; a row where that does not hold goes the general way.
void AddUnturnedMono(SDL_Surface* surface, const ImageSheet& sheet, const CellSampling& sampling,
                     const SDL_Rect& cell, float x, float y,
                     float hx, float hy, const CellBox& box, int xFrom, int xTo, int yFrom, int yTo, uint32_t kr,
                     uint32_t kg, uint32_t kb) {
  const float bx0 = static_cast<float>(box.x0), bx1 = static_cast<float>(box.x1);
  const float by0 = static_cast<float>(box.y0), by1 = static_cast<float>(box.y1);
  const Modulation modR = MakeModulation(kr, kr), modG = MakeModulation(kg, kg), modB = MakeModulation(kb, kb);
  const Modulation modRB = MakeModulation(kb, kr), modAG = MakeModulation(kg, 0);
  const std::vector<uint64_t> everyTile(static_cast<size_t>(xTo >> 8) + 1, ~uint64_t{0});
  const int stride = cell.w + 2;
  for (int row = yFrom; row <= yTo; ++row) {
    const float dy = row + 0.5f - y;
    const float ax = hx + 0.0f * dy, qy = hy + 1.0f * dy;  // as the general path computes them
    if (!(qy >= by0 && qy < by1)) continue;
    auto qxAt = [&](int col) { return ax + 1.0f * (static_cast<float>(col) + 0.5f - x); };
    auto inside = [&](int col) { const float qx = qxAt(col); return qx >= bx0 && qx < bx1; };
    int from = xFrom, to = xTo;
    NarrowSpan(1.0f, ax - x - bx0, &from, &to);
    NarrowSpan(-1.0f, bx1 - ax + x, &from, &to);
    while (from <= to && !inside(from)) ++from;
    while (to >= from && !inside(to)) --to;
    if (from > to) continue;
    const int sxFrom = static_cast<int>((qxAt(from) + 0.5f) * 256.0f), sxTo = static_cast<int>((qxAt(to) + 0.5f) * 256.0f);
    uint32_t* line = SurfaceRow(surface, row);
    if (sxTo - sxFrom != 256 * (to - from)) {  // not a whole texel per pixel: sampled one by one
      const FilteredRow r{line, from, to, surface->w - 1, x, ax, qy, 1.0f, 0.0f, bx0, bx1, by0, by1,
                          &sheet, &cell, &sampling, modRB, modAG, kr, kg, kb};
      AddFilteredSpan(r, everyTile.data());
      continue;
    }
    const int sy = static_cast<int>((qy + 0.5f) * 256.0f);
    const int x0 = (sxFrom >> 8) - 1, y0 = (sy >> 8) - 1;  // in [-1, w - 1] and [-1, h - 1]
    const uint8_t* top = &sampling.padded[static_cast<size_t>(y0 + 1) * stride + x0 + 1];
    AddUnturnedMonoSpan(line, from, to, top, top + stride, static_cast<uint32_t>(sxFrom & 0xFF),
                        static_cast<uint32_t>(sy & 0xFF), modR, modG, modB, surface->w - 1);
  }
}

// A sprite: the cell turned clockwise by `rotation` about its handle, the handle at (x, y).
void RasteriseSprite(SDL_Surface* surface, const TImage& image, int frame, float x, float y, float rotation,
                     float alpha, int red, int green, int blue, bool additive) {
  const ImageSheet& sheet = *image.sheet;
  const SDL_Rect& cell = image.cells[static_cast<size_t>(frame)];
  const CellBox& box = additive ? image.sampleAdd[static_cast<size_t>(frame)]
                                : image.sampleBlend[static_cast<size_t>(frame)];
  const uint32_t modA = AlphaByte(alpha);
  if (box.Empty() || modA == 0 || (additive && ColorByte(red) + ColorByte(green) + ColorByte(blue) == 0)) return;
  // The colour and alpha modulation as fractions of 65536 (255 x 255 is exactly 65536).
  auto scale = [&](uint32_t m) { return (m * modA * 65536u + 32512u) / 65025u; };
  const uint32_t kr = scale(ColorByte(red)), kg = scale(ColorByte(green)), kb = scale(ColorByte(blue));
  const uint32_t ka = scale(255);
  // Filtered sprites under light blending (nearly every draw of the game) take the SSE2 path.
  const bool fast = additive && sheet.filtered;
  const CellSampling* sampling = fast ? &image.sampling[static_cast<size_t>(frame)] : nullptr;
  const float hx = image.handleX, hy = image.handleY;
  // A cell that looks the same turned any way about its centre, turning about that centre, is
  // drawn unturned: the fastest path, and the turn would change nothing but the sampling.
  const bool turnFree = g_shortcuts && sampling && sampling->turnSymmetric && hx * 2 == static_cast<float>(cell.w) &&
                        hy * 2 == static_cast<float>(cell.h);
  const double radians = turnFree ? 0.0 : static_cast<double>(rotation) * 3.14159265358979323846 / 180.0;
  const float c = static_cast<float>(std::cos(radians)), s = static_cast<float>(std::sin(radians));
  // Screen position of a cell point q: (x, y) + M (q - h), M = [c -s; s c]. Its inverse gives
  // the cell point under a pixel centre: q = h + M^T (p - (x, y)).
  float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
  for (int corner = 0; corner < 4; ++corner) {
    float qx = static_cast<float>((corner & 1) ? box.x1 : box.x0) - hx;
    float qy = static_cast<float>((corner & 2) ? box.y1 : box.y0) - hy;
    float px = x + c * qx - s * qy, py = y + s * qx + c * qy;
    minX = std::min(minX, px);
    maxX = std::max(maxX, px);
    minY = std::min(minY, py);
    maxY = std::max(maxY, py);
  }
  if (!(maxX >= 0 && maxY >= 0 && minX <= surface->w && minY <= surface->h)) return;  // also NaN
  const int yFrom = std::max(g_bandFrom, PixelFloor(minY) - 1);
  const int yTo = std::min(std::min(surface->h, g_bandTo) - 1, PixelCeil(maxY));
  const int xFrom = std::max(0, PixelFloor(minX) - 1);
  const int xTo = std::min(surface->w - 1, PixelCeil(maxX));
  if (yFrom > yTo) return;
  const float bx0 = static_cast<float>(box.x0), bx1 = static_cast<float>(box.x1);
  const float by0 = static_cast<float>(box.y0), by1 = static_cast<float>(box.y1);
  const Modulation modRB = MakeModulation(kb, kr), modAG = MakeModulation(kg, 0);
  if (g_shortcuts && fast && c == 1.0f && s == 0.0f && !sampling->padded.empty()) {
    AddUnturnedMono(surface, sheet, *sampling, cell, x, y, hx, hy, box, xFrom, xTo, yFrom, yTo, kr, kg, kb);
    return;
  }
  const bool avx2 = fast && g_shortcuts && sampling->quads.empty() && HasAvx2();
  alignas(32) Avx2Row avx2Row;
  bool avx2Made = false;
  static thread_local TileMask tiles;
  if (fast && !avx2) MarkLitTiles(*sampling, x, y, c, s, hx, hy, xFrom, xTo, yFrom, yTo, &tiles);
  for (int row = yFrom; row <= yTo; ++row) {
    const float dy = row + 0.5f - y;
    // Along the row: qx = ax + c * dx, qy = ay - s * dx with dx = column + 0.5 - x.
    const float ax = hx + s * dy, ay = hy + c * dy;
    int from = xFrom, to = xTo;
    // qx - bx0 >= 0, bx1 - qx > 0, qy - by0 >= 0, by1 - qy > 0 as functions of the column centre.
    NarrowSpan(c, ax - c * x - bx0, &from, &to);
    NarrowSpan(-c, bx1 - ax + c * x, &from, &to);
    NarrowSpan(-s, ay + s * x - by0, &from, &to);
    NarrowSpan(s, by1 - ay - s * x, &from, &to);
    uint32_t* line = SurfaceRow(surface, row);
    if (fast) {
      const FilteredRow r{line, from, to, surface->w - 1, x, ax, ay, c, s, bx0, bx1, by0, by1,
                          &sheet, &cell, sampling, modRB, modAG, kr, kg, kb};
      if (avx2) {
        if (!avx2Made) MakeAvx2Row(r, &avx2Row);
        avx2Made = true;
        AddFilteredSpanAvx2(r, avx2Row);
      } else
        AddFilteredSpan(r, tiles.Row(row));
      continue;
    }
    for (int col = from; col <= to; ++col) {
      const float dx = col + 0.5f - x;
      const float qx = ax + c * dx, qy = ay - s * dx;
      if (!(qx >= bx0 && qx < bx1 && qy >= by0 && qy < by1)) continue;
      const uint32_t t = SampleCell(sheet, cell, qx, qy);
      if (t == 0) continue;
      uint32_t& d = line[col];
      // Colour and alpha modulation in 16-bit fixed point (65536 is 1).
      const uint32_t r = (((t >> 16) & 0xFF) * kr + 32768) >> 16;
      const uint32_t g = (((t >> 8) & 0xFF) * kg + 32768) >> 16;
      const uint32_t b = ((t & 0xFF) * kb + 32768) >> 16;
      uint32_t dr = (d >> 16) & 0xFF, dg = (d >> 8) & 0xFF, db = d & 0xFF;
      if (additive) {
        dr = std::min(255u, dr + r);
        dg = std::min(255u, dg + g);
        db = std::min(255u, db + b);
      } else {
        const uint32_t keep = 255 - ((((t >> 24) & 0xFF) * ka + 32768) >> 16);
        dr = std::min(255u, r + (dr * keep + 127) / 255);
        dg = std::min(255u, g + (dg * keep + 127) / 255);
        db = std::min(255u, b + (db * keep + 127) / 255);
      }
      d = (dr << 16) | (dg << 8) | db;
    }
  }
}

// An edge of a triangle as a function of the pixel centre: E = a * px + b * py + c, and 1 / a.
struct EdgeLine {
  float a, b, c, inverse;
};

// A triangle of a strip in one colour and alpha over a mono picture under light blending, drawn
// eight pixels at a time with AVX2 (the processor is asked first): the same operations in the
// same order as the four-pixel loop in RasteriseTriangle, so the same pixels. The planes are
// value = base + perX * ox + perY * oy with ox = column + 0.5 - x0, oy = row + 0.5 - y0.
struct LitTriangle {
  int minX, maxX, minY, maxY;         // the box of the pixels to visit
  float x0, y0;                       // v0
  float txBase, txPerX, txPerY;       // texture x
  float tyBase, tyPerX, tyPerY;       // texture y
  float aBase;                        // the alpha (flat over a one-colour strip)
  float bx0, bx1, by0, by1;           // the lit box of the cell
  const uint32_t* quads;              // the cell's texel quads, rows of `stride` entries
  int quadStride, cellW, cellH;
  float red, green, blue;             // the colour (0..1), alpha is aBase
  EdgeLine lines[3];                  // for each row's span
  // The edge functions as Edge computes them: w = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
  // a pixel is inside when no w is negative and none is zero on an edge that is not top or left.
  float ax[3], ay[3], bxMinusAx[3], byMinusAy[3];
  bool topLeft[3];
};


// min(255, max(value * colour + 0.5, 0)), truncated.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LightChannel(__m256 value, __m256 colour, __m256 half,
                                                                        __m256 k255) {
  const __m256 lit = _mm256_add_ps(_mm256_mul_ps(value, colour), half);
  return _mm256_cvttps_epi32(_mm256_min_ps(k255, _mm256_max_ps(lit, _mm256_setzero_ps())));
}

[[gnu::target("avx2")]] void AddLitTriangleAvx2(SDL_Surface* surface, const LitTriangle& r) {
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f), x0 = _mm256_set1_ps(r.x0);
  const __m256 txBase = _mm256_set1_ps(r.txBase), txPerX = _mm256_set1_ps(r.txPerX);
  const __m256 tyBase = _mm256_set1_ps(r.tyBase), tyPerX = _mm256_set1_ps(r.tyPerX);
  const __m256 bx0 = _mm256_set1_ps(r.bx0), bx1 = _mm256_set1_ps(r.bx1);
  const __m256 by0 = _mm256_set1_ps(r.by0), by1 = _mm256_set1_ps(r.by1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
  const __m256i byte = _mm256_set1_epi32(0xFF), corners = _mm256_set1_epi32((r.cellH << 16) | r.cellW);
  const __m256i entryWeights = _mm256_set1_epi32((r.quadStride << 16) | 1);
  const int last = surface->w - 1;
  const __m256 alpha = _mm256_set1_ps(r.aBase), red = _mm256_set1_ps(r.red), green = _mm256_set1_ps(r.green);
  const __m256 blue = _mm256_set1_ps(r.blue), k255 = _mm256_set1_ps(255.0f);
  for (int y = r.minY; y <= r.maxY; ++y) {
    const float py = y + 0.5f;
    int from = r.minX, to = r.maxX;
    for (const EdgeLine& l : r.lines) NarrowRowSpan(l.a, l.inverse, l.b * py + l.c, &from, &to);
    if (from > to) continue;
    // Each edge function is monotonic along the row, so the pixels inside make one run: its ends
    // are found pixel by pixel from the span's, and every pixel between is inside.
    float rowTerm[3];
    for (int e = 0; e < 3; ++e) rowTerm[e] = r.bxMinusAx[e] * (py - r.ay[e]);
    auto inside = [&](int x) {
      const float px = static_cast<float>(x) + 0.5f;
      for (int e = 0; e < 3; ++e) {
        const float w = rowTerm[e] - r.byMinusAy[e] * (px - r.ax[e]);
        if (w < 0 || (w == 0 && !r.topLeft[e])) return false;
      }
      return true;
    };
    while (from <= to && !inside(from)) ++from;
    while (to >= from && !inside(to)) --to;
    if (from > to) continue;
    uint32_t* line = SurfaceRow(surface, y);
    const float oy = py - r.y0;
    const __m256 txRow = _mm256_set1_ps(r.txPerY * oy), tyRow = _mm256_set1_ps(r.tyPerY * oy);
  const __m256i low24 = _mm256_set1_epi32(0x00FFFFFF);
  for (int x = from; x <= to; x += 8) {
    const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(x), lanes);
    const __m256 ox = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(column), half), x0);
    const __m256 tx = _mm256_add_ps(_mm256_add_ps(txBase, _mm256_mul_ps(txPerX, ox)), txRow);
    const __m256 ty = _mm256_add_ps(_mm256_add_ps(tyBase, _mm256_mul_ps(tyPerX, ox)), tyRow);
    // (The alpha plane of a strip in one colour is flat and above 0: every pixel passes its test.)
    const __m256 keep = _mm256_and_ps(
        _mm256_and_ps(_mm256_cmp_ps(tx, bx0, _CMP_GE_OQ), _mm256_cmp_ps(tx, bx1, _CMP_LT_OQ)),
        _mm256_and_ps(_mm256_cmp_ps(ty, by0, _CMP_GE_OQ), _mm256_cmp_ps(ty, by1, _CMP_LT_OQ)));
    const __m256i wanted =
        _mm256_and_si256(_mm256_castps_si256(keep), _mm256_cmpgt_epi32(_mm256_set1_epi32(to + 1), column));
    if (_mm256_testz_si256(wanted, wanted)) continue;
    const __m256i sx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(tx, half), k256));
    const __m256i sy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(ty, half), k256));
    // The texel quads (see SampleFour), entry (y0 + 1) * stride + x0 + 1, held to the table.
    const __m256i x1 = _mm256_srai_epi32(_mm256_and_si256(sx, wanted), 8);
    const __m256i y1 = _mm256_srai_epi32(_mm256_and_si256(sy, wanted), 8);
    const __m256i corner = _mm256_min_epi16(_mm256_max_epi16(_mm256_or_si256(x1, _mm256_slli_epi32(y1, 16)), zero), corners);
    const __m256i entry = _mm256_madd_epi16(corner, entryWeights);
    // Eight loads (cheaper than a gather on some processors); lanes not wanted are zeroed after.
    alignas(32) int at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), entry);
    const int* q = reinterpret_cast<const int*>(r.quads);
    const __m128i low = _mm_insert_epi32(
        _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(q[at[0]]), q[at[1]], 1), q[at[2]], 2), q[at[3]], 3);
    const __m128i high = _mm_insert_epi32(
        _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(q[at[4]]), q[at[5]], 1), q[at[6]], 2), q[at[7]], 3);
    const __m256i texels = _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), wanted);
    // (No early way out for a dark group: the test would wait for the loads, and a dark group
    // adds nothing anyway.)
    const __m256i fx = _mm256_and_si256(sx, byte), fy = _mm256_and_si256(sy, byte);
    const __m256i w11 = _mm256_srli_epi32(_mm256_mullo_epi16(fx, fy), 8);
    const __m256i w10 = _mm256_sub_epi32(fx, w11), w01 = _mm256_sub_epi32(fy, w11);
    const __m256i w00 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), fx), fy), w11);
    const __m256i upper = _mm256_or_si256(w00, _mm256_slli_epi32(w10, 16));
    const __m256i lower = _mm256_or_si256(w01, _mm256_slli_epi32(w11, 16));
    const __m256i first = _mm256_madd_epi16(_mm256_unpacklo_epi8(texels, zero), _mm256_unpacklo_epi32(upper, lower));
    const __m256i second = _mm256_madd_epi16(_mm256_unpackhi_epi8(texels, zero), _mm256_unpackhi_epi32(upper, lower));
    const __m256 f = _mm256_castsi256_ps(first), g = _mm256_castsi256_ps(second);
    const __m256i sum = _mm256_add_epi32(_mm256_castps_si256(_mm256_shuffle_ps(f, g, _MM_SHUFFLE(2, 0, 2, 0))),
                                         _mm256_castps_si256(_mm256_shuffle_ps(f, g, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m256i v = _mm256_srli_epi32(sum, 8);
    const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, zero), wanted);
    // The light of each value as the table holds it: min(255, max((v * a) * colour + 0.5, 0)).
    const __m256 value = _mm256_mul_ps(_mm256_cvtepi32_ps(v), alpha);
    const __m256i add = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(LightChannel(value, red, half, k255), 16),
                                                        _mm256_slli_epi32(LightChannel(value, green, half, k255), 8)),
                                        LightChannel(value, blue, half, k255));
    if (x + 7 <= last) {
      const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
      const __m256i out = _mm256_blendv_epi8(d, _mm256_and_si256(_mm256_adds_epu8(d, add), low24), write);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), out);
    } else {
      AddFour(line, x, to, last, _mm256_castsi256_si128(add), _mm256_castsi256_si128(write));
      if (x + 4 <= to)
        AddFour(line, x + 4, to, last, _mm256_extracti128_si256(add, 1), _mm256_extracti128_si256(write, 1));
    }
  }
  }
}

// Strips: one triangle at a time, vertex attributes interpolated across the screen.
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

void RasteriseTriangle(SDL_Surface* surface, const ImageSheet& sheet, const SDL_Rect& cell, const CellBox& box,
                       const CellSampling* sampling, const uint32_t* light, bool additive, RasterVertex v0, RasterVertex v1, RasterVertex v2) {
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
  int minX = std::max(0, PixelFloor((std::min({v0.x, v1.x, v2.x}))));
  int maxX = std::min(surface->w - 1, PixelCeil((std::max({v0.x, v1.x, v2.x}))));
  int minY = std::max(g_bandFrom, PixelFloor((std::min({v0.y, v1.y, v2.y}))));
  int maxY = std::min(std::min(surface->h, g_bandTo) - 1, PixelCeil((std::max({v0.y, v1.y, v2.y}))));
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
  // Filtered textures under light blending (the glow) take the SSE2 path.
  const bool fast = additive && sheet.filtered && sampling;
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3), byte = _mm_set1_epi32(0xFF);
  const __m128 half = _mm_set1_ps(0.5f), k256 = _mm_set1_ps(256.0f), k255 = _mm_set1_ps(255.0f);
  const __m128 v0x = _mm_set1_ps(v0.x), tx0 = _mm_set1_ps(v0.tx), ty0 = _mm_set1_ps(v0.ty), a0 = _mm_set1_ps(v0.a);
  const __m128 r0v = _mm_set1_ps(v0.r), g0v = _mm_set1_ps(v0.g), b0v = _mm_set1_ps(v0.b);
  const __m128 txxv = _mm_set1_ps(txx), tyxv = _mm_set1_ps(tyx), axv = _mm_set1_ps(ax);
  const __m128 rxv = _mm_set1_ps(rx), gxv = _mm_set1_ps(gx), bxv = _mm_set1_ps(bxx);
  const __m128 bx0v = _mm_set1_ps(bx0), bx1v = _mm_set1_ps(bx1), by0v = _mm_set1_ps(by0), by1v = _mm_set1_ps(by1);
  if (fast && light && g_shortcuts && HasAvx2() && ax == 0 && ay == 0 && v0.a > 0) {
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
    if (fast) {
      // Four pixels at a time, with the same operations in the same order as below.
      const __m128 oyTx = _mm_set1_ps(txy * oy), oyTy = _mm_set1_ps(tyy * oy), oyA = _mm_set1_ps(ay * oy);
      const __m128 oyR = _mm_set1_ps(ry * oy), oyG = _mm_set1_ps(gy * oy), oyB = _mm_set1_ps(bxy * oy);
      for (int x = from; x <= to; x += 4) {
        const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x), lanes)), half);
        const __m128 ox = _mm_sub_ps(px, v0x);
        const __m128 tx = _mm_add_ps(_mm_add_ps(tx0, _mm_mul_ps(txxv, ox)), oyTx);
        const __m128 ty = _mm_add_ps(_mm_add_ps(ty0, _mm_mul_ps(tyxv, ox)), oyTy);
        const __m128 a = _mm_add_ps(_mm_add_ps(a0, _mm_mul_ps(axv, ox)), oyA);
        __m128 keep = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(tx, bx0v), _mm_cmplt_ps(tx, bx1v)),
                                 _mm_and_ps(_mm_cmpge_ps(ty, by0v), _mm_cmplt_ps(ty, by1v)));
        keep = _mm_and_ps(keep, _mm_cmpgt_ps(a, _mm_setzero_ps()));
        int bits = _mm_movemask_ps(keep) & (to - x >= 3 ? 15 : (1 << (to - x + 1)) - 1);
        if (!bits) continue;
        const __m128i sx = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(tx, half), k256));
        const __m128i sy = _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(ty, half), k256));
        __m128i rb, ag;
        if (!SampleFour(sheet, cell, *sampling, bits, sx, sy, &rb, &ag)) continue;
        const __m128i t = _mm_or_si128(rb, _mm_slli_epi16(ag, 8));
        const __m128i write = _mm_xor_si128(_mm_cmpeq_epi32(t, _mm_setzero_si128()), _mm_set1_epi32(-1));
        if (light) {
          // One colour and alpha over the strip, a mono picture: the light of each texel value
          // made once (see below).
          alignas(16) int v[4];
          _mm_store_si128(reinterpret_cast<__m128i*>(v), _mm_and_si128(t, byte));
          const __m128i add = _mm_setr_epi32(static_cast<int>(light[v[0]]), static_cast<int>(light[v[1]]),
                                             static_cast<int>(light[v[2]]), static_cast<int>(light[v[3]]));
          AddFour(row, x, to, surface->w - 1, add, write);
          continue;
        }
        // (texel * a) * plane per channel, rounded and clamped as ClampByte does.
        auto channel = [&](int shift, __m128 plane) {
          const __m128 texel = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(t, shift), byte));
          const __m128 v = _mm_mul_ps(_mm_mul_ps(texel, a), plane);
          return _mm_cvttps_epi32(_mm_min_ps(k255, _mm_max_ps(_mm_add_ps(v, half), _mm_setzero_ps())));
        };
        const __m128i r = channel(16, _mm_add_ps(_mm_add_ps(r0v, _mm_mul_ps(rxv, ox)), oyR));
        const __m128i g = channel(8, _mm_add_ps(_mm_add_ps(g0v, _mm_mul_ps(gxv, ox)), oyG));
        const __m128i b = channel(0, _mm_add_ps(_mm_add_ps(b0v, _mm_mul_ps(bxv, ox)), oyB));
        const __m128i light = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(r, 16), _mm_slli_epi32(g, 8)), b);
        AddFour(row, x, to, surface->w - 1, light, write);
      }
      continue;
    }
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

void RasteriseStrip(SDL_Surface* surface, TImage* image, int frame, SDL_BlendMode blend,
                    const GlowVertex* vertices, int count) {
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  const bool additive = blend == SDL_BLENDMODE_ADD;
  const CellBox& box = additive ? image->sampleAdd[static_cast<size_t>(frame)]
                                : image->sampleBlend[static_cast<size_t>(frame)];
  if (box.Empty()) return;
  const CellSampling* sampling =
      image->sampling.empty() ? nullptr : &image->sampling[static_cast<size_t>(frame)];
  RasterVertex points[16];
  std::vector<RasterVertex> many;
  RasterVertex* p = points;
  if (count > 16) {
    many.resize(static_cast<size_t>(count));
    p = many.data();
  }
  for (int i = 0; i < count; ++i) {
    const GlowVertex& v = vertices[i];
    p[i] = RasterVertex{v.x, v.y, v.u * cell.w, v.v * cell.h,
                        ((v.argb >> 16) & 0xFF) / 255.0f, ((v.argb >> 8) & 0xFF) / 255.0f,
                        (v.argb & 0xFF) / 255.0f, ((v.argb >> 24) & 0xFF) / 255.0f};
  }
  // A strip in one colour and alpha (a glow line, a star) over a mono picture under light
  // blending: every pixel's light is that of its texel value, (value * a) * colour rounded and
  // clamped as the triangles compute it (their colour and alpha planes are then flat), made
  // here once for each of the 256 values.
  uint32_t lightTable[256];
  const uint32_t* light = nullptr;
  if (g_shortcuts && additive && sampling && !sampling->quads.empty() && count > 0 && p[0].a > 0) {
    bool flat = true;
    for (int i = 1; i < count && flat; ++i) flat = vertices[i].argb == vertices[0].argb;
    if (flat && HasAvx2()) {
      light = lightTable;  // the AVX2 loop computes each pixel's light itself; the table is not read
    } else if (flat) {
      // Four values at a time: min(255, max((texel * a) * colour + 0.5, 0)), truncated.
      const __m128 a = _mm_set1_ps(p[0].a), half = _mm_set1_ps(0.5f), k255 = _mm_set1_ps(255.0f);
      auto channel = [&](__m128 texel, float plane) {
        const __m128 v = _mm_mul_ps(_mm_mul_ps(texel, a), _mm_set1_ps(plane));
        return _mm_cvttps_epi32(_mm_min_ps(k255, _mm_max_ps(_mm_add_ps(v, half), _mm_setzero_ps())));
      };
      for (int t = 0; t < 256; t += 4) {
        const __m128 texel = _mm_cvtepi32_ps(_mm_setr_epi32(t, t + 1, t + 2, t + 3));
        const __m128i rgb = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(channel(texel, p[0].r), 16),
                                                      _mm_slli_epi32(channel(texel, p[0].g), 8)),
                                         channel(texel, p[0].b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(lightTable + t), rgb);
      }
      light = lightTable;
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  for (int i = 0; i + 2 < count; ++i)
    RasteriseTriangle(surface, *image->sheet, cell, box, sampling, light, additive, p[i], p[i + 1], p[i + 2]);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void RenderStrip(SDL_Renderer* renderer, TImage* image, int frame, SDL_BlendMode blend,
                 const GlowVertex* vertices, int count) {
  if (!renderer) return;
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) {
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
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    RasteriseSprite(surface, *c.image, c.frame, c.x, c.y, c.rotation, c.alpha, c.red, c.green, c.blue,
                    c.blend == SDL_BLENDMODE_ADD);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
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

// ---- The static layer ---------------------------------------------------------------------------
// Under light blending every draw adds light that does not depend on what is underneath, and
// saturating additions of such light can be made in any order: a frame is the clamped sum of its
// draws. Much of a screen is drawn the same way frame after frame (the title, menus, texts), so
// the draws that repeat a draw of the previous frame are added up once into a layer, and a frame
// that has all of the layer's draws starts from a copy of the layer instead of from black; only
// the other draws are rasterised. The layer is made anew when one of its draws is missing or
// more draws have become repeats. Frames with any other blending are drawn as they come.

// A frame's draws kept to compare with the next frame's, with their strips' vertices.
struct DrawList {
  std::vector<DrawCommand> commands;
  std::vector<GlowVertex> vertices;
  std::vector<std::pair<uint64_t, uint32_t>> keys;  // (hash, index), sorted
};

inline uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0xFF51AFD7ED558CCDull;
}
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

constexpr int kTile = 16;  // the side of the squares the back buffer is tracked in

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

// ---- Stamps: small strips in one colour along a screen axis ----------------------------------
// A star is a glow strip of one shape drawn a hundred times a frame, only moved and coloured
// differently. Its texel values (the light before the colour) are rasterised once for each of
// 16 x 16 positions within a pixel and kept; each star then only lights and adds those values,
// moved to its nearest sixteenth of a pixel (so it lies within a thirty-second of a pixel of
// where the triangles would put it: rounding, but for a few tens of levels in the steep middle
// of the glow). Only strips along a screen axis are drawn so (stars, and the lines of pictures
// that do not turn), whatever else is drawn: a draw's pixels never depend on the other draws of
// its frame, nor on the frames before. Lines at any other angle are seldom drawn twice alike.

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

// The texel values of a shape at one position within a pixel: pixel (i, j) of `values` lies at
// (x + left + i, y + top + j) for a strip whose first corner is at x + steps / 16 (likewise y).
struct Stamp {
  int left = 0, top = 0, w = 0, h = 0, stride = 0;
  std::vector<uint8_t> values;  // rows of `stride` bytes, eight more at the end to read past w
};

struct StampSet {
  StampShape shape;
  std::unique_ptr<Stamp> stamps[kStampSteps * kStampSteps];
};

// The stamp a recorded strip is drawn with this frame, and where.
struct StampedDraw {
  const Stamp* stamp = nullptr;
  int x = 0, y = 0;
  uint32_t argb = 0;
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
  const int bandFrom = g_bandFrom, bandTo = g_bandTo;
  g_bandFrom = 0;
  g_bandTo = INT_MAX;
  RasteriseStrip(canvas, const_cast<TImage*>(shape.image), shape.frame, SDL_BLENDMODE_ADD, corners, shape.count);
  g_bandFrom = bandFrom;
  g_bandTo = bandTo;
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

// Chooses the stamps of these strips, made now where missing. Runs on the calling thread before
// the drawing threads start, so they only read the stamps.
void ChooseStamps(const DrawCommand* commands, size_t n, const uint8_t* skip, const GlowVertex* vertices,
                  std::vector<StampedDraw>* out) {
  out->assign(n, StampedDraw{});
  if (!g_stampsAllowed || !g_shortcuts || !HasAvx2()) return;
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
[[gnu::target("avx2")]] void AddStampAvx2(SDL_Surface* surface, const StampedDraw& d) {
  const Stamp& s = *d.stamp;
  const int left = d.x + s.left, top = d.y + s.top;
  const int y0 = std::max({top, 0, g_bandFrom}), y1 = std::min({top + s.h, surface->h, g_bandTo});
  const int x0 = std::max(left, 0), x1 = std::min(left + s.w, surface->w);  // columns [x0, x1)
  if (y0 >= y1 || x0 >= x1) return;
  const __m256 half = _mm256_set1_ps(0.5f), k255 = _mm256_set1_ps(255.0f);
  const __m256 alpha = _mm256_set1_ps(((d.argb >> 24) & 0xFF) / 255.0f);
  const __m256 red = _mm256_set1_ps(((d.argb >> 16) & 0xFF) / 255.0f);
  const __m256 green = _mm256_set1_ps(((d.argb >> 8) & 0xFF) / 255.0f);
  const __m256 blue = _mm256_set1_ps((d.argb & 0xFF) / 255.0f);
  const __m256i zero = _mm256_setzero_si256(), low24 = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int y = y0; y < y1; ++y) {
    uint32_t* line = SurfaceRow(surface, y);
    const uint8_t* values = &s.values[static_cast<size_t>(y - top) * s.stride];
    for (int x = x0; x < x1; x += 8) {
      const __m128i packed = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + (x - left)));
      const __m256i v = _mm256_cvtepu8_epi32(packed);
      if (_mm256_testz_si256(v, v)) continue;
      const __m256 value = _mm256_mul_ps(_mm256_cvtepi32_ps(v), alpha);
      const __m256i add = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(LightChannel(value, red, half, k255), 16),
                                                          _mm256_slli_epi32(LightChannel(value, green, half, k255), 8)),
                                          LightChannel(value, blue, half, k255));
      // Past column x1 (the stamp's last or the screen's) nothing is written.
      const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(x1 - x), lanes);
      const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, zero), inside);
      if (x + 8 <= surface->w) {
        const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + x));
        const __m256i sum = _mm256_and_si256(_mm256_adds_epu8(dst, add), low24);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + x), _mm256_blendv_epi8(dst, sum, write));
      } else {
        AddFour(line, x, x1 - 1, surface->w - 1, _mm256_castsi256_si128(add), _mm256_castsi256_si128(write));
        if (x + 4 < x1)
          AddFour(line, x + 4, x1 - 1, surface->w - 1, _mm256_extracti128_si256(add, 1), _mm256_extracti128_si256(write, 1));
      }
    }
  }
}

// Draws one recorded command onto a memory surface.
void RasteriseCommand(SDL_Surface* surface, const DrawCommand& c, const GlowVertex* vertices,
                      const StampedDraw* stamped = nullptr) {
  if (stamped && stamped->stamp) {
    AddStampAvx2(surface, *stamped);
    return;
  }
  if (c.count > 0) {
    RasteriseStrip(surface, c.image, c.frame, c.blend, vertices + c.first, static_cast<int>(c.count));
    return;
  }
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  RasteriseSprite(surface, *c.image, c.frame, c.x, c.y, c.rotation, c.alpha, c.red, c.green, c.blue,
                  c.blend == SDL_BLENDMODE_ADD);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

// ---- Drawing a frame in bands of rows, on more than one thread -------------------------------
// Every pixel row belongs to one band, and each band gets every draw that can reach it in the
// order recorded, so the pixels come out exactly as when one thread draws it all.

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

// A few threads that take bands of a job until none is left; the calling thread works too.
class BandWorkers {
 public:
  ~BandWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  // Runs job(0) ... job(bands - 1) on up to `threads` threads and returns when all are done.
  void Run(int threads, int bands, const std::function<void(int)>& job) {
    while (static_cast<int>(threads_.size()) < threads - 1) threads_.emplace_back([this] { Work(); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      bands_ = bands;
      next_.store(0);
      busy_ = std::min(threads - 1, static_cast<int>(threads_.size()));
      helpers_ = busy_;
      ++generation_;
    }
    wake_.notify_all();
    TakeBands(job, bands);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void TakeBands(const std::function<void(int)>& job, int bands) {
    for (int band = next_.fetch_add(1); band < bands; band = next_.fetch_add(1)) job(band);
  }

  void Work() {
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return quit_ || (generation_ != seen && helpers_ > 0); });
      if (quit_) return;
      seen = generation_;
      --helpers_;
      const std::function<void(int)>* job = job_;
      const int bands = bands_;
      lock.unlock();
      TakeBands(*job, bands);
      lock.lock();
      if (--busy_ == 0) done_.notify_one();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<int> next_{0};
  int bands_ = 0, busy_ = 0, helpers_ = 0;
  uint64_t generation_ = 0;
  bool quit_ = false;
};

int DefaultDrawingThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return static_cast<int>(std::max(1u, std::min(4u, cores)));
}
int g_drawingThreads = DefaultDrawingThreads();

// Below this many pixels in the draws' boxes (about one and a half screens) a frame is drawn on
// one thread: it is drawn in time anyway, and the other threads would add their start, their
// share of the setup of draws that cross bands and their own cache misses to the CPU time.
constexpr int64_t kPixelsForThreads = 1200000;

// Rasterises commands[i] for every i with skip[i] == 0 (all of them when skip is nullptr), in
// order, in bands of rows on the drawing threads, onto pixel rows [rowFrom, rowTo) only (all of
// them by default); prepare(y0, y1), when given, readies rows [y0, y1) of the surface first.
void RasteriseCommands(SDL_Surface* surface, const DrawCommand* commands, size_t n, const uint8_t* skip,
                       const GlowVertex* vertices, const std::function<void(int, int)>* prepare = nullptr,
                       int rowFrom = 0, int rowTo = INT_MAX) {
  rowFrom = std::max(0, rowFrom);
  rowTo = std::min(surface->h, rowTo);
  if (rowFrom >= rowTo) return;
  static std::vector<std::pair<int, int>> rows;
  static std::vector<StampedDraw> stamps;
  ChooseStamps(commands, n, skip, vertices, &stamps);
  rows.resize(n);
  int64_t pixels = 0;
  for (size_t i = 0; i < n; ++i) {
    if (skip && skip[i]) continue;
    DrawRows(commands[i], vertices, surface->h, &rows[i].first, &rows[i].second);
    rows[i].first = std::max(rows[i].first, rowFrom);
    rows[i].second = std::min(rows[i].second, rowTo - 1);
    pixels += static_cast<int64_t>(std::max(0, rows[i].second - rows[i].first + 1)) *
              std::min(surface->w, std::max(0, rows[i].second - rows[i].first + 1));
  }
  auto wanted = [&](size_t i, int from, int to) {
    return (!skip || !skip[i]) && rows[i].second >= from && rows[i].first < to;
  };
  // (A surface that must be locked is drawn by one thread: locking is not for many threads.)
  const int threads = pixels < kPixelsForThreads || SDL_MUSTLOCK(surface) ? 1 : g_drawingThreads;
  if (threads <= 1) {
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (prepare) (*prepare)(rowFrom, rowTo);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    g_bandFrom = rowFrom;
    g_bandTo = rowTo;
    for (size_t i = 0; i < n; ++i)
      if (wanted(i, rowFrom, rowTo)) RasteriseCommand(surface, commands[i], vertices, &stamps[i]);
    g_bandFrom = 0;
    g_bandTo = INT_MAX;
    return;
  }
  static BandWorkers workers;
  const int bands = threads * 4;
  const int bandRows = (rowTo - rowFrom + bands - 1) / bands;
  workers.Run(threads, bands, [&](int band) {
    g_bandFrom = rowFrom + band * bandRows;
    g_bandTo = std::min(rowTo, g_bandFrom + bandRows);
    if (g_bandFrom < g_bandTo) {
      if (prepare) (*prepare)(g_bandFrom, g_bandTo);
      for (size_t i = 0; i < n; ++i)
        if (wanted(i, g_bandFrom, g_bandTo)) RasteriseCommand(surface, commands[i], vertices, &stamps[i]);
    }
    g_bandFrom = 0;
    g_bandTo = INT_MAX;
  });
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
    RasteriseCommands(layer, now.commands.data(), now.commands.size(), nullptr, now.vertices.data(), nullptr, y0, y1);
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
      bool lit = false;
      if (x1 - x0 == kRun) {  // eight loads of four pixels, or'ed
        __m128i any = _mm_setzero_si128();
        for (int x = x0; x < x1; x += 4)
          any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
        lit = _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
      } else {
        for (int x = x0; x < x1 && !lit; ++x) lit = row[x] != 0;
      }
      if (!lit) continue;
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


// Puts the layer's lit runs (or black) on pixel rows [y0, y1) of the surface, black between them.
void RestoreAll(SDL_Surface* surface, bool useLayer, int y0, int y1) {
  auto* bytes = static_cast<unsigned char*>(surface->pixels);
  const size_t rowBytes = static_cast<size_t>(surface->w) * 4;
  const int from = useLayer ? g_layer.rowFrom : 0, to = useLayer ? g_layer.rowTo : 0;
  for (int y = std::max(0, y0); y < std::min(surface->h, y1); ++y) {
    unsigned char* row = bytes + static_cast<size_t>(y) * surface->pitch;
    if (y < from || y >= to) {
      std::memset(row, 0, rowBytes);
      continue;
    }
    // The lit runs copied, black between them.
    const uint32_t* source = &g_layer.pixels[static_cast<size_t>(y) * surface->w];
    auto* out = reinterpret_cast<uint32_t*>(row);
    int x = 0;
    for (size_t r = g_layer.runStart[static_cast<size_t>(y)]; r < g_layer.runStart[static_cast<size_t>(y) + 1]; ++r) {
      const std::pair<int, int>& run = g_layer.runs[r];
      std::memset(out + x, 0, static_cast<size_t>(run.first - x) * 4);
      std::memcpy(out + run.first, source + run.first, static_cast<size_t>(run.second - run.first) * 4);
      x = run.second;
    }
    std::memset(out + x, 0, static_cast<size_t>(surface->w - x) * 4);
  }
}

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

void ForgetTiles() {
  g_tiles.valid = false;
  g_tiles.pendingAll = true;
}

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

// Marks the tiles that a command may write to: a strip's triangles' boxes, a sprite's box.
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

// Puts the layer (or black) back on pixel rows [y0, y1), columns [x0, x1): the layer's lit runs
// copied, black elsewhere.
void RestoreBlock(SDL_Surface* surface, bool useLayer, int x0, int x1, int y0, int y1) {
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
      RestoreBlock(surface, useLayer, tx * kTile, std::min(surface->w, end * kTile), rowFrom, rowTo);
      tx = end;
    }
  }
}

// to[i] |= from[i] for every tile, sixteen at a time (the vectors are as long as each other).
void OrMarks(std::vector<uint8_t>* to, const std::vector<uint8_t>& from) {
  const size_t n = std::min(to->size(), from.size());
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i* t = reinterpret_cast<__m128i*>(to->data() + i);
    _mm_storeu_si128(t, _mm_or_si128(_mm_loadu_si128(t), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from.data() + i))));
  }
  for (; i < n; ++i) (*to)[i] |= from[i];
}

// Draws the recorded frame (all of it, onto a surface that still has to be cleared) with the
// static layer. False when the frame cannot use it (then nothing was done).
bool RenderWithLayer(SDL_Surface* surface) {
  if (!g_layerEnabled || g_commands.empty()) return false;
  for (const DrawCommand& c : g_commands)
    if (c.blend != SDL_BLENDMODE_ADD) return false;
  if (!MakeLayerSurface(surface)) return false;
  // This frame's draws, their repeats of the previous frame and the layer's draws among them.
  g_current.commands.swap(g_commands);
  g_current.vertices.swap(g_stripVertices);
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
  // The surface still holds the previous frame when it was drawn here from the same layer: only
  // its tiles that the draws outside the layer touched are put back; otherwise all of it is.
  const int tilesX = (surface->w + kTile - 1) / kTile, tilesY = (surface->h + kTile - 1) / kTile;
  const bool known = g_tiles.valid && g_tiles.surface == surface && g_tiles.pixels == surface->pixels &&
                     g_tiles.w == surface->w && g_tiles.h == surface->h && g_tiles.useLayer == useLayer &&
                     g_tiles.build == g_layerCounts.builds && !g_tiles.all;
  // Each band of rows is put back just before it is drawn (see RasteriseCommands), from the
  // tiles the previous frame drew.
  static std::vector<uint8_t> restore;
  const int restoreX = g_tiles.tilesX, restoreY = g_tiles.tilesY;
  if (known) restore = g_tiles.drawn;
  const std::function<void(int, int)> prepare = [&](int y0, int y1) {
    if (known)
      RestoreTiles(surface, useLayer, restore, restoreX, restoreY, y0, y1);
    else
      RestoreAll(surface, useLayer, y0, y1);
  };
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
  for (size_t i = 0; i < n; ++i)
    if (!useLayer || !g_inLayer[i]) MarkDrawn(surface, g_current.commands[i], g_current.vertices.data());
  RasteriseCommands(surface, g_current.commands.data(), n, useLayer ? g_inLayer.data() : nullptr,
                    g_current.vertices.data(), &prepare);
  OrMarks(&g_tiles.pending, g_tiles.drawn);
  if (g_tiles.all) g_tiles.pendingAll = true;
  g_tiles.valid = true;
  g_tiles.surface = surface;
  g_tiles.pixels = surface->pixels;
  g_tiles.w = surface->w;
  g_tiles.h = surface->h;
  g_tiles.useLayer = useLayer;
  g_tiles.build = g_layerCounts.builds;
  // The frame's draws go back to the record (more may follow before the next clear), and are
  // kept as the previous frame's.
  g_commands.swap(g_current.commands);
  g_stripVertices.swap(g_current.vertices);
  g_previous.commands.assign(g_commands.begin(), g_commands.end());
  g_previous.vertices.assign(g_stripVertices.begin(), g_stripVertices.end());
  g_previous.keys.swap(g_current.keys);
  g_previousAge.swap(g_age);
  return true;
}

// Renders what was recorded and not rendered yet.
void RenderRecorded() {
  SDL_Renderer* renderer = sdlplat::Renderer();
  if (!renderer) return;
  SDL_Surface* surface = sdlplat::DrawingSurface();
  if (g_surfaceStale && g_rendered == 0 && surface && RenderWithLayer(surface)) {
    g_surfaceStale = false;
    g_rendered = g_commands.size();
    return;
  }
  if (g_surfaceStale || g_rendered < g_commands.size()) ForgetTiles();  // drawn some other way
  if (g_surfaceStale) {
    SDL_RenderFlush(renderer);
    if (surface) {
      SDL_FillRect(surface, nullptr, 0);
    } else {
      SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
      SDL_RenderClear(renderer);
    }
    g_surfaceStale = false;
  }
  if (surface) {
    SDL_RenderFlush(renderer);  // what the renderer drew before goes underneath
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    RasteriseCommands(surface, g_commands.data() + g_rendered, g_commands.size() - g_rendered, nullptr,
                      g_stripVertices.data());
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    g_rendered = g_commands.size();
  }
  for (; g_rendered < g_commands.size(); ++g_rendered) RenderCommand(renderer, g_commands[g_rendered]);
  SDL_RenderFlush(renderer);
}

// Where drawing is recorded and rendered later: headless, and in a window drawn in memory.
bool Recording() { return IsHeadless() || sdlplat::DrawingSurface() != nullptr; }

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
  if (Recording()) RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) {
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
void RenderRecordedNow() { RenderRecorded(); }

bool ChangedRects(std::vector<SDL_Rect>* rects) {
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

void ClearRecorded() {
  g_commands.clear();
  g_stripVertices.clear();
  g_rendered = 0;
  g_surfaceStale = true;
}

void SurfaceReplaced() {
  ForgetTiles();
  g_rendered = 0;
  g_surfaceStale = true;
}

StaticLayerCounts GetStaticLayerCounts() { return g_layerCounts; }

void SetDrawingShortcuts(bool on) { g_shortcuts = on; }
void SetDrawingAvx2(bool on) { g_allowAvx2 = on; }
void SetDrawingStamps(bool on) {
  g_stampsAllowed = on;
  g_stampSets.clear();
  g_stampBytes = 0;
}
void SetDrawingThreads(int threads) { g_drawingThreads = threads > 0 ? std::min(threads, 16) : DefaultDrawingThreads(); }
int DrawingThreads() { return g_drawingThreads; }

void SetStaticLayer(bool on) {
  ForgetTiles();
  g_layerEnabled = on;
  g_layer.valid = false;
  g_previous.commands.clear();
  g_previous.vertices.clear();
  g_previous.keys.clear();
  g_previousAge.clear();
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
  if (DrawImageHooked(image, x, y, frame)) return;
  if (!ValidFrame(image, frame)) return;
  DrawCommand c{image, frame, CurrentBlend(), x, y, g_rotation, g_alpha, g_red, g_green, g_blue, 0, 0};
  if (Recording())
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
  const size_t first = g_stripVertices.size();
  g_stripVertices.insert(g_stripVertices.end(), vertices, vertices + count);
  for (size_t i = first; i < g_stripVertices.size(); ++i) {
    g_stripVertices[i].x += 0.5f;
    g_stripVertices[i].y += 0.5f;
  }
  if (Recording()) {
    DrawCommand c{image, frame, CurrentBlend(), 0, 0, 0, 0, 0, 0, 0, first,
                  static_cast<size_t>(count)};
    Record(c);
  } else {
    std::vector<GlowVertex> shifted(g_stripVertices.begin() + static_cast<std::ptrdiff_t>(first),
                                    g_stripVertices.end());
    g_stripVertices.resize(first);
    RenderStrip(sdlplat::Renderer(), image, frame, CurrentBlend(), shifted.data(), count);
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
  if (Recording()) RenderRecorded();
  SDL_RenderFlush(renderer);
  if (SDL_Surface* surface = sdlplat::DrawingSurface()) {
    const unsigned char* row = static_cast<const unsigned char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch;
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }
  uint32_t pixel = 0;
  SDL_Rect r{x, y, 1, 1};
  if (SDL_RenderReadPixels(renderer, &r, SDL_PIXELFORMAT_RGB888, &pixel, 4) != 0) return 0;
  return pixel & 0xFFFFFFu;
}
