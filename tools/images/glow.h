// Glowing-vector rasteriser shared by the media tools: thin bright strokes with a soft
// coloured halo, accumulated in floating point and written as 8-bit PNG.
// Everything here is plain arithmetic without randomness, so the output is the same on
// every run.
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace glow {

struct Col {
  float r, g, b;
};
inline Col Rgb(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
inline Col Mix(Col a, Col b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
inline Col Scale(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }

struct Pt {
  float x, y;
};
inline Pt operator+(Pt a, Pt b) { return {a.x + b.x, a.y + b.y}; }
inline Pt operator-(Pt a, Pt b) { return {a.x - b.x, a.y - b.y}; }
inline Pt operator*(Pt a, float k) { return {a.x * k, a.y * k}; }
// Turns p by deg degrees clockwise on the screen (y grows downwards).
inline Pt Rot(Pt p, float deg) {
  const double a = deg * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  return {static_cast<float>(c * p.x - s * p.y), static_cast<float>(s * p.x + c * p.y)};
}

// Stroke look: core half-width (pixels), halo radius and halo strength.
struct Pen {
  float core = 0.75f;   // half-width of the bright core
  float halo = 4.0f;    // 1/e radius of the halo
  float glow = 0.55f;   // halo strength relative to the core
  float whiten = 0.45f; // how far the core is pushed towards white
  float bright = 1.0f;  // overall intensity
};

class Canvas {
 public:
  Canvas(int w, int h) : w_(w), h_(h), core_(w * h * 3, 0.0f), halo_(w * h * 3, 0.0f) {}
  int W() const { return w_; }
  int H() const { return h_; }

  // A segment from a to b in colour c; ox, oy shift it (a cell's origin).
  void Line(Pt a, Pt b, Col c, const Pen& pen, float ox = 0, float oy = 0, int clipX0 = 0,
            int clipY0 = 0, int clipX1 = -1, int clipY1 = -1) {
    if (clipX1 < 0) clipX1 = w_;
    if (clipY1 < 0) clipY1 = h_;
    a.x += ox;
    a.y += oy;
    b.x += ox;
    b.y += oy;
    const float reach = pen.core + pen.halo * 2.6f + 1.0f;
    const int x0 = std::max(clipX0, static_cast<int>(std::floor(std::min(a.x, b.x) - reach)));
    const int x1 = std::min(clipX1 - 1, static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)));
    const int y0 = std::max(clipY0, static_cast<int>(std::floor(std::min(a.y, b.y) - reach)));
    const int y1 = std::min(clipY1 - 1, static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)));
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    const Col cc = Mix(c, Col{1, 1, 1}, pen.whiten);
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        const float px = x + 0.5f - a.x, py = y + 0.5f - a.y;
        float t = len2 > 0 ? (px * dx + py * dy) / len2 : 0.0f;
        t = std::clamp(t, 0.0f, 1.0f);
        const float ex = px - t * dx, ey = py - t * dy;
        const float d = std::sqrt(ex * ex + ey * ey);
        if (d > reach) continue;
        const float core = std::clamp(pen.core + 0.5f - d, 0.0f, 1.0f) * pen.bright;
        const float h = d / pen.halo;
        const float halo = pen.glow * std::exp(-h * h) * pen.bright;
        float* cp = &core_[(y * w_ + x) * 3];
        float* hp = &halo_[(y * w_ + x) * 3];
        cp[0] = std::max(cp[0], core * cc.r);
        cp[1] = std::max(cp[1], core * cc.g);
        cp[2] = std::max(cp[2], core * cc.b);
        hp[0] += halo * c.r;
        hp[1] += halo * c.g;
        hp[2] += halo * c.b;
      }
    }
  }

  void Poly(const std::vector<Pt>& pts, bool closed, Col c, const Pen& pen, float ox = 0,
            float oy = 0, int cx0 = 0, int cy0 = 0, int cx1 = -1, int cy1 = -1) {
    for (size_t i = 0; i + 1 < pts.size(); ++i)
      Line(pts[i], pts[i + 1], c, pen, ox, oy, cx0, cy0, cx1, cy1);
    if (closed && pts.size() > 2) Line(pts.back(), pts.front(), c, pen, ox, oy, cx0, cy0, cx1, cy1);
  }

  // Adds a soft radial light (a filled glow) of radius r.
  void Blob(Pt p, float r, Col c, float strength, float ox = 0, float oy = 0) {
    p.x += ox;
    p.y += oy;
    const int x0 = std::max(0, static_cast<int>(p.x - r - 1)),
              x1 = std::min(w_ - 1, static_cast<int>(p.x + r + 1));
    const int y0 = std::max(0, static_cast<int>(p.y - r - 1)),
              y1 = std::min(h_ - 1, static_cast<int>(p.y + r + 1));
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        const float dx = x + 0.5f - p.x, dy = y + 0.5f - p.y;
        const float d = std::sqrt(dx * dx + dy * dy) / r;
        if (d >= 1) continue;
        const float k = strength * (1 - d) * (1 - d);
        float* hp = &halo_[(y * w_ + x) * 3];
        hp[0] += k * c.r;
        hp[1] += k * c.g;
        hp[2] += k * c.b;
      }
  }

  // 8-bit RGB. Light is tone-mapped so that overlapping strokes saturate softly; values that
  // would round to almost nothing are written as exact black (black is the transparent colour).
  std::vector<uint8_t> ToRgb() const {
    std::vector<uint8_t> out(w_ * h_ * 3);
    for (int i = 0; i < w_ * h_; ++i) {
      float v[3];
      float peak = 0;
      for (int k = 0; k < 3; ++k) {
        const float s = core_[i * 3 + k] + halo_[i * 3 + k];
        v[k] = 1.0f - std::exp(-1.6f * s);
        peak = std::max(peak, v[k]);
      }
      const bool dark = peak * 255.0f < 3.0f;
      for (int k = 0; k < 3; ++k) {
        const int q = dark ? 0 : static_cast<int>(std::lround(std::pow(v[k], 0.85f) * 255.0f));
        out[i * 3 + k] = static_cast<uint8_t>(std::clamp(q, 0, 255));
      }
    }
    return out;
  }

 private:
  int w_, h_;
  std::vector<float> core_, halo_;
};

// Writes an 8-bit PNG (colour type RGB or RGBA) with fixed settings and no time stamp, so
// the same pixels always give the same bytes.
inline void WritePng(const std::string& path, int w, int h, const std::vector<uint8_t>& px,
                     bool alpha) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("png error writing " + path);
  }
  png_init_io(png, f);
  png_set_compression_level(png, 9);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_set_IHDR(png, info, w, h, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const int stride = w * (alpha ? 4 : 3);
  for (int y = 0; y < h; ++y)
    png_write_row(png, const_cast<png_bytep>(px.data() + static_cast<size_t>(y) * stride));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
}

}  // namespace glow
