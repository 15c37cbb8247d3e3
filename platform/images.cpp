// Images: PNG decoding (any colour type and depth, from the embedded files), masking (black
// becomes transparent in pictures without alpha), the texels premultiplied by their alpha for the
// in-memory renderer, strips cut into cells, and handles.
#include <png.h>

#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "render/render.h"

namespace {

using SheetKey = std::tuple<const unsigned char*, int, int>;
// The key is the embedded data's address and size plus the masked and filtered flags, so one
// picture loaded twice the same way shares a sheet, while a masked and an unmasked load get
// separate texels.
std::map<SheetKey, std::shared_ptr<ImageSheet>> g_sheets;
std::vector<std::unique_ptr<TImage>> g_images;  // images live for the whole process

// pos never passes size: ReadFromMemory checks the bytes left before it advances.
struct MemoryReader {
  const unsigned char* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error does not return. It jumps back to the setjmp in DecodePng, so the copy below never
  // runs past the data.
  if (reader->size - reader->pos < count) png_error(png, "truncated picture");
  std::memcpy(out, reader->data + reader->pos, count);
  reader->pos += count;
}

void IgnoreWarning(png_structp, png_const_charp) {}

// The caller owns this object, so the buffers are freed normally even when libpng jumps out of
// DecodePng. The row pointers point into rgba and hold only until it is resized.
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
  // Zero on the first pass. An error in a later libpng call comes back here with a nonzero value,
  // and both structs are freed.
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
  // A tRNS chunk (transparent palette entries or one transparent colour) counts as alpha too,
  // which later turns masking off.
  bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  out->hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;
  if (depth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (trns) png_set_tRNS_to_alpha(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  if (!out->hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  // Must follow the requested conversions: only then does the row size below describe the
  // converted rows.
  png_read_update_info(png, info);
  // The buffer holds exactly four bytes a pixel, 400 for a row of 100. Longer rows would be
  // written past their place.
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
  // A failed decode is not remembered, so the next load of that name tries again.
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
    // Only exact black is cut out; a texel of 0, 0, 1 stays opaque.
    if (mask && p[0] == 0 && p[1] == 0 && p[2] == 0) a = 0;
    sheet->argb[i] = (a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
  bool partly = false;
  // Multiplying changes only texels that are not opaque and have some colour. Without one of
  // those, the second copy is skipped.
  for (uint32_t p : sheet->argb) partly = partly || ((p >> 24) != 0xFF && (p & 0xFFFFFFu) != 0);
  if (partly) {
    sheet->premultiplied.resize(n);
    for (size_t i = 0; i < n; ++i) {
      uint32_t p = sheet->argb[i], a = p >> 24;
      // Adding 127 rounds to the nearest value: a channel of 200 at alpha 128 gives 25727 / 255 =
      // 100. The division comes before the shift back into place.
      auto mul = [&](int shift) { return (((p >> shift) & 0xFF) * a + 127) / 255 << shift; };
      sheet->premultiplied[i] = (a << 24) | mul(16) | mul(8) | mul(0);
    }
  }
  const uint32_t* texels = sheet->Premultiplied();
  bool mono = true;
  // True while all four bytes of each texel are equal, as in 0x80808080 (white at half alpha). One
  // byte then says it all; an opaque black texel, 0xFF000000, rules it out.
  for (size_t i = 0; i < n && mono; ++i) mono = texels[i] == (texels[i] & 0xFF) * 0x01010101u;
  if (mono) {
    sheet->mono.resize(n);
    for (size_t i = 0; i < n; ++i) sheet->mono[i] = static_cast<uint8_t>(texels[i]);
  }
  g_sheets[key] = sheet;
  return sheet;
}

// Cells are numbered row by row, and a remainder at the right or bottom edge is left out. A 100 x
// 50 sheet in 30 x 20 cells has 3 columns and 2 rows; asking for 10 cells from cell 4 gives two,
// the first at 30, 20. A cell larger than the sheet leaves none, and the result is null.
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
    render::AddCell(image.get(), SDL_Rect{(i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight});
  }
  g_images.push_back(std::move(image));
  // The list owns the image, so callers must not delete it. The pointer stays good as the list
  // grows, since only the unique_ptrs move.
  return g_images.back().get();
}

}  // namespace

TImage* LoadImageStrip(const std::string& name, int cellWidth, int cellHeight, int firstCell, int cellCount,
                       int flags) {
  return MakeImage(LoadSheet(name, flags), cellWidth, cellHeight, firstCell, cellCount);
}

TImage* LoadImageFile(const std::string& name, int flags) {
  std::shared_ptr<ImageSheet> sheet = LoadSheet(name, flags);
  if (!sheet) return nullptr;
  // Read before the sheet is moved away in the call below.
  int w = sheet->width, h = sheet->height;
  return MakeImage(std::move(sheet), w, h, 0, 1);
}

void CenterImageHandle(TImage* image) {
  if (!image) return;
  // Whole-number division keeps the handle on a whole coordinate: a cell 33 wide gets 16.
  image->handleX = static_cast<float>(image->cellWidth / 2);
  image->handleY = static_cast<float>(image->cellHeight / 2);
}

int ImageFrameCount(const TImage* image) { return image ? static_cast<int>(image->cells.size()) : 0; }
int ImageCellWidth(const TImage* image) { return image ? image->cellWidth : 0; }
int ImageCellHeight(const TImage* image) { return image ? image->cellHeight : 0; }

// Reads the texels before premultiplying. Outside the cell or the frames it gives 0, the same as a
// masked black texel.
uint32_t ImageCellPixel(const TImage* image, int frame, int x, int y) {
  if (!image || frame < 0 || static_cast<size_t>(frame) >= image->cells.size() || x < 0 || y < 0 || x >= image->cellWidth || y >= image->cellHeight) return 0;
  const SDL_Rect& cell = image->cells[static_cast<size_t>(frame)];
  uint32_t p = image->sheet->argb[static_cast<size_t>(cell.y + y) * image->sheet->width + (cell.x + x)];
  // Moves alpha from the top byte to the bottom: 0xFF112233 becomes 0x112233FF.
  return (p << 8) | (p >> 24);  // 0xRRGGBBAA
}
