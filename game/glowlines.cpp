// Glow lines: a strip textured with the glow dot, its middle column along the body of the line
// and its outer half round each end, shaded from one end's colour to the other's.
#include "tpoly.h"

#include <cmath>
#include <cstring>

void (*GlowStripDrawer)(TImage* image, int frame, const GlowVertex* vertices,
                        int count) = DrawTexturedStrip;

namespace {

constexpr int kWordsPerVertex = 9;  // x, y, z, normal x, y, z, colour (ARGB bits), u, v
constexpr int kTriangleStrip = 5;
constexpr int kTriangleFan = 6;

// The texture the next Draw uses; forgotten by _Begin and _End.
TImage* g_cachedImage = nullptr;
int g_cachedFrame = 0;

void PutVertex(std::vector<float>& v, int index, float x, float y, int32_t argb, float u,
               float tv) {
  float* w = v.data() + index * kWordsPerVertex;
  w[0] = x;
  w[1] = y;
  w[2] = 0.0f;
  w[3] = 0.0f;
  w[4] = 0.0f;
  w[5] = 1.0f;
  std::memcpy(&w[6], &argb, sizeof argb);  // the colour's bits as they are, not a number
  w[7] = u;
  w[8] = tv;
}

}  // namespace

int TPoly::_Begin() {
  g_cachedImage = nullptr;
  g_cachedFrame = 0;
  return 0;
}

int TPoly::_End() {
  g_cachedImage = nullptr;
  g_cachedFrame = 0;
  return 0;
}

// The renderer has one way to draw the strips (textured geometry), so there is no path to choose.
int TPoly::Initialise() {
  g_cachedImage = nullptr;
  g_cachedFrame = 0;
  return 0;
}

int TPoly::GetFrame(TImage* image, int frame, int /*primitive*/, int /*force*/) {
  g_cachedImage = image;
  g_cachedFrame = frame;
  return 0;
}

int TPoly::Draw(TImage* image, int frame, const std::vector<float>& vertices, int primitive,
                int force) {
  size_t n = vertices.size();
  if (n < 6 || n % 2 != 0) return 0;
  GetFrame(image, frame, primitive, force);
  // Whole vertex records only: nothing beyond the array is read.
  size_t count = n / kWordsPerVertex;
  if (count < 3 || !g_cachedImage) return 0;  // no triangle, or no texture to draw with
  // (A glow line's eight vertices fit the fixed room; only a longer strip takes the heap.)
  GlowVertex fixed[16];
  std::vector<GlowVertex> more;
  GlowVertex* strip = fixed;
  if (count > 16) {
    more.resize(count);
    strip = more.data();
  }
  static_assert(sizeof(GlowVertex) == kWordsPerVertex * sizeof(float), "vertex layout");
  std::memcpy(strip, vertices.data(), count * sizeof(GlowVertex));
  if (primitive == kTriangleFan) {
    // The renderer draws strips only: a fan goes as its triangles, each round the first vertex.
    for (size_t i = 1; i + 1 < count; ++i) {
      const GlowVertex triangle[3] = {strip[0], strip[i], strip[i + 1]};
      GlowStripDrawer(g_cachedImage, g_cachedFrame, triangle, 3);
    }
    return 0;
  }
  GlowStripDrawer(g_cachedImage, g_cachedFrame, strip, static_cast<int>(count));
  return 0;
}

int TPoly::Line(TImage* image, int frame, float x1, float y1, int32_t rgb1, float x2, float y2,
                int32_t rgb2, float width, uint8_t caps, uint8_t flip) {
  float dx = x1 - x2;
  float dy = y1 - y2;
  float len = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
  // Coinciding end points give the line no direction: nothing to draw.
  if (!(len > 0.0f)) return 0;
  float a = dx / len * width;  // d = (a, b): from the second end towards the first, |d| = width
  float b = dy / len * width;
  float nx = -b, ny = a;  // n: d turned by a right angle

  // The vertex list is kept from line to line: a line costs no allocation.
  static std::vector<float> v;
  v.clear();
  if (caps != 0) {
    v.resize(8 * kWordsPerVertex);
    PutVertex(v, 0, x1 + a + nx, y1 + b + ny, rgb1, 1.0f, 0.0f);
    PutVertex(v, 1, x1 + a - nx, y1 + b - ny, rgb1, 1.0f, 1.0f);
    PutVertex(v, 2, x1 + nx, y1 + ny, rgb1, 0.4985f, 0.0f);
    PutVertex(v, 3, x1 - nx, y1 - ny, rgb1, 0.4985f, 1.0f);
    PutVertex(v, 4, x2 + nx, y2 + ny, rgb2, 0.5015f, 0.0f);
    PutVertex(v, 5, x2 - nx, y2 - ny, rgb2, 0.5015f, 1.0f);
    PutVertex(v, 6, x2 - a + nx, y2 - b + ny, rgb2, 1.0f, 0.0f);
    PutVertex(v, 7, x2 - a - nx, y2 - b - ny, rgb2, 1.0f, 1.0f);
  } else {
    v.resize(4 * kWordsPerVertex);
    bool flipped = flip != 0;
    PutVertex(v, 0, x1 + nx, y1 + ny, rgb1, 0.0f, 0.0f);
    PutVertex(v, 1, x1 - nx, y1 - ny, rgb1, flipped ? 1.0f : 0.0f, flipped ? 0.0f : 1.0f);
    PutVertex(v, 2, x2 + nx, y2 + ny, rgb2, flipped ? 0.0f : 1.0f, flipped ? 1.0f : 0.0f);
    PutVertex(v, 3, x2 - nx, y2 - ny, rgb2, 1.0f, 1.0f);
  }
  Draw(image, frame, v, kTriangleStrip, 1);
  return 0;
}
