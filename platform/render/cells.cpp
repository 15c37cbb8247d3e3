// What the rasterisers know of each cell of an image, worked out once when the image is loaded:
// where its light is (so that the dark rest of a glow picture is never visited), its texel
// quads for bilinear sampling of mono pictures, and whether it looks the same turned any way.
#include "render/render.h"

namespace render {
namespace {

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

}  // namespace

void AddCell(TImage* image, const SDL_Rect& cell) {
  const ImageSheet& sheet = *image->sheet;
  image->cells.push_back(cell);
  image->sampleAdd.push_back(SampleBox(LitBox(sheet, cell, true), cell, sheet.filtered));
  image->sampleBlend.push_back(SampleBox(LitBox(sheet, cell, false), cell, sheet.filtered));
  if (sheet.filtered) image->sampling.push_back(MakeCellSampling(sheet, cell));
}

}  // namespace render
