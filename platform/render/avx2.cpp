// The AVX2 tier: the three kernels that draw nearly every pixel of the game eight at a time, each
// with the very arithmetic of the plain path it stands in for, so that the pixels are the same
// (tests compare the two on random scenes):
//   - rows of filtered sprites under light blending, in colour or mono (sprite.cpp's
//     AddSpriteRowPlain);
//   - triangles of strips in one colour over mono pictures under light blending: every glow
//     line (strip.cpp's plain triangle loop);
//   - stamps (stamps.cpp's AddStamp).
// Each function is compiled for AVX2 alone and is called only where the processor has it (Avx2()).
#include <immintrin.h>

#include "render/render.h"

namespace render {
namespace {

// Adds `light` (eight pixels, alpha 0) to line[col..col + 7], saturating, where `write` is set;
// no column past `last` is touched.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddEight(uint32_t* line, int col, int last, __m256i light,
                                                                 __m256i write) {
  if (col + 7 <= last) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(line + col));
    const __m256i sum = _mm256_and_si256(_mm256_adds_epu8(d, light), _mm256_set1_epi32(0x00FFFFFF));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(line + col), _mm256_blendv_epi8(d, sum, write));
    return;
  }
  alignas(32) uint32_t l[8], w[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(l), light);
  _mm256_store_si256(reinterpret_cast<__m256i*>(w), write);
  for (int i = 0; i < 8 && col + i <= last; ++i)
    if (w[i]) AddLight(line + col + i, l[i]);
}

// ---- Sprites -------------------------------------------------------------------------------------
// The four texels of each pixel loaded in pairs, mixed per channel with madd, modulated in
// 16-bit lanes. A group that reaches the cell's edge goes the plain way.
struct SpriteConstants {
  __m256 half, k256, x, ax, ay, c, s, bx0, bx1, by0, by1;
  __m256i lanes, byte, one, cellW, cellH, sheetW, interleave, modWhole, modRest, low24;
  const int* base;  // the cell's first texel
};

[[gnu::target("avx2")]] void MakeSpriteConstants(const SpriteRow& r, SpriteConstants* k) {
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
  // The modulation (v * k + 32768) >> 16 of each channel, for k up to 65536: its whole part as a
  // mask (k is at most 65536) and the rest; the alpha's factor is 0 (light has no alpha).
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

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i Modulate16(const SpriteConstants& k, __m256i v) {
  const __m256i lo = _mm256_mullo_epi16(v, k.modRest), hi = _mm256_mulhi_epu16(v, k.modRest);
  return _mm256_add_epi16(_mm256_and_si256(v, k.modWhole), _mm256_add_epi16(hi, _mm256_srli_epi16(lo, 15)));
}

// Where eight columns from `col` of a sprite's row sample its cell (qx, qy, in texels), and which
// of them are drawn: inside the cell's sampled box and within the row's [from, to].
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i PlaceEight(const SpriteRow& r, const SpriteConstants& k,
                                                                      int col, __m256* qxOut, __m256* qyOut) {
  const __m256i column = _mm256_add_epi32(_mm256_set1_epi32(col), k.lanes);
  const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_cvtepi32_ps(column), k.half), k.x);
  const __m256 qx = _mm256_add_ps(k.ax, _mm256_mul_ps(k.c, dx)), qy = _mm256_sub_ps(k.ay, _mm256_mul_ps(k.s, dx));
  const __m256 keep = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(qx, k.bx0, _CMP_GE_OQ), _mm256_cmp_ps(qx, k.bx1, _CMP_LT_OQ)),
                                    _mm256_and_ps(_mm256_cmp_ps(qy, k.by0, _CMP_GE_OQ), _mm256_cmp_ps(qy, k.by1, _CMP_LT_OQ)));
  const __m256i inRow = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(r.to + 1), column),
                                         _mm256_cmpgt_epi32(column, _mm256_set1_epi32(r.from - 1)));
  *qxOut = qx;
  *qyOut = qy;
  return _mm256_and_si256(_mm256_castps_si256(keep), inRow);
}

// Eight columns from `col` (those outside [from, to] are left alone).
[[gnu::target("avx2"), gnu::always_inline]] inline void AddSpriteEight(const SpriteRow& r, const SpriteConstants& k,
                                                                       int col) {
  const __m256i zero = _mm256_setzero_si256();
  __m256 qx, qy;
  __m256i wanted = PlaceEight(r, k, col, &qx, &qy);
  if (_mm256_testz_si256(wanted, wanted)) return;
  const __m256i sx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qx, k.half), k.k256));
  const __m256i sy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qy, k.half), k.k256));
  const __m256i x0 = _mm256_sub_epi32(_mm256_srai_epi32(sx, 8), k.one);
  const __m256i y0 = _mm256_sub_epi32(_mm256_srai_epi32(sy, 8), k.one);
  // A sample whose texels are not all inside the cell (they are clamped at its edge) is drawn the
  // plain way.
  const __m256i minusOne = _mm256_set1_epi32(-1);
  const __m256i inside = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpgt_epi32(x0, minusOne), _mm256_cmpgt_epi32(y0, minusOne)),
      _mm256_and_si256(_mm256_cmpgt_epi32(k.cellW, _mm256_add_epi32(x0, k.one)),
                       _mm256_cmpgt_epi32(k.cellH, _mm256_add_epi32(y0, k.one))));
  if (!_mm256_testc_si256(inside, wanted)) {
    for (int edge = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_andnot_si256(inside, wanted))); edge;
         edge &= edge - 1)
      AddSpriteRowPlain(r, col + __builtin_ctz(static_cast<unsigned>(edge)), col + __builtin_ctz(static_cast<unsigned>(edge)));
    wanted = _mm256_and_si256(wanted, inside);
    if (_mm256_testz_si256(wanted, wanted)) return;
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
  AddEight(r.line, col, r.to, light, write);
}

// (v * k + 32768) >> 16 in each 32-bit lane, for v up to 255 and k up to 65536.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ModulateMono(__m256i v, uint32_t k) {
  const __m256i product = _mm256_mullo_epi32(v, _mm256_set1_epi32(static_cast<int>(k)));
  return _mm256_srli_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(32768)), 16);
}

// The bilinear values (0..255) of eight samples of a mono cell, from its texel quads: sx, sy are
// the sample positions in 8-bit fixed point, `corners` the cell's last quad column and row
// (h << 16 | w) and `entryWeights` (stride << 16 | 1); lanes not wanted give 0. Each quad is
// loaded on its own (cheaper than a gather on some processors). No early way out for a dark
// group: the test would wait for the loads, and a dark group adds nothing anyway.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i MonoSampleEight(const int* quads, __m256i sx, __m256i sy,
                                                                          __m256i wanted, __m256i corners,
                                                                          __m256i entryWeights) {
  const __m256i zero = _mm256_setzero_si256(), byte = _mm256_set1_epi32(0xFF);
  // Entry (y0 + 1) * stride + x0 + 1 of the quads, held to the table.
  const __m256i x1 = _mm256_srai_epi32(_mm256_and_si256(sx, wanted), 8);
  const __m256i y1 = _mm256_srai_epi32(_mm256_and_si256(sy, wanted), 8);
  const __m256i corner = _mm256_min_epi16(_mm256_max_epi16(_mm256_or_si256(x1, _mm256_slli_epi32(y1, 16)), zero), corners);
  alignas(32) int at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_madd_epi16(corner, entryWeights));
  const __m128i low = _mm_insert_epi32(
      _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(quads[at[0]]), quads[at[1]], 1), quads[at[2]], 2), quads[at[3]], 3);
  const __m128i high = _mm_insert_epi32(
      _mm_insert_epi32(_mm_insert_epi32(_mm_cvtsi32_si128(quads[at[4]]), quads[at[5]], 1), quads[at[6]], 2), quads[at[7]], 3);
  const __m256i texels = _mm256_and_si256(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), wanted);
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
  return _mm256_srli_epi32(sum, 8);
}

// The same for a mono picture (the glow dot: every shot of the game), from the cell's texel
// quads: one load a pixel, every sample within the table (it holds the texels clamped at the
// cell's edge), and each channel's modulation (v * k + 32768) >> 16 in 32-bit lanes.
[[gnu::target("avx2"), gnu::always_inline]] inline void AddMonoSpriteEight(const SpriteRow& r,
                                                                           const SpriteConstants& k, int col) {
  const __m256i zero = _mm256_setzero_si256();
  __m256 qx, qy;
  const __m256i wanted = PlaceEight(r, k, col, &qx, &qy);
  if (_mm256_testz_si256(wanted, wanted)) return;
  const __m256i sx = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qx, k.half), k.k256));
  const __m256i sy = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(qy, k.half), k.k256));
  const __m256i v = MonoSampleEight(reinterpret_cast<const int*>(r.sampling->quads.data()), sx, sy, wanted,
                                    _mm256_set1_epi32((r.cell->h << 16) | r.cell->w),
                                    _mm256_set1_epi32(((r.cell->w + 1) << 16) | 1));
  const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, zero), wanted);
  const __m256i light = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ModulateMono(v, r.kr), 16),
                                                        _mm256_slli_epi32(ModulateMono(v, r.kg), 8)),
                                        ModulateMono(v, r.kb));
  AddEight(r.line, col, r.to, light, write);
}

// Eight bytes from p, one to a 32-bit lane.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i EightTexels(const uint8_t* p) {
  return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// An unturned row of a mono picture whose samples step by exactly one texel a pixel: every
// pixel mixes the same two texel rows with the same weights, the texels of column `from` at
// top[0], top[1], bottom[0] and bottom[1] and each next column's one further on. The arithmetic
// is that of the other loops.
[[gnu::target("avx2")]] void AddUnturnedMonoRow(const SpriteRow& r, const uint8_t* top, const uint8_t* bottom,
                                                uint32_t fx, uint32_t fy) {
  const uint32_t w11 = (fx * fy) >> 8, w10 = fx - w11, w01 = fy - w11, w00 = 256 - fx - fy + w11;
  const __m256i W00 = _mm256_set1_epi32(static_cast<int>(w00)), W10 = _mm256_set1_epi32(static_cast<int>(w10));
  const __m256i W01 = _mm256_set1_epi32(static_cast<int>(w01)), W11 = _mm256_set1_epi32(static_cast<int>(w11));
  const __m256i zero = _mm256_setzero_si256(), lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (int col = r.from; col <= r.to; col += 8) {
    const int i = col - r.from;
    __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(EightTexels(top + i), W00), _mm256_mullo_epi32(EightTexels(top + i + 1), W10));
    sum = _mm256_add_epi32(sum, _mm256_add_epi32(_mm256_mullo_epi32(EightTexels(bottom + i), W01),
                                                 _mm256_mullo_epi32(EightTexels(bottom + i + 1), W11)));
    const __m256i v = _mm256_srli_epi32(sum, 8);
    const __m256i inRow = _mm256_cmpgt_epi32(_mm256_set1_epi32(r.to - col + 1), lanes);
    const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, zero), inRow);
    if (_mm256_testz_si256(write, write)) continue;
    const __m256i light = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(ModulateMono(v, r.kr), 16),
                                                          _mm256_slli_epi32(ModulateMono(v, r.kg), 8)),
                                          ModulateMono(v, r.kb));
    AddEight(r.line, col, r.to, light, write);
  }
}

// The row the contiguous way when it can be (see AddUnturnedMonoRow); false when not.
[[gnu::target("avx2")]] bool UnturnedMonoRow(SpriteRow r) {
  if (!(r.ay >= r.by0 && r.ay < r.by1)) return true;  // the row sees nothing of the cell
  auto qxAt = [&](int col) { return r.ax + r.c * (static_cast<float>(col) + 0.5f - r.x); };
  auto inside = [&](int col) { const float qx = qxAt(col); return qx >= r.bx0 && qx < r.bx1; };
  while (r.from <= r.to && !inside(r.from)) ++r.from;
  while (r.to >= r.from && !inside(r.to)) --r.to;
  if (r.from > r.to) return true;
  const int sxFrom = static_cast<int>((qxAt(r.from) + 0.5f) * 256.0f);
  const int sxTo = static_cast<int>((qxAt(r.to) + 0.5f) * 256.0f);
  if (sxTo - sxFrom != 256 * (r.to - r.from)) return false;  // not a whole texel a pixel
  const int sy = static_cast<int>((r.ay + 0.5f) * 256.0f);
  const int x0 = (sxFrom >> 8) - 1, y0 = (sy >> 8) - 1;  // in [-1, w - 1] and [-1, h - 1]
  const int stride = r.cell->w + 2;
  const uint8_t* top = &r.sampling->padded[static_cast<size_t>(y0 + 1) * stride + x0 + 1];
  AddUnturnedMonoRow(r, top, top + stride, static_cast<uint32_t>(sxFrom & 0xFF), static_cast<uint32_t>(sy & 0xFF));
  return true;
}

}  // namespace

[[gnu::target("avx2")]] void AddSpriteAvx2(const SpriteRows& rows) {
  alignas(32) SpriteConstants k;
  MakeSpriteConstants(rows.shared, &k);
  const bool mono = !rows.shared.sampling->quads.empty();
  const bool unturned = mono && rows.shared.c == 1.0f && rows.shared.s == 0.0f;
  SpriteRow r = rows.shared;
  for (int y = rows.yFrom; y <= rows.yTo; ++y) {
    if (!SpriteRowAt(rows, y, &r)) continue;
    if (unturned && UnturnedMonoRow(r)) continue;
    k.ax = _mm256_set1_ps(r.ax);
    k.ay = _mm256_set1_ps(r.ay);
    if (mono)
      for (int col = r.from; col <= r.to; col += 8) AddMonoSpriteEight(r, k, col);
    else
      for (int col = r.from; col <= r.to; col += 8) AddSpriteEight(r, k, col);
  }
}

namespace {

// ---- Triangles of one-colour strips --------------------------------------------------------------
// min(255, max(value * colour + 0.5, 0)), truncated.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i LightChannel(__m256 value, __m256 colour, __m256 half,
                                                                        __m256 k255) {
  const __m256 lit = _mm256_add_ps(_mm256_mul_ps(value, colour), half);
  return _mm256_cvttps_epi32(_mm256_min_ps(k255, _mm256_max_ps(lit, _mm256_setzero_ps())));
}

}  // namespace

[[gnu::target("avx2")]] void AddLitTriangleAvx2(SDL_Surface* surface, const LitTriangle& r) {
  const __m256 half = _mm256_set1_ps(0.5f), k256 = _mm256_set1_ps(256.0f), x0 = _mm256_set1_ps(r.x0);
  const __m256 txBase = _mm256_set1_ps(r.txBase), txPerX = _mm256_set1_ps(r.txPerX);
  const __m256 tyBase = _mm256_set1_ps(r.tyBase), tyPerX = _mm256_set1_ps(r.tyPerX);
  const __m256 bx0 = _mm256_set1_ps(r.bx0), bx1 = _mm256_set1_ps(r.bx1);
  const __m256 by0 = _mm256_set1_ps(r.by0), by1 = _mm256_set1_ps(r.by1);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), zero = _mm256_setzero_si256();
  const __m256i corners = _mm256_set1_epi32((r.cellH << 16) | r.cellW);
  const __m256i entryWeights = _mm256_set1_epi32((r.quadStride << 16) | 1);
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
    // The texel quads (see SampleFour).
    const __m256i v = MonoSampleEight(reinterpret_cast<const int*>(r.quads), sx, sy, wanted, corners, entryWeights);
    const __m256i write = _mm256_andnot_si256(_mm256_cmpeq_epi32(v, zero), wanted);
    // The light of each value as the table holds it: min(255, max((v * a) * colour + 0.5, 0)).
    const __m256 value = _mm256_mul_ps(_mm256_cvtepi32_ps(v), alpha);
    const __m256i add = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(LightChannel(value, red, half, k255), 16),
                                                        _mm256_slli_epi32(LightChannel(value, green, half, k255), 8)),
                                        LightChannel(value, blue, half, k255));
    AddEight(line, x, to, add, write);
  }
  }
}


// ---- Stamps ------------------------------------------------------------------------------------
[[gnu::target("avx2")]] void AddStampAvx2(SDL_Surface* surface, const StampedDraw& d) {
  const Stamp& s = *d.stamp;
  const int left = d.x + s.left, top = d.y + s.top;
  const SDL_Rect& clip = surface->clip_rect;  // its rows only
  const int y0 = std::max(top, clip.y), y1 = std::min(top + s.h, clip.y + clip.h);
  const int x0 = std::max(left, 0), x1 = std::min(left + s.w, surface->w);  // columns [x0, x1)
  if (y0 >= y1 || x0 >= x1) return;
  const __m256 half = _mm256_set1_ps(0.5f), k255 = _mm256_set1_ps(255.0f);
  const __m256 alpha = _mm256_set1_ps(((d.argb >> 24) & 0xFF) / 255.0f);
  const __m256 red = _mm256_set1_ps(((d.argb >> 16) & 0xFF) / 255.0f);
  const __m256 green = _mm256_set1_ps(((d.argb >> 8) & 0xFF) / 255.0f);
  const __m256 blue = _mm256_set1_ps((d.argb & 0xFF) / 255.0f);
  const __m256i zero = _mm256_setzero_si256();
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
      AddEight(line, x, x1 - 1, add, write);
    }
  }
}

}  // namespace render
