// Showing the 1024 x 768 canvas on a window surface of another size, letterboxed (letterbox.h).
#include "letterbox.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform.h"

namespace {

// The CPU is asked once and the answer kept. Scale must look here before it calls ScaleRowAvx2,
// whose instructions would stop the program on a CPU without them.
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

}  // namespace

SDL_Point WindowSizeWithin(int w, int h) {
  if (w <= 0 || h <= 0 || (w >= kScreenWidth && h >= kScreenHeight)) return SDL_Point{kScreenWidth, kScreenHeight};
  // An area of 1000 x 700 gives min(250, 233) = 233, so 932 x 699. The floor of 80 wins over the
  // fit: in a smaller area the window sticks out.
  const int unit = std::max(80, std::min(w / 4, h / 3));  // 4:3 in whole pixels: 4 x unit by 3 x unit
  return SDL_Point{4 * unit, 3 * unit};
}

SDL_Point FreeAreaWithin(int usableW, int usableH, int bordersW, int bordersH, bool told) {
  // Passed on unchanged, so that WindowSizeWithin falls back to the full size. Below, at least 1
  // is kept, so that a tiny known area is not taken for an unknown one.
  if (usableW <= 0 || usableH <= 0) return SDL_Point{usableW, usableH};  // not known at all
  if (!told) return SDL_Point{std::max(1, usableW - kUntoldRoomW), std::max(1, usableH - kUntoldRoomH)};
  return SDL_Point{std::max(1, usableW - bordersW), std::max(1, usableH - bordersH)};
}

SDL_Rect Letterbox::BoxFor(int w, int h) {
  int lw = w, lh = h;
  // Compares w / h with 4:3 without fractions. A surface of 1920 x 1080 is wider, so its height
  // decides: 1440 x 1080, starting at x = 240.
  if (static_cast<int64_t>(w) * kScreenHeight > static_cast<int64_t>(h) * kScreenWidth) {
    lw = static_cast<int>(static_cast<int64_t>(h) * kScreenWidth / kScreenHeight);
  } else {
    lh = static_cast<int>(static_cast<int64_t>(w) * kScreenHeight / kScreenWidth);
  }
  lw = std::max(lw, 1);
  lh = std::max(lh, 1);
  return SDL_Rect{(w - lw) / 2, (h - lh) / 2, lw, lh};
}

// Must run before Scale, and again whenever the surface changes size, since Scale trusts these
// tables.
void Letterbox::Place(int w, int h) {
  box_ = BoxFor(w, h);
  const int lw = box_.w, lh = box_.h;
  column_.resize(static_cast<size_t>(lw));
  row_.resize(static_cast<size_t>(lh));
  // Samples at pixel centres: in a box 1440 wide, columns 0 to 3 show canvas columns 0, 1, 1 and
  // 2.
  for (int x = 0; x < lw; ++x)
    column_[static_cast<size_t>(x)] = std::min(kScreenWidth - 1, static_cast<int>((2LL * x + 1) * kScreenWidth / (2LL * lw)));
  for (int y = 0; y < lh; ++y)
    row_[static_cast<size_t>(y)] = std::min(kScreenHeight - 1, static_cast<int>((2LL * y + 1) * kScreenHeight / (2LL * lh)));
  // Whole blocks only; the last lw % 8 columns have none.
  blocks_.assign(static_cast<size_t>(lw / 8), ColumnBlock{});
  for (size_t b = 0; b < blocks_.size(); ++b) {
    ColumnBlock& block = blocks_[b];
    const int* columns = &column_[b * 8];
    // Held at 1016 or less, so that loading eight pixels never runs past the canvas row; the lanes
    // make up the difference.
    block.first = std::min(columns[0], kScreenWidth - 8);
    // Columns never decrease, so testing the last is enough. In a box 640 wide the first block
    // spans columns 0 to 12 and does not fit.
    block.fits = columns[7] - block.first < 8;
    for (int i = 0; i < 8; ++i) block.lane[i] = columns[i] - block.first;
  }
}

// One row of columns [x0, x1) of the letterbox (relative to it) from the canvas row `from`.
void Letterbox::ScaleRowPlain(const uint32_t* from, uint32_t* to, int x0, int x1) const {
  const int* columns = column_.data();
  for (int x = x0; x < x1; ++x) to[x] = from[columns[x]];
}

[[gnu::target("avx2")]] void Letterbox::ScaleRowAvx2(const uint32_t* from, uint32_t* to, int x0, int x1) const {
  int x = x0;
  // Blocks start at multiples of 8, so single pixels lead up to the first.
  for (; x < x1 && (x & 7); ++x) to[x] = from[column_[static_cast<size_t>(x)]];
  for (; x + 8 <= x1; x += 8) {
    const ColumnBlock& block = blocks_[static_cast<size_t>(x / 8)];
    if (!block.fits) {
      ScaleRowPlain(from, to, x, x + 8);
      continue;
    }
    const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block.lane));
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + block.first));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x), _mm256_permutevar8x32_epi32(pixels, lanes));
  }
  ScaleRowPlain(from, to, x, x1);
}

// Scales the part `r` of the canvas onto the window's surface; returns the part of the window's
// surface written.
SDL_Rect Letterbox::Scale(const SDL_Surface* canvas, SDL_Surface* window, const SDL_Rect& r) const {
  const SDL_Rect& box = box_;
  // The start rounds down and the end up, so partly covered pixels are redrawn too: canvas columns
  // 100 to 109 become 140 to 154 of a box 1440 wide.
  const int x0 = box.x + static_cast<int>(static_cast<int64_t>(r.x) * box.w / kScreenWidth);
  const int x1 = box.x + static_cast<int>((static_cast<int64_t>(r.x + r.w) * box.w + kScreenWidth - 1) / kScreenWidth);
  const int y0 = box.y + static_cast<int>(static_cast<int64_t>(r.y) * box.h / kScreenHeight);
  const int y1 = box.y + static_cast<int>((static_cast<int64_t>(r.y + r.h) * box.h + kScreenHeight - 1) / kScreenHeight);
  // Only the far edges are clamped; r must not start at a negative position.
  const int cx1 = std::min(x1, box.x + box.w), cy1 = std::min(y1, box.y + box.h);
  const auto* src = static_cast<const unsigned char*>(canvas->pixels);
  auto* dst = static_cast<unsigned char*>(window->pixels);
  const bool avx2 = HasAvx2();
  for (int y = y0; y < cy1; ++y) {
    const int row = row_[static_cast<size_t>(y - box.y)];
    auto* to = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * window->pitch) + box.x;
    // Not for the first row: the one above it was not written in this call and may hold older
    // pixels.
    if (y > y0 && row == row_[static_cast<size_t>(y - 1 - box.y)]) {
      // The same canvas row as the row above: a copy of it.
      std::memcpy(to + (x0 - box.x), reinterpret_cast<const unsigned char*>(to) - window->pitch + (x0 - box.x) * 4,
                  static_cast<size_t>(cx1 - x0) * 4);
      continue;
    }
    const auto* from = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(row) * canvas->pitch);
    if (box.w == kScreenWidth) {  // not scaled, only placed (a screen 768 pixels high)
      std::memcpy(to + (x0 - box.x), from + (x0 - box.x), static_cast<size_t>(cx1 - x0) * 4);
    } else if (avx2) {
      ScaleRowAvx2(from, to, x0 - box.x, cx1 - box.x);
    } else {
      ScaleRowPlain(from, to, x0 - box.x, cx1 - box.x);
    }
  }
  return SDL_Rect{x0, y0, cx1 - x0, cy1 - y0};
}
