// Builds the fourteen line pictures (title words, headings, commander faces, intro emblem,
// beta label) and writes them as the C++ data file game/picturedata.cpp.
// Usage: make_pictures OUTFILE.cpp [PREVIEWDIR]
//   PREVIEWDIR  optional: one 1024 x 768 frame per picture, drawn as the game draws it.
// Each picture is checked against its record count, extent, colours and flash lines before it
// is written. Nothing random is used: the output is the same on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "glow.h"
#include "strokefont.h"

namespace {

constexpr uint32_t kFlash = 0xFFC8D2DCu;

struct Rec {
  uint32_t colour;
  int x1, y1, x2, y2;
  int r, g, b;
};

struct FP {
  double x, y;
};

struct Picture {
  std::string name;
  std::vector<Rec> recs;
  int fixedPrefix = 0;  // records that must stay exactly as designed (never moved nor split)

  void Seg(uint32_t c, FP a, FP b) {
    Rec r{c,
          static_cast<int>(std::lround(a.x)),
          static_cast<int>(std::lround(a.y)),
          static_cast<int>(std::lround(b.x)),
          static_cast<int>(std::lround(b.y)),
          static_cast<int>((c >> 16) & 255),
          static_cast<int>((c >> 8) & 255),
          static_cast<int>(c & 255)};
    if (r.x1 == r.x2 && r.y1 == r.y2) return;  // nothing to draw
    recs.push_back(r);
  }
  void Poly(uint32_t c, const std::vector<FP>& p, bool closed = false) {
    for (size_t i = 0; i + 1 < p.size(); ++i) Seg(c, p[i], p[i + 1]);
    if (closed && p.size() > 2) Seg(c, p.back(), p.front());
  }
};

std::vector<FP> Mirror(const std::vector<FP>& p) {
  std::vector<FP> o;
  for (FP q : p) o.push_back({-q.x, q.y});
  return o;
}

// A regular polygon (or ellipse) with n corners, starting at angle a0 (degrees, 0 = up).
std::vector<FP> Ring(double cx, double cy, double rx, double ry, int n, double a0 = 0) {
  std::vector<FP> p;
  for (int i = 0; i < n; ++i) {
    const double a = (a0 + 360.0 * i / n) * M_PI / 180.0;
    p.push_back({cx + rx * std::sin(a), cy - ry * std::cos(a)});
  }
  return p;
}

struct Box {
  int x0, x1, y0, y1;
};

Box Extent(const std::vector<Rec>& recs) {
  Box b{1 << 30, -(1 << 30), 1 << 30, -(1 << 30)};
  for (const Rec& r : recs) {
    b.x0 = std::min({b.x0, r.x1, r.x2});
    b.x1 = std::max({b.x1, r.x1, r.x2});
    b.y0 = std::min({b.y0, r.y1, r.y2});
    b.y1 = std::max({b.y1, r.y1, r.y2});
  }
  return b;
}

// Maps the records after the fixed prefix linearly so that the whole picture spans exactly
// the given extent (each axis on its own).
void FitExtent(Picture& p, Box want) {
  const Box have = Extent(p.recs);
  auto mx = [&](int v) {
    return static_cast<int>(std::lround(want.x0 + (v - have.x0) * double(want.x1 - want.x0) /
                                                      double(have.x1 - have.x0)));
  };
  auto my = [&](int v) {
    return static_cast<int>(std::lround(want.y0 + (v - have.y0) * double(want.y1 - want.y0) /
                                                      double(have.y1 - have.y0)));
  };
  for (size_t i = p.fixedPrefix; i < p.recs.size(); ++i) {
    Rec& r = p.recs[i];
    r.x1 = mx(r.x1);
    r.x2 = mx(r.x2);
    r.y1 = my(r.y1);
    r.y2 = my(r.y2);
  }
}

// Brings the record count up to n by cutting the longest records in two (the halves stay on
// the same line, so the picture does not change).
void PadTo(Picture& p, int n) {
  if (static_cast<int>(p.recs.size()) > n)
    throw std::runtime_error(p.name + ": " + std::to_string(p.recs.size()) + " records, want " +
                             std::to_string(n));
  while (static_cast<int>(p.recs.size()) < n) {
    size_t best = p.recs.size();
    double bestLen = 0;
    for (size_t i = p.fixedPrefix; i < p.recs.size(); ++i) {
      const Rec& r = p.recs[i];
      const double len = std::hypot(r.x2 - r.x1, r.y2 - r.y1);
      if (len > bestLen + 1e-9) {
        bestLen = len;
        best = i;
      }
    }
    if (best == p.recs.size() || bestLen < 4) throw std::runtime_error(p.name + ": cannot pad");
    Rec a = p.recs[best], b = a;
    const int mx = static_cast<int>(std::lround((a.x1 + a.x2) / 2.0));
    const int my = static_cast<int>(std::lround((a.y1 + a.y2) / 2.0));
    a.x2 = mx;
    a.y2 = my;
    b.x1 = mx;
    b.y1 = my;
    p.recs[best] = a;
    p.recs.insert(p.recs.begin() + static_cast<long>(best) + 1, b);
  }
}

struct Spec {
  int count;
  Box box;  // exact extent
  int colours;
  int flash;
};

void Check(const Picture& p, const Spec& s) {
  auto fail = [&](const std::string& m) { throw std::runtime_error(p.name + ": " + m); };
  if (static_cast<int>(p.recs.size()) != s.count)
    fail("count " + std::to_string(p.recs.size()));
  const Box b = Extent(p.recs);
  if (b.x0 != s.box.x0 || b.x1 != s.box.x1 || b.y0 != s.box.y0 || b.y1 != s.box.y1)
    fail("extent " + std::to_string(b.x0) + ".." + std::to_string(b.x1) + " x " +
         std::to_string(b.y0) + ".." + std::to_string(b.y1));
  std::set<uint32_t> cols;
  int flash = 0;
  for (const Rec& r : p.recs) {
    cols.insert(r.colour);
    if (r.colour == kFlash) ++flash;
    if (r.x1 == r.x2 && r.y1 == r.y2) fail("zero-length record");
    if ((r.colour >> 24) != 0xFF) fail("alpha");
  }
  if (static_cast<int>(cols.size()) != s.colours) fail("colours " + std::to_string(cols.size()));
  if (flash != s.flash) fail("flash lines " + std::to_string(flash));
}

// ------------------------------------------------------------------------------------------
// Lettering
// ------------------------------------------------------------------------------------------

// Slanted heading capitals: the stroke-font grid (4 x 6) stretched to h pixels high, the top
// leaning 12/42 of the height to the right. The S keeps its own hand-drawn shape.
std::vector<std::vector<FP>> HeadingGlyph(char ch, double h) {
  const double k = h / 42.0;
  if (ch == 'S') {
    std::vector<FP> s = {{44, 0}, {12, 0}, {4, 20}, {36, 20}, {28, 42}, {0, 42}};
    for (FP& q : s) q = {q.x * k, q.y * k};
    return {s};
  }
  strokefont::Glyph g;
  if (ch == 'A') {
    g = {{{0, 6}, {2, 0}, {4, 6}}, {{1, 4}, {3, 4}}};  // a pointed A keeps the heading lean
  } else {
    g = strokefont::Glyphs().at(ch);
  }
  std::vector<std::vector<FP>> out;
  for (const auto& pl : g) {
    std::vector<FP> q;
    for (auto pt : pl) {
      const double y = pt.y * 7.0 * k;
      q.push_back({pt.x * 8.0 * k + (42.0 * k - y) * (12.0 / 42.0), y});
    }
    out.push_back(q);
  }
  return out;
}

double MinX(const std::vector<std::vector<FP>>& g) {
  double m = 1e9;
  for (auto& pl : g)
    for (FP q : pl) m = std::min(m, q.x);
  return m;
}
double MaxX(const std::vector<std::vector<FP>>& g) {
  double m = -1e9;
  for (auto& pl : g)
    for (FP q : pl) m = std::max(m, q.x);
  return m;
}

// Lays a heading out so that it spans exactly x0..x1 and y0..y1.
Picture Heading(const std::string& name, const std::string& text, Box box, uint32_t colour,
                int r, int g, int b) {
  Picture p{name, {}, 0};
  const double h = box.y1 - box.y0;
  std::vector<std::vector<std::vector<FP>>> glyphs;
  for (char ch : text) glyphs.push_back(ch == ' ' ? std::vector<std::vector<FP>>{} : HeadingGlyph(ch, h));
  const double start = box.x0 - MinX(glyphs.front());
  const double last = box.x1 - MaxX(glyphs.back());
  const double pitch = (last - start) / (text.size() - 1);
  for (size_t i = 0; i < text.size(); ++i) {
    const double ox = std::round(start + pitch * i);
    for (auto& pl : glyphs[i]) {
      std::vector<FP> q;
      for (FP pt : pl) q.push_back({ox + pt.x, box.y0 + pt.y});
      p.Poly(colour, q);
    }
  }
  for (Rec& rec : p.recs) {
    rec.r = r;
    rec.g = g;
    rec.b = b;
  }
  return p;
}

// Upright stroke-font text (used by the beta label).
void Text(Picture& p, const std::string& text, double x, double y, double ux, double uy,
          double pitch, uint32_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    for (const auto& pl : strokefont::Glyphs().at(text[i])) {
      std::vector<FP> q;
      for (auto pt : pl) q.push_back({x + pitch * i + pt.x * ux, y + pt.y * uy});
      p.Poly(colour, q);
    }
  }
}

// ------------------------------------------------------------------------------------------
// Title words: large slanted outline capitals.
// ------------------------------------------------------------------------------------------

// Outline letters in a box 80 wide and 120 high (unslanted), each a list of closed loops.
std::vector<std::vector<FP>> OutlineLetter(char ch) {
  switch (ch) {
    case 'Z':
      return {{{0, 0}, {80, 0}, {80, 22}, {30, 98}, {80, 98}, {80, 120}, {0, 120}, {0, 98},
               {50, 22}, {0, 22}}};
    case 'O':
      return {{{18, 0}, {62, 0}, {80, 18}, {80, 102}, {62, 120}, {18, 120}, {0, 102}, {0, 18}},
              {{28, 22}, {52, 22}, {58, 28}, {58, 92}, {52, 98}, {28, 98}, {22, 92}, {22, 28}}};
    case 'R':
      return {{{0, 0}, {64, 0}, {80, 16}, {80, 52}, {64, 66}, {82, 120}, {58, 120}, {43, 70},
               {22, 70}, {22, 120}, {0, 120}},
              {{22, 22}, {52, 22}, {58, 28}, {58, 42}, {52, 48}, {22, 48}}};
    case 'V':
      return {{{0, 0}, {22, 0}, {40, 86}, {58, 0}, {80, 0}, {52, 120}, {28, 120}}};
    case 'A':
      return {{{0, 120}, {28, 0}, {52, 0}, {80, 120}, {58, 120}, {52, 94}, {28, 94}, {22, 120}},
              {{33, 72}, {47, 72}, {40, 36}}};
    case 'T':
      return {{{0, 0}, {80, 0}, {80, 22}, {51, 22}, {51, 120}, {29, 120}, {29, 22}, {0, 22}}};
    case 'H':
      return {{{0, 0}, {22, 0}, {22, 49}, {58, 49}, {58, 0}, {80, 0}, {80, 120}, {58, 120},
               {58, 71}, {22, 71}, {22, 120}, {0, 120}}};
    default:
      throw std::runtime_error("no outline letter");
  }
}

constexpr double kTitleLeft = -366, kTitleTop = -318, kTitlePitch = 110, kTitleSlant = 0.28;

void TitleLetters(Picture& p, const std::string& word, int firstIndex, uint32_t colour) {
  for (size_t i = 0; i < word.size(); ++i) {
    const double ox = kTitleLeft + kTitlePitch * (firstIndex + static_cast<int>(i));
    for (auto loop : OutlineLetter(word[i])) {
      for (FP& q : loop) q = {ox + q.x + (120 - q.y) * kTitleSlant, kTitleTop + q.y};
      p.Poly(colour, loop, true);
    }
  }
}

Picture TitleWord1() {
  const uint32_t c = 0xFF3188FFu;
  Picture p{"TitleWord1", {}, 0};
  // Speed streaks trailing off to the left of the Z.
  const double ys[5] = {-306, -282, -258, -234, -210};
  const double len[5] = {44, 72, 96, 72, 44};
  for (int i = 0; i < 5; ++i) {
    const double y = ys[i];
    const double xr = kTitleLeft + (kTitleTop + 120 - y) * kTitleSlant - 14;
    p.Seg(c, {xr, y}, {xr - len[i], y});
  }
  TitleLetters(p, "ZOR", 0, c);
  PadTo(p, 58);
  return p;
}

Picture TitleWord2() {
  const uint32_t c = 0xFF26C200u;
  Picture p{"TitleWord2", {}, 0};
  TitleLetters(p, "VATH", 3, c);
  PadTo(p, 45);
  return p;
}

// ------------------------------------------------------------------------------------------
// The beta label
// ------------------------------------------------------------------------------------------

Picture BetaPicture() {
  const uint32_t c = 0xFFFEFE00u;
  Picture p{"BetaPicture", {}, 0};
  const double ux = 4.9, uy = 26.0 / 6.0, pitch = 27.8;
  Text(p, "VERSION", -94, 0, ux, uy, pitch, c);
  const double w4 = 3 * pitch + 4 * ux;
  Text(p, "BETA", -w4 / 2, -32, ux, uy, pitch, c);
  FitExtent(p, {-94, 92, -32, 26});
  PadTo(p, 49);
  return p;
}

// ------------------------------------------------------------------------------------------
// Intro emblem: a faceted crystal in a two-tone ring, sparks round it.
// ------------------------------------------------------------------------------------------

Picture IntroLogo() {
  Picture p{"IntroLogo", {}, 0};
  const uint32_t layer[5] = {0xFF8040FFu, 0xFF4060FFu, 0xFF20B0FFu, 0xFF20FFB0u, 0xFFFFF040u};
  const uint32_t facetA = 0xFF6090FFu, facetB = 0xFFA0E0FFu;
  const uint32_t ringFront = 0xFFFF8020u, ringBack = 0xFFA03000u, star = 0xFFFFFFFFu;
  // The crystal's corners (unit size), tall with a long lower point.
  const std::vector<FP> gem = {{0, -1.0},   {0.42, -0.62}, {0.55, -0.15}, {0.42, 0.35},
                               {0, 0.78},   {-0.42, 0.35}, {-0.55, -0.15}, {-0.42, -0.62}};
  const double cy = -20, sx = 110, sy = 150;
  const double scales[5] = {1.0, 0.8, 0.6, 0.4, 0.2};
  auto at = [&](int layerIdx, int k) {
    return FP{gem[k].x * sx * scales[layerIdx], cy + gem[k].y * sy * scales[layerIdx]};
  };
  // Back half of the ring first (behind the crystal), then the crystal, then the front half.
  const double ry = 18, rx = 92, rcy = 10;
  auto ringPt = [&](int i) {
    const double a = (90 + 360.0 * i / 16) * M_PI / 180.0;
    return FP{rx * std::sin(a), rcy - ry * std::cos(a)};
  };
  for (int i = 0; i < 8; ++i) p.Seg(ringBack, ringPt(i + 8), ringPt(i + 9));
  for (int l = 0; l < 5; ++l)
    for (int k = 0; k < 8; ++k) p.Seg(layer[l], at(l, k), at(l, (k + 1) % 8));
  for (int l = 0; l < 4; ++l)
    for (int k = 0; k < 8; ++k) p.Seg(k % 2 ? facetB : facetA, at(l, k), at(l + 1, k));
  for (int i = 0; i < 8; ++i) p.Seg(ringFront, ringPt(i), ringPt(i + 1));
  // A star at the heart.
  for (int i = 0; i < 8; ++i) {
    const double a = (22.5 + 45.0 * i) * M_PI / 180.0;
    const double r = i % 2 ? 9 : 16;
    p.Seg(star, {0, cy}, {r * std::sin(a), cy - r * std::cos(a)});
  }
  // Nine sparks that flicker round the crystal.
  for (int i = 0; i < 9; ++i) {
    const double a = (20.0 + 40.0 * i) * M_PI / 180.0;
    const double ex = 66 * std::sin(a), ey = -152 * std::cos(a);
    p.Seg(kFlash, {ex * 1.06, cy + ey * 1.06}, {ex * 1.2, cy + ey * 1.2});
  }
  FitExtent(p, {-80, 78, -164, 126});
  for (Rec& r : p.recs) {
    r.r = static_cast<int>((r.colour >> 16) & 255);
    r.g = static_cast<int>((r.colour >> 8) & 255);
    r.b = static_cast<int>(r.colour & 255);
  }
  PadTo(p, 115);
  return p;
}

// ------------------------------------------------------------------------------------------
// Commander 1: a one-eyed face; the eye and the mouth are drawn live by the cut-scene.
// ------------------------------------------------------------------------------------------

Picture Commander1() {
  Picture p{"CommanderPicture1", {}, 6};
  const uint32_t socket = 0xFF32C252u, frame = 0xFF20C8FFu, head = 0xFF9A40FFu,
                 brow = 0xFFFF3030u, mouth = 0xFFFF9020u, neck = 0xFF3868FFu;
  // The eye socket (the telling rows).
  p.Seg(socket, {-32, -32}, {36, -32});
  p.Seg(socket, {-34, 26}, {34, 26});
  p.Seg(socket, {34, 26}, {64, -4});
  p.Seg(socket, {64, -4}, {36, -32});
  p.Seg(socket, {-32, -32}, {-62, -2});
  p.Seg(socket, {-62, -2}, {-34, 26});
  // Eye frame.
  p.Poly(frame, {{-44, -50}, {46, -50}, {86, -4}, {46, 44}, {-46, 44}, {-84, -2}}, true);
  // Head with a crest.
  p.Poly(head, {{-44, -296}, {4, -384}, {52, -296}, {156, -250}, {206, -120}, {196, 40},
                {150, 176}, {72, 250}, {-62, 250}, {-142, 176}, {-190, 40}, {-200, -120},
                {-150, -250}},
         true);
  p.Seg(head, {4, -384}, {4, -300});
  // Forehead plates.
  p.Poly(head, {{-110, -210}, {-40, -236}, {48, -236}, {118, -210}});
  p.Poly(head, {{-90, -160}, {-30, -178}, {38, -178}, {98, -160}});
  // Angry brows.
  p.Poly(brow, {{-150, -110}, {-30, -70}, {-44, -92}});
  p.Poly(brow, {{158, -110}, {38, -70}, {52, -92}});
  // Ear fin on the left, antenna on the right.
  p.Poly(brow, {{-198, -90}, {-232, -150}, {-232, -232}, {-196, -150}});
  p.Poly(brow, {{204, -96}, {254, -160}, {254, -262}, {232, -300}});
  p.Seg(brow, {254, -210}, {226, -190});
  // Cheek lines.
  p.Seg(head, {-188, 40}, {-112, 92});
  p.Seg(head, {194, 40}, {122, 92});
  p.Seg(head, {-138, 176}, {-92, 152});
  p.Seg(head, {148, 176}, {102, 152});
  // Nose.
  p.Poly(frame, {{-12, 52}, {5, 66}, {22, 52}});
  // Mouth frame round the living mouth (centred at 5, 114).
  p.Poly(mouth, {{-74, 74}, {-98, 114}, {-74, 154}, {84, 154}, {108, 114}, {84, 74}}, true);
  p.Seg(mouth, {-40, 176}, {50, 176});
  p.Seg(mouth, {-24, 196}, {34, 196});
  // Neck and shoulders.
  p.Poly(neck, {{-62, 250}, {-72, 300}, {-214, 336}, {-232, 380}});
  p.Poly(neck, {{72, 250}, {82, 300}, {224, 336}, {242, 380}});
  p.Seg(neck, {-72, 300}, {82, 300});
  p.Seg(neck, {-120, 318}, {-110, 380});
  p.Seg(neck, {130, 318}, {120, 380});
  PadTo(p, 66);
  return p;
}

// ------------------------------------------------------------------------------------------
// Commander 2: an insect lord with compound eyes and blades spanning the screen.
// ------------------------------------------------------------------------------------------

Picture Commander2() {
  Picture p{"CommanderPicture2", {}, 0};
  const uint32_t head = 0xFF40FF90u, eye = 0xFFFF3050u, antenna = 0xFF90FF40u,
                 knob = 0xFFFFE040u, blade = 0xFF30A0FFu, jaw = 0xFFFF8030u, body = 0xFF8060FFu;
  // Head: a broad shield narrowing to the jaw.
  const std::vector<FP> headR = {{0, -230}, {80, -220}, {150, -170}, {190, -90}, {200, 0},
                                 {170, 90}, {120, 170}, {60, 220}, {0, 236}};
  std::vector<FP> headL = Mirror(headR);
  p.Poly(head, headR);
  p.Poly(head, headL);
  // Crest chevrons on the forehead.
  for (int i = 0; i < 3; ++i) {
    const double y = -200 + 28 * i;
    p.Poly(head, {{-60.0 + 12 * i, y + 30}, {0, y}, {60.0 - 12 * i, y + 30}});
  }
  // Compound eyes: rims, and a flickering facet grid inside each.
  for (int side = -1; side <= 1; side += 2) {
    const double cx = 95 * side, cy = -30;
    auto rim = Ring(cx, cy, 70, 52, 14, side * 20);
    p.Poly(eye, rim, true);
    p.Poly(eye, Ring(cx, cy, 80, 62, 10, side * 20), true);
    for (int k = -3; k <= 3; ++k) {  // 7 across, 7 slanting
      const double x = cx + k * 17;
      const double h = 52 * std::sqrt(std::max(0.0, 1 - (k * 17.0 / 70) * (k * 17.0 / 70)));
      p.Seg(kFlash, {x, cy - h * 0.9}, {x, cy + h * 0.9});
    }
    for (int k = -3; k <= 3; ++k) {
      const double y = cy + k * 13;
      const double w = 70 * std::sqrt(std::max(0.0, 1 - (k * 13.0 / 52) * (k * 13.0 / 52)));
      p.Seg(kFlash, {cx - w * 0.9, y}, {cx + w * 0.9, y});
    }
  }
  // Antennae curling up and out, with knobs.
  for (int side = -1; side <= 1; side += 2) {
    std::vector<FP> a;
    for (int i = 0; i <= 10; ++i) {
      const double t = i / 10.0;
      a.push_back({side * (30 + 260 * t * t), -200 - 110 * std::sin(t * 2.2)});
    }
    p.Poly(antenna, a);
    const FP tip = a.back();
    p.Poly(knob, Ring(tip.x, tip.y, 14, 14, 6), true);
  }
  // Blades sweeping out to both sides, with ribs.
  for (int side = -1; side <= 1; side += 2) {
    const double s = side;
    const double reach = side < 0 ? 506 : 498;
    std::vector<FP> top = {{s * 190, -60}, {s * 300, -140}, {s * 420, -170}, {s * reach, -150},
                           {s * 450, -90}, {s * 400, 0}, {s * 330, 90}, {s * 200, 40}};
    p.Poly(blade, top);
    std::vector<FP> low = {{s * 180, 80}, {s * 300, 120}, {s * 380, 200}, {s * 400, 290},
                           {s * 300, 230}, {s * 160, 150}};
    p.Poly(blade, low);
    for (int i = 0; i < 6; ++i) {
      const double t = (i + 1) / 7.0;
      p.Seg(blade, {s * (210 + 40 * t), -40 + 60 * t}, {s * (300 + 160 * t), -140 + 150 * t});
    }
    for (int i = 0; i < 4; ++i) {
      const double t = (i + 1) / 5.0;
      p.Seg(blade, {s * (190 + 20 * t), 100 + 40 * t}, {s * (300 + 80 * t), 130 + 120 * t});
    }
  }
  // Mandibles.
  for (int side = -1; side <= 1; side += 2) {
    const double s = side;
    p.Poly(jaw, {{s * 50, 200}, {s * 110, 240}, {s * 120, 300}, {s * 80, 340}, {s * 30, 330},
                 {s * 70, 300}, {s * 60, 250}, {s * 30, 226}});
  }
  // Mouth grille.
  for (int i = 0; i < 5; ++i) p.Seg(knob, {-20.0 + 10 * i, 240}, {-16.0 + 8 * i, 290});
  p.Seg(knob, {-26, 236}, {26, 236});
  // Body plates down to the bottom of the screen.
  for (int i = 0; i < 3; ++i) {
    const double y = 296 + 28 * i, w = 140 + 50 * i;
    p.Poly(body, {{-w, y + 24}, {-w + 30, y}, {w - 30, y}, {w, y + 24}});
  }
  p.Seg(body, {-240, 380}, {240, 380});
  // Mouth slit and nose ridges.
  p.Poly(head, {{-40, 60}, {0, 90}, {40, 60}});
  p.Poly(head, {{-24, 110}, {0, 130}, {24, 110}});
  p.Seg(head, {0, -120}, {0, 40});
  FitExtent(p, {-506, 498, -326, 380});
  for (Rec& r : p.recs)
    if (r.colour == kFlash) r.r = r.g = r.b = 255;  // these records carry white as their rgb
  PadTo(p, 211);
  return p;
}

// ------------------------------------------------------------------------------------------
// Commander 3: a round-helmed machine with ringed eyes and flickering vents.
// ------------------------------------------------------------------------------------------

Picture Commander3() {
  Picture p{"CommanderPicture3", {}, 0};
  const uint32_t c[13] = {0xFF5080FFu, 0xFF30D0FFu, 0xFFFF4040u, 0xFFFF9030u, 0xFFFFF050u,
                          0xFF60FF60u, 0xFFB0B0B0u, 0xFFFF60C0u, 0xFFFFFFFFu, 0xFF40FFE0u,
                          0xFF9060FFu, 0xFFE0A060u, 0xFF70A0C0u};
  // Helmet and inner face ring.
  p.Poly(c[0], Ring(0, 0, 320, 320, 32), true);
  p.Poly(c[1], Ring(0, 10, 240, 250, 24), true);
  // Vents round the helmet rim: they flicker.
  for (int i = 0; i < 16; ++i) {
    const double a = (11.25 + 22.5 * i) * M_PI / 180.0;
    p.Seg(kFlash, {262 * std::sin(a), -262 * std::cos(a)}, {298 * std::sin(a), -298 * std::cos(a)});
  }
  // Ringed eyes.
  for (int side = -1; side <= 1; side += 2) {
    const double cx = 100 * side, cy = -40;
    p.Poly(c[2], Ring(cx, cy, 62, 62, 8, 22.5), true);
    p.Poly(c[3], Ring(cx, cy, 42, 42, 8), true);
    p.Poly(c[4], Ring(cx, cy, 20, 20, 8, 22.5), true);
  }
  // Brow bars.
  p.Seg(c[5], {-176, -130}, {-40, -112});
  p.Seg(c[5], {176, -130}, {40, -112});
  // Nose.
  p.Poly(c[6], {{0, 10}, {-22, 60}, {22, 60}}, true);
  // Mouth: frame and grille.
  p.Poly(c[7], {{-110, 110}, {110, 110}, {90, 170}, {-90, 170}}, true);
  for (int i = 0; i < 8; ++i) {
    const double x = -84 + 24 * i;
    p.Seg(c[6], {x, 118}, {x * 0.88, 162});
  }
  // Forehead gem.
  p.Poly(c[8], {{0, -190}, {22, -160}, {0, -130}, {-22, -160}}, true);
  // Cheek bolts.
  for (FP b : {FP{-180, 60}, FP{180, 60}, FP{-150, 150}, FP{150, 150}})
    p.Poly(c[9], {{b.x - 9, b.y - 9}, {b.x + 9, b.y - 9}, {b.x + 9, b.y + 9}, {b.x - 9, b.y + 9}}, true);
  // Ear discs.
  p.Poly(c[10], Ring(-326, 0, 22, 60, 8), true);
  p.Poly(c[10], Ring(332, 0, 30, 70, 8), true);
  // Antenna.
  p.Poly(c[11], {{-10, -320}, {0, -348}, {10, -320}});
  // Chin plate.
  p.Poly(c[12], {{-80, 230}, {-40, 348}, {40, 348}, {80, 230}});
  p.Seg(c[12], {-60, 290}, {60, 290});
  FitExtent(p, {-348, 362, -348, 348});
  for (Rec& r : p.recs) {
    r.r = static_cast<int>((r.colour >> 16) & 255);
    r.g = static_cast<int>((r.colour >> 8) & 255);
    r.b = static_cast<int>(r.colour & 255);
  }
  PadTo(p, 192);
  return p;
}

// ------------------------------------------------------------------------------------------
// Commander 4: a horned warlord with a cyber eyepiece and a scope reaching out to the right.
// ------------------------------------------------------------------------------------------

Picture Commander4() {
  Picture p{"CommanderPicture4", {}, 0};
  // Skin shades from the crown (deep red) to the jaw (amber): ten bands by height.
  auto skin = [](double y) {
    int band = static_cast<int>(std::floor((y + 300) / 60.0));
    band = std::clamp(band, 0, 9);
    const int r = 255, g = 40 + band * 20, b = 60 + (9 - band) * 12;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
  };
  auto skinSeg = [&](FP a, FP b) { p.Seg(skin((a.y + b.y) / 2), a, b); };
  auto skinPoly = [&](const std::vector<FP>& q, bool closed = false) {
    for (size_t i = 0; i + 1 < q.size(); ++i) skinSeg(q[i], q[i + 1]);
    if (closed) skinSeg(q.back(), q.front());
  };
  const uint32_t teeth = 0xFFFFFFE0u, mouthC = 0xFFFF2020u, eyeC = 0xFFFFFF40u,
                 pupil = 0xFF40FF40u, lens = 0xFF40E0FFu, scope = 0xFFA0A0FFu,
                 collar = 0xFF8040C0u;
  // Skull outline with horns.
  skinPoly({{-40, -250}, {-110, -236}, {-170, -190}, {-214, -120}, {-232, -40}, {-226, 40},
            {-200, 110}, {-170, 170}, {-140, 220}, {-90, 262}, {-30, 280}, {40, 280},
            {100, 262}, {150, 220}, {180, 170}, {206, 110}, {226, 40}, {232, -40}, {214, -120},
            {170, -190}, {110, -236}, {40, -250}, {-40, -250}});
  skinPoly({{-150, -205}, {-210, -270}, {-176, -300}, {-120, -224}});
  skinPoly({{150, -205}, {210, -270}, {176, -300}, {120, -224}});
  skinPoly({{-24, -250}, {0, -296}, {24, -250}});
  // Forehead scales.
  for (int i = 0; i < 5; ++i) {
    const double x = -100 + 50 * i;
    skinPoly({{x - 20, -190 + std::abs(x) * 0.1}, {x, -208 + std::abs(x) * 0.1},
              {x + 20, -190 + std::abs(x) * 0.1}});
  }
  // Brow ridges with spikes.
  skinPoly({{-200, -100}, {-150, -120}, {-130, -104}, {-100, -126}, {-80, -100}, {-40, -110},
            {-20, -80}});
  skinPoly({{200, -100}, {150, -120}, {130, -104}, {100, -126}, {80, -100}, {40, -110}, {20, -80}});
  // Left eye: an almond with a slit.
  p.Poly(eyeC, {{-170, -60}, {-130, -84}, {-80, -84}, {-46, -58}, {-80, -36}, {-130, -36}}, true);
  p.Seg(pupil, {-108, -80}, {-108, -40});
  // Right eyepiece: rings, a blinking crosshair, a scope out to the right.
  p.Poly(lens, Ring(110, -60, 62, 62, 12, 15), true);
  p.Poly(lens, Ring(110, -60, 36, 36, 8), true);
  p.Seg(kFlash, {82, -60}, {138, -60});
  p.Seg(kFlash, {110, -88}, {110, -32});
  p.Poly(scope, {{166, -88}, {420, -150}});
  p.Poly(scope, {{172, -62}, {424, -126}});
  p.Poly(scope, {{420, -150}, {452, -160}, {452, -110}, {424, -126}});
  for (int i = 0; i < 6; ++i) {
    const double t = (i + 1) / 7.0;
    p.Seg(scope, {166 + 254 * t, -88 - 62 * t}, {172 + 252 * t, -62 - 64 * t});
  }
  // Nose slits.
  skinPoly({{-30, 10}, {-14, 50}});
  skinPoly({{30, 10}, {14, 50}});
  skinPoly({{-14, 50}, {0, 40}, {14, 50}});
  // Cheek ridges.
  for (int i = 0; i < 5; ++i) {
    const double y = -44 + 34 * i;
    skinSeg({-220.0 + 8 * i, y}, {-160.0 + 10 * i, y + 20});
    skinSeg({220.0 - 8 * i, y}, {160.0 - 10 * i, y + 20});
  }
  // The jaw: mouth outline and two rows of fangs.
  p.Poly(mouthC, {{-130, 110}, {-60, 96}, {60, 96}, {130, 110}, {90, 200}, {-90, 200}}, true);
  std::vector<FP> upper, lower;
  for (int i = 0; i <= 16; ++i) {
    const double x = -116 + 232.0 * i / 16;
    upper.push_back({x, i % 2 ? 136.0 : 106.0});
    lower.push_back({x * 0.8, i % 2 ? 164.0 : 194.0});
  }
  p.Poly(teeth, upper);
  p.Poly(teeth, lower);
  // Armoured collar down to the bottom of the screen.
  for (int i = 0; i < 4; ++i) {
    const double y = 290 + 24 * i, w = 160 + 60 * i;
    p.Poly(collar, {{-w, y + 20}, {-w + 40, y}, {w - 40, y}, {w, y + 20}});
    p.Seg(collar, {-w + 40, y}, {-w + 50, y + 18});
    p.Seg(collar, {w - 40, y}, {w - 50, y + 18});
  }
  p.Seg(collar, {-334, 380}, {334, 380});
  for (Rec& r : p.recs) {
    if (r.colour == kFlash) {
      r.r = 200;
      r.g = 210;
      r.b = 220;
    }
  }
  FitExtent(p, {-334, 452, -300, 380});
  PadTo(p, 215);
  return p;
}

// ------------------------------------------------------------------------------------------
// Output
// ------------------------------------------------------------------------------------------

std::string Hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

void WriteCpp(const std::string& path, const std::vector<Picture>& pics) {
  std::string s;
  s += "// Generated by tools/pictures (scripts/make-images): do not edit by hand.\n";
  s += "// The fourteen line pictures: a record count, then per record the ARGB colour, the two\n";
  s += "// end points about the picture's centre and the red, green and blue items.\n";
  s += "#include <cstdint>\n\n#include \"gamedata.h\"\n\nnamespace {\n\n";
  s += "constexpr int C(uint32_t argb) { return static_cast<int>(argb); }\n\n";
  for (const Picture& p : pics) {
    s += "const DataItem k" + p.name + "[] = {\n    " + std::to_string(p.recs.size()) + ",\n";
    for (const Rec& r : p.recs) {
      char line[160];
      std::snprintf(line, sizeof line, "    C(%s), %d, %d, %d, %d, %d, %d, %d,\n",
                    Hex(r.colour).c_str(), r.x1, r.y1, r.x2, r.y2, r.r, r.g, r.b);
      s += line;
    }
    s += "};\n\n";
  }
  s += "}  // namespace\n\n";
  for (const Picture& p : pics)
    s += "const DataLabel " + p.name + " = {k" + p.name + ", sizeof(k" + p.name +
         ") / sizeof(DataItem)};\n";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  std::fwrite(s.data(), 1, s.size(), f);
  std::fclose(f);
}

// A frame as the game draws it: glow lines about a centre, optionally with a scale and a fixed
// colour; flash lines shown in one bright colour.
void Render(const std::string& path, const Picture& p, double cx, double cy, double width,
            const std::function<void(glow::Canvas&, const glow::Pen&)>& extra = nullptr,
            uint32_t fixed = 0) {
  glow::Canvas c(1024, 768);
  glow::Pen pen;
  pen.core = static_cast<float>(std::max(0.55, width / 40.0));
  pen.halo = static_cast<float>(width * 0.42);
  pen.glow = 0.16f;
  pen.whiten = 0.15f;
  for (const Rec& r : p.recs) {
    uint32_t col = fixed ? fixed : r.colour;
    if (col == kFlash) col = 0xFFFFE0F0u;
    const glow::Col gc = glow::Rgb((col >> 16) & 255, (col >> 8) & 255, col & 255);
    c.Line({float(cx + r.x1), float(cy + r.y1)}, {float(cx + r.x2), float(cy + r.y2)}, gc, pen);
  }
  if (extra) {
    glow::Pen e = pen;
    e.core = 0.75f;
    e.halo = 12.0f;
    extra(c, e);
  }
  glow::WritePng(path, 1024, 768, c.ToRgb(), false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_pictures OUTFILE.cpp [PREVIEWDIR]\n");
    return 2;
  }
  try {
    std::vector<Picture> pics;
    std::vector<Spec> specs;
    auto add = [&](Picture p, Spec s) {
      Check(p, s);
      pics.push_back(std::move(p));
      specs.push_back(s);
    };
    add(Commander1(), {66, {-232, 254, -384, 380}, 6, 0});
    add(Commander2(), {211, {-506, 498, -326, 380}, 8, 28});
    add(Commander3(), {192, {-348, 362, -348, 348}, 14, 16});
    add(Commander4(), {215, {-334, 452, -300, 380}, 18, 2});
    {
      Picture t1 = TitleWord1();
      Picture t2 = TitleWord2();
      const Box b1 = Extent(t1.recs), b2 = Extent(t2.recs);
      add(t1, {58, b1, 1, 0});
      add(t2, {45, b2, 1, 0});
    }
    add(IntroLogo(), {115, {-80, 78, -164, 126}, 11, 9});
    add(BetaPicture(), {49, {-94, 92, -32, 26}, 1, 0});
    const int r0 = 94, g0 = 255, b0 = 25;  // the items that most headings carry besides the colour
    const uint32_t hc = 0xFF8EFF17u;
    {
      Picture h = Heading("HeadingScores", "SCORES", {-148, 178, -338, -296}, hc, r0, g0, b0);
      h.fixedPrefix = 5;
      PadTo(h, 30);
      add(h, {30, {-148, 178, -338, -296}, 1, 0});
    }
    {
      Picture h = Heading("HeadingOptions", "OPTIONS", {-206, 176, -338, -296}, hc, 142, 255, 23);
      PadTo(h, 33);
      add(h, {33, {-206, 176, -338, -296}, 1, 0});
    }
    {
      Picture h = Heading("HeadingInstructions", "INSTRUCTIONS", {-340, 316, -338, -296}, hc,
                          142, 255, 23);
      PadTo(h, 45);
      add(h, {45, {-340, 316, -338, -296}, 1, 0});
    }
    {
      Picture h = Heading("HeadingRedefineKeys", "REDEFINE KEYS", {-342, 352, -334, -292}, hc,
                          r0, g0, b0);
      PadTo(h, 48);
      add(h, {48, {-342, 352, -334, -292}, 1, 0});
    }
    {
      Picture h = Heading("HeadingNameEntry", "SET NAME", {-222, 220, -346, -302}, hc, r0, g0, b0);
      PadTo(h, 26);
      add(h, {26, {-222, 220, -346, -302}, 1, 0});
    }
    {
      Picture h = Heading("HeadingCredits", "CREDITS", {-214, 176, -334, -288}, 0xFF34FF00u,
                          52, 255, 0);
      PadTo(h, 28);
      add(h, {28, {-214, 176, -334, -288}, 1, 0});
    }
    WriteCpp(argv[1], pics);
    if (argc > 2) {
      const std::string dir = argv[2];
      for (const Picture& p : pics) {
        const std::string out = dir + "/" + p.name + ".png";
        if (p.name == "CommanderPicture1") {
          Render(out, p, 512, 386, 20, [](glow::Canvas& c, const glow::Pen& e) {
            // The living eye (sway 0) and a half-open mouth, as the cut-scene draws them.
            const glow::Col o = glow::Rgb(0xE0, 0x70, 0), g = glow::Rgb(0x6F, 0xFF, 0),
                            red = glow::Rgb(255, 0, 0);
            c.Poly({{512, 354}, {544, 384}, {512, 412}, {480, 384}}, true, o, e);
            c.Poly({{512, 369}, {528, 384}, {512, 398}, {496, 384}}, true, g, e);
            const float s = 56, m = (70 - 56) * 1.5f;
            for (float cxs : {517 - s, 517 + s})
              for (float ty : {500 - m, 500 - m / 2, 500 + m, 500 + m / 2})
                c.Line({cxs, 500}, {517, ty}, red, e);
          });
        } else if (p.name.rfind("Heading", 0) == 0) {
          Render(out, p, 512, 375, 40);
        } else if (p.name == "BetaPicture") {
          Render(out, p, 200, 275, 20, nullptr, 0xFF4080A0u);
        } else if (p.name == "IntroLogo") {
          Render(out, p, 512, 386, 18);
        } else if (p.name == "TitleWord1") {
          Picture both = p;
          for (const Picture& q : pics)
            if (q.name == "TitleWord2") both.recs.insert(both.recs.end(), q.recs.begin(), q.recs.end());
          Render(dir + "/Title.png", both, 512, 386, 20);
        } else if (p.name != "TitleWord2") {
          Render(out, p, 512, 386, 20);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
