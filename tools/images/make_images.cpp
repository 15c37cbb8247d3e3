// Draws the game's fourteen images in the glowing-vector style and writes them as PNG.
// Usage: make_images OUTDIR [PREVIEWDIR]
//   OUTDIR      receives the images (res/)
//   PREVIEWDIR  optional: contact sheets for looking at them (enlarged, on a grid)
// The output depends on nothing but this program: running it again gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "glow.h"
#include "strokefont.h"

using glow::Canvas;
using glow::Col;
using glow::Pen;
using glow::Pt;
using glow::Rgb;
using glow::Rot;

namespace {

std::string gOut;

// Polar point: radius r along compass angle a (0 up, clockwise).
Pt Polar(float r, float a) {
  const double t = a * 3.14159265358979323846 / 180.0;
  return {static_cast<float>(r * std::sin(t)), static_cast<float>(-r * std::cos(t))};
}

std::vector<Pt> Xform(const std::vector<Pt>& pts, float rot, Pt shift, float scale = 1.0f) {
  std::vector<Pt> out;
  for (Pt p : pts) out.push_back(Rot(p * scale, rot) + shift);
  return out;
}

void Save(const Canvas& c, const std::string& name) {
  glow::WritePng(gOut + "/" + name, c.W(), c.H(), c.ToRgb(), false);
}

// A cell of a strip: draws clipped to the cell.
struct Cell {
  Canvas& c;
  int x0, y0, w, h;
  void Line(Pt a, Pt b, Col col, const Pen& pen) const {
    c.Line(a, b, col, pen, static_cast<float>(x0), static_cast<float>(y0), x0, y0, x0 + w, y0 + h);
  }
  void Poly(const std::vector<Pt>& p, bool closed, Col col, const Pen& pen) const {
    c.Poly(p, closed, col, pen, static_cast<float>(x0), static_cast<float>(y0), x0, y0, x0 + w,
           y0 + h);
  }
  void Blob(Pt p, float r, Col col, float k) const {
    c.Blob(p, r, col, k, static_cast<float>(x0), static_cast<float>(y0));
  }
};

// ------------------------------------------------------------------------------------------
// Enemies: each part is a quarter of a disc round the group centre, outward = up.
// ------------------------------------------------------------------------------------------

struct StagePalette {
  Col main, accent, core;
};
const StagePalette kStage[4] = {
    {Rgb(70, 255, 110), Rgb(255, 235, 80), Rgb(200, 255, 160)},
    {Rgb(60, 180, 255), Rgb(160, 255, 255), Rgb(190, 220, 255)},
    {Rgb(255, 70, 210), Rgb(255, 170, 60), Rgb(255, 190, 240)},
    {Rgb(255, 80, 30), Rgb(255, 240, 90), Rgb(255, 200, 140)},
};

// Outline of a part of the given kind in ship coordinates (group centre at 0,0).
std::vector<Pt> PartOutline(int kind) {
  std::vector<Pt> o;
  switch (kind) {
    case 0:  // spearhead: a sharp point outward
      o = {Polar(9, -40), Polar(44, -42), Polar(40, -20), Polar(56, 0),
           Polar(40, 20), Polar(44, 42), Polar(9, 40)};
      break;
    case 1:  // claw: horns at both sides, hollow between
      o = {Polar(9, -40), Polar(56, -41), Polar(44, -26), Polar(34, -10), Polar(34, 10),
           Polar(44, 26), Polar(56, 41), Polar(9, 40)};
      break;
    case 2:  // block: broad flat face with cut corners
      o = {Polar(9, -40), Polar(36, -41), Polar(50, -30), Polar(50, -12), Polar(44, 0),
           Polar(50, 12), Polar(50, 30), Polar(36, 41), Polar(9, 40)};
      break;
    default:  // saw: a serrated rim
      o.push_back(Polar(9, -40));
      for (int i = 0; i <= 8; ++i) o.push_back(Polar(i % 2 ? 52 : 43, -40 + i * 10.0f));
      o.push_back(Polar(9, 40));
      break;
  }
  return o;
}

Pt Centroid(const std::vector<Pt>& p) {
  Pt s{0, 0};
  for (Pt q : p) s = s + q;
  return s * (1.0f / p.size());
}

// Detail lines of a part (ship coordinates) for a stage: more stages, more detail.
std::vector<std::vector<Pt>> PartDetail(int kind, int stage, std::vector<Col>* colours) {
  const StagePalette& pal = kStage[stage];
  std::vector<std::vector<Pt>> d;
  const std::vector<Pt> o = PartOutline(kind);
  const Pt c = Centroid(o);
  if (stage >= 1) {  // an inner copy of the outline, in the accent colour in the last stage
    std::vector<Pt> in;
    for (Pt p : o) in.push_back(c + (p - c) * 0.55f);
    in.push_back(in.front());
    d.push_back(in);
    colours->push_back(stage >= 3 ? pal.accent : pal.main);
  }
  if (stage >= 2) {  // an accent eye
    const float r = 7;
    d.push_back({c + Pt{0, -r}, c + Pt{r, 0}, c + Pt{0, r}, c + Pt{-r, 0}, c + Pt{0, -r}});
    colours->push_back(pal.accent);
  }
  if (kind == 0 && stage >= 1) {
    d.push_back({Polar(30, 0), Polar(50, 0)});
    colours->push_back(pal.accent);
  }
  return d;
}

// Enemies are drawn the size they can be hit. A bullet hits a ship from 23 pixels left of (and
// above) its centre to 30 right of (and below) it, and the ship spins, so its body must keep
// within about 24 pixels of the centre: the parts are drawn at this scale of their outlines
// (radius 9 to 56), reaching from 4.5 to 28 pixels. A loose part, hit from 23 pixels left to 20
// right of where it is drawn, uses the same scale, so a group joins into a ship of the same
// size; only the glow reaches further.
constexpr float kShipScale = 0.5f;

// Draws one part in ship coordinates, scaled by kShipScale, turned by rot and moved by shift.
void DrawPart(const Cell& cell, int kind, int stage, float rot, Pt shift, const Pen& pen) {
  const StagePalette& pal = kStage[stage];
  cell.Poly(Xform(PartOutline(kind), rot, shift, kShipScale), true, pal.main, pen);
  std::vector<Col> cols;
  auto det = PartDetail(kind, stage, &cols);
  Pen thin = pen;
  thin.core = 0.6f;
  thin.bright = 0.9f;
  for (size_t i = 0; i < det.size(); ++i)
    cell.Poly(Xform(det[i], rot, shift, kShipScale), false, cols[i], thin);
}

// The middle of a part's outline box (outward side up), in ship coordinates scaled to the cell.
Pt LoosePartMiddle(int kind) {
  const std::vector<Pt> o = PartOutline(kind);
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
  for (Pt p : o) {
    x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  return Pt{(x0 + x1) / 2, (y0 + y1) / 2} * kShipScale;
}

void MakeEnemies() {
  Canvas c(725, 2320);
  Pen pen;
  pen.core = 0.8f;
  pen.halo = 2.6f;
  for (int stage = 0; stage < 4; ++stage)
    for (int kind = 0; kind < 4; ++kind) {
      const int row = stage * 4 + kind;
      const StagePalette& pal = kStage[stage];
      for (int col = 0; col < 5; ++col) {
        Cell cell{c, col * 145, row * 145, 145, 145};
        const Pt mid{72.5f, 72.5f};
        if (col == 0) {
          // Loose part: its outward side up, the middle of its outline at the handle.
          DrawPart(cell, kind, stage, 0, mid - LoosePartMiddle(kind), pen);
          cell.Blob(mid, 9, pal.main, 0.18f);
        } else {
          // A ship of col parts: parts at their bearings -22.5 + 90 i round the centre.
          for (int i = 0; i < col; ++i) DrawPart(cell, kind, stage, -22.5f + 90.0f * i, mid, pen);
          // The hub that holds the parts together.
          std::vector<Pt> hub;
          for (int i = 0; i < 8; ++i) hub.push_back(mid + Polar(3.5f, 22.5f + 45.0f * i));
          Pen hubPen = pen;
          hubPen.core = 0.6f;
          cell.Poly(hub, true, pal.core, hubPen);
          cell.Blob(mid, 8 + 2.0f * col, pal.main, 0.12f + 0.05f * col);
          // A complete ship glows at its core: it can fire.
          if (col == 4) cell.Blob(mid, 5, pal.accent, 0.9f);
        }
      }
    }
  Save(c, "g_fjender1.png");
}

void MakeEnemyFrags() {
  Canvas c(725, 2320);
  Pen pen;
  pen.core = 0.8f;
  pen.halo = 2.6f;
  for (int stage = 0; stage < 4; ++stage)
    for (int kind = 0; kind < 4; ++kind) {
      const int row = stage * 4 + kind;
      const StagePalette& pal = kStage[stage];
      std::vector<Pt> o = PartOutline(kind);
      const int n = static_cast<int>(o.size());
      for (int piece = 0; piece < 5; ++piece) {
        Cell cell{c, piece * 145, row * 145, 145, 145};
        // A run of the outline, broken off with a jagged edge, a little larger than on the ship.
        std::vector<Pt> run;
        const int start = (piece * n) / 5;
        for (int k = 0; k < 3; ++k) run.push_back(o[(start + k) % n]);
        const Pt cen = Centroid(run);
        const float turn = 37.0f * piece + 15.0f * kind;
        std::vector<Pt> p;
        for (Pt q : run) p.push_back(Rot((q - cen) * (1.15f * kShipScale), turn) + Pt{72.5f, 72.5f});
        // jagged break between the ends
        const Pt a = p.back(), b = p.front();
        const Pt m1 = a + (b - a) * 0.33f + Rot(Pt{0, 3}, turn + 20);
        const Pt m2 = a + (b - a) * 0.66f + Rot(Pt{0, -3}, turn + 20);
        p.push_back(m1);
        p.push_back(m2);
        cell.Poly(p, true, pal.main, pen);
        Pen thin = pen;
        thin.bright = 0.8f;
        if (stage >= 1) {
          std::vector<Pt> in;
          const Pt pc = Centroid(p);
          for (Pt q : p) in.push_back(pc + (q - pc) * 0.5f);
          cell.Poly(in, true, stage >= 2 ? pal.accent : pal.main, thin);
        }
        cell.Blob(Centroid(p), 6, pal.accent, 0.25f);
      }
    }
  Save(c, "g_EnemyFrags1.png");
}

// ------------------------------------------------------------------------------------------
// The player ship: nose up, centre at the middle of the cell.
// ------------------------------------------------------------------------------------------

const Col kHull = Rgb(170, 225, 255);
const Col kCockpit = Rgb(255, 255, 255);
const Col kFlameOuter = Rgb(255, 110, 20);
const Col kFlameInner = Rgb(255, 230, 120);
// Upgrade colours: index = ShipType / 2 (0 plain, 2 left dock, 4 top, 6 right, 8 bottom).
const Col kUpgrade[5] = {Rgb(170, 225, 255), Rgb(80, 255, 120), Rgb(255, 225, 60),
                         Rgb(255, 80, 220), Rgb(255, 140, 40)};

std::vector<Pt> Hull() { return {{0, -22}, {13, 15}, {6, 10}, {-6, 10}, {-13, 15}}; }

struct ShipLines {
  std::vector<std::vector<Pt>> lines;
  std::vector<Col> cols;
  std::vector<bool> closed;
  void Add(std::vector<Pt> p, Col c, bool cl = false) {
    lines.push_back(std::move(p));
    cols.push_back(c);
    closed.push_back(cl);
  }
};

std::vector<Pt> Mirror(const std::vector<Pt>& p) {
  std::vector<Pt> o;
  for (Pt q : p) o.push_back({-q.x, q.y});
  return o;
}

ShipLines ShipShape(int type) {
  ShipLines s;
  const Col w = kUpgrade[type / 2];
  const Col hi = glow::Mix(w, Rgb(255, 255, 255), 0.4f);
  auto both = [&](std::vector<Pt> p, Col c, bool cl = false) {
    s.Add(Mirror(p), c, cl);
    s.Add(std::move(p), c, cl);
  };
  switch (type) {
    case 2:  // forward guns at 31 to either side
      both({{9, -1}, {31, -7}, {40, 0}, {40, 5}, {11, 10}}, w);
      both({{31, -7}, {31, -19}}, hi);
      both({{28, -4}, {34, -4}}, hi);
      break;
    case 4:  // side cannons pointing outwards
      both({{9, -1}, {28, -5}, {40, -2}, {40, 4}, {28, 8}, {11, 10}}, w);
      both({{40, -2}, {47, -2}}, hi);
      both({{40, 4}, {47, 4}}, hi);
      both({{47, -4}, {47, 6}}, hi);
      break;
    case 6:  // swept wings with guns facing back
      both({{8, -5}, {40, 10}, {38, 15}, {11, 10}}, w);
      both({{31, 10}, {31, 21}}, hi);
      both({{28, 21}, {34, 21}}, hi);
      break;
    case 8:  // long wings with twin pods
      both({{9, -1}, {40, -3}, {40, 6}, {11, 10}}, w);
      both({{40, -3}, {46, -8}, {52, -3}, {52, 9}, {46, 12}, {40, 9}}, w);
      both({{46, -8}, {46, -20}}, hi);
      break;
    default:
      break;
  }
  s.Add(Hull(), kHull, true);
  s.Add({{0, -13}, {3.5f, -3}, {-3.5f, -3}, {0, -13}}, kCockpit);
  return s;
}

void DrawShip(const Cell& cell, Pt mid, int type, bool flame, const Pen& pen) {
  ShipLines s = ShipShape(type);
  for (size_t i = 0; i < s.lines.size(); ++i)
    cell.Poly(Xform(s.lines[i], 0, mid), s.closed[i], s.cols[i], pen);
  if (flame) {
    cell.Poly(Xform({{-5, 11}, {-2, 20}, {0, 30}, {2, 20}, {5, 11}}, 0, mid), false, kFlameOuter, pen);
    cell.Poly(Xform({{-2.5f, 11}, {0, 20}, {2.5f, 11}}, 0, mid), false, kFlameInner, pen);
    cell.Blob(mid + Pt{0, 17}, 12, kFlameOuter, 0.45f);
    if (type == 8)
      for (float sx : {-46.0f, 46.0f}) {
        cell.Poly(Xform({{-2.5f, 13}, {0, 21}, {2.5f, 13}}, 0, mid + Pt{sx, 0}), false, kFlameOuter, pen);
        cell.Blob(mid + Pt{sx, 16}, 7, kFlameOuter, 0.35f);
      }
  }
}

void MakePlayer() {
  Canvas c(400, 1000);
  Pen pen;
  pen.core = 0.8f;
  pen.halo = 3.0f;
  for (int row = 0; row < 5; ++row)
    for (int thrust = 0; thrust < 2; ++thrust) {
      Cell cell{c, thrust * 200, row * 200, 200, 200};
      DrawShip(cell, {100, 100}, row * 2, thrust == 1, pen);
    }
  Save(c, "g_player.png");
}

void MakePlayerFrags() {
  Canvas c(500, 500);
  Pen pen;
  pen.core = 0.8f;
  pen.halo = 2.8f;
  const Pt mid{50, 50};
  for (int row = 0; row < 5; ++row) {
    const int type = row * 2;
    const Col w = kUpgrade[row];
    // Pieces of the hull, then of the wings when there are any.
    std::vector<std::vector<Pt>> pieces = {
        {{0, -22}, {7, -2}, {1, -4}},
        {{-13, 15}, {-6, 10}, {-4, 3}},
        {{13, 15}, {6, -3}, {3, 2}},
        {{-6, 10}, {6, 10}, {2, 6}},
        {{0, -13}, {3.5f, -3}, {-3.5f, -3}},
    };
    std::vector<Col> cols = {kHull, kHull, kHull, kHull, kCockpit};
    if (type > 0) {
      ShipLines s = ShipShape(type);
      // first two wing polylines (mirror pair) become pieces 1 and 2, a gun piece 3
      pieces[1] = s.lines[0];
      pieces[2] = s.lines[1];
      pieces[3] = s.lines.size() > 4 ? s.lines[3] : s.lines[2];
      cols[1] = cols[2] = w;
      cols[3] = glow::Mix(w, Rgb(255, 255, 255), 0.4f);
    }
    for (int i = 0; i < 5; ++i) {
      Cell cell{c, i * 100, row * 100, 100, 100};
      std::vector<Pt> p = pieces[i];
      const Pt cen = Centroid(p);
      std::vector<Pt> q;
      for (Pt v : p) q.push_back(Rot((v - cen) * 1.1f, 25.0f * i) + mid);
      cell.Poly(q, p.size() == 3 && i != 3, cols[i], pen);
      cell.Blob(mid, 9, cols[i], 0.2f);
    }
  }
  Save(c, "g_playerfrags.png");
}

// ------------------------------------------------------------------------------------------
// Fireball and its fragments
// ------------------------------------------------------------------------------------------

void MakeFireball() {
  Canvas c(56, 56);
  Cell cell{c, 0, 0, 56, 56};
  Pen pen;
  pen.core = 0.7f;
  pen.halo = 2.2f;
  const Pt mid{28, 28};
  cell.Blob(mid, 16, Rgb(255, 120, 30), 0.9f);
  cell.Blob(mid, 8, Rgb(255, 240, 180), 1.4f);
  std::vector<Pt> ring;
  for (int i = 0; i < 10; ++i) ring.push_back(mid + Polar(8.5f, 36.0f * i));
  cell.Poly(ring, true, Rgb(255, 200, 80), pen);
  for (int i = 0; i < 5; ++i) {  // swirling arms
    std::vector<Pt> arm;
    for (int k = 0; k <= 4; ++k) arm.push_back(mid + Polar(9.0f + 3.2f * k, 72.0f * i + 14.0f * k));
    cell.Poly(arm, false, Rgb(255, 90, 30), pen);
  }
  Save(c, "g_enemybullet.png");
}

void MakeBulletFrags() {
  Canvas c(320, 64);
  Pen pen;
  pen.core = 0.7f;
  pen.halo = 2.4f;
  const Pt mid{32, 32};
  const std::vector<std::vector<Pt>> shards = {
      {{-7, -5}, {8, -2}, {-2, 7}},
      {{-9, 0}, {0, -6}, {9, 1}, {1, 4}},
      {{-5, -8}, {5, -3}, {2, 9}, {-3, 2}},
      {{-8, 5}, {-1, -7}, {7, -5}, {3, 3}},
      {{-6, -6}, {7, 0}, {-6, 6}},
  };
  for (int i = 0; i < 5; ++i) {
    Cell cell{c, i * 64, 0, 64, 64};
    cell.Blob(mid, 10, Rgb(255, 120, 30), 0.45f);
    cell.Poly(Xform(shards[i], 0, mid), true, i % 2 ? Rgb(255, 170, 50) : Rgb(255, 90, 30), pen);
  }
  Save(c, "g_BulletFrags.png");
}

// ------------------------------------------------------------------------------------------
// The glow dot: white, soft alpha about 29 near the middle falling to 0 at the rim,
// with a 2 x 2 core of full alpha at the centre.
// ------------------------------------------------------------------------------------------

void MakeGlowDot() {
  const int n = 128;
  std::vector<uint8_t> px(n * n * 4);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x + 0.5 - 64, dy = y + 0.5 - 64;
      const double r = std::sqrt(dx * dx + dy * dy) / 64.0;
      double a = 0;
      if (r < 1) {
        const double c = std::cos(r * 3.14159265358979323846 / 2);
        a = 29.0 * c * c;
      }
      int ai = static_cast<int>(std::lround(a));
      if ((x == 63 || x == 64) && (y == 63 || y == 64)) ai = 255;
      uint8_t* p = &px[(y * n + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<uint8_t>(ai);
    }
  glow::WritePng(gOut + "/g_glowing_dot.png", n, n, px, true);
}

// ------------------------------------------------------------------------------------------
// Font sheets: 50 glyphs in 75 x 75 cells, the art in the middle of the cell.
// ------------------------------------------------------------------------------------------

const char kGlyphSet[] = "0123456789abcdefghijklmnopqrstuvwxyz:$?-/ =.,'!()#";

void DrawText(Canvas& c, const std::string& text, Pt at, float unit, Col col, const Pen& pen,
              float advance) {
  const auto& g = strokefont::Glyphs();
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    auto it = g.find(ch);
    if (it == g.end()) continue;
    for (const auto& pl : it->second) {
      std::vector<Pt> pts;
      for (auto p : pl) pts.push_back(Pt{at.x + advance * i + p.x * unit, at.y + p.y * unit});
      c.Poly(pts, false, col, pen);
    }
  }
}

void MakeFont(const std::string& name, Col col) {
  Canvas c(750, 375);
  Pen pen;
  pen.core = 0.7f;
  pen.halo = 2.1f;
  pen.glow = 0.6f;
  pen.whiten = 0.3f;
  const auto& g = strokefont::Glyphs();
  const float unit = 4.5f;  // 18 x 27 pixels
  for (int n = 0; n < 50; ++n) {
    char ch = kGlyphSet[n];
    if (ch == ' ') continue;  // glyph 41 stays empty
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    const auto& glyph = g.at(ch);
    const int cx = (n % 10) * 75, cy = (n / 10) * 75;
    const Col gc = ch == '#' ? Rgb(255, 255, 255) : col;  // the skull is white in every sheet
    for (const auto& pl : glyph) {
      std::vector<Pt> pts;
      for (auto p : pl) pts.push_back(Pt{28.5f + p.x * unit, 24.0f + p.y * unit});
      c.Poly(pts, false, gc, pen, static_cast<float>(cx), static_cast<float>(cy), cx, cy, cx + 75,
             cy + 75);
    }
  }
  Save(c, name);
}

// ------------------------------------------------------------------------------------------
// Docks: three pieces each (outer door, bay, outer door), placed at fixed screen positions.
// ------------------------------------------------------------------------------------------

struct DockDef {
  int frames[3];
  Pt piece[3];  // top-left of each piece with the doors open (offset 0)
  Pt ship;      // where the docked ship sits
  float heading;
  float gap;  // how far each door slides in to close
  Col col;
};

void MakeDocks() {
  Canvas c(384, 512);
  Pen pen;
  pen.core = 0.8f;
  pen.halo = 3.0f;
  const DockDef docks[4] = {
      {{0, 1, 2}, {{312, 272}, {296, 320}, {312, 369}}, {370, 387}, 270, 19, kUpgrade[1]},
      {{3, 4, 5}, {{392, 200}, {454, 208}, {510, 200}}, {512, 266}, 0, 26, kUpgrade[2]},
      {{6, 7, 8}, {{582, 274}, {600, 321}, {582, 369}}, {652, 383}, 90, 19, kUpgrade[3]},
      {{9, 10, 11}, {{384, 442}, {450, 448}, {517, 442}}, {517, 508}, 180, 26, kUpgrade[4]},
  };
  const Col door = Rgb(255, 255, 255);
  const Col hazard = Rgb(255, 150, 40);
  for (const DockDef& d : docks) {
    const Pt fwd = Polar(1, d.heading), right = Polar(1, d.heading + 90);
    auto screen = [&](float r, float f) { return d.ship + right * r + fwd * f; };
    for (int k = 0; k < 3; ++k) {
      const int frame = d.frames[k];
      Cell cell{c, (frame % 3) * 128, (frame / 3) * 128, 128, 128};
      auto P = [&](float r, float f) { return screen(r, f) - d.piece[k]; };
      if (k == 1) {
        // The bay: a double wall round the ship, open behind it.
        std::vector<Pt> inner = {P(-36, -24), P(-36, 18), P(-24, 30), P(24, 30), P(36, 18), P(36, -24)};
        std::vector<Pt> outer = {P(-43, -24), P(-43, 21), P(-28, 37), P(28, 37), P(43, 21), P(43, -24)};
        cell.Poly(inner, false, d.col, pen);
        cell.Poly(outer, false, d.col, pen);
        cell.Line(P(-43, -24), P(-36, -24), d.col, pen);
        cell.Line(P(43, -24), P(36, -24), d.col, pen);
        // Landing guides: a chevron pointing in and lights on the back wall.
        cell.Poly({P(-9, -10), P(0, -2), P(9, -10)}, false, glow::Mix(d.col, door, 0.5f), pen);
        cell.Poly({P(-9, -20), P(0, -12), P(9, -20)}, false, glow::Mix(d.col, door, 0.2f), pen);
        for (float r : {-14.0f, 0.0f, 14.0f}) cell.Blob(P(r, 33.5f), 4.5f, hazard, 0.9f);
        // Slots that the doors slide through.
        cell.Line(P(-48, -27), P(-48, -33), door, pen);
        cell.Line(P(48, -27), P(48, -33), door, pen);
      } else {
        // A door: a panel that slides across the mouth of the bay.
        const Pt mid = (d.piece[k] + Pt{64, 64}) - d.ship;
        const float side = (mid.x * right.x + mid.y * right.y) < 0 ? -1.0f : 1.0f;
        const float r0 = d.gap, r1 = d.gap + 30;
        auto Q = [&](float r, float f) { return P(side * r, f); };
        cell.Poly({Q(r0, -34), Q(r1, -34), Q(r1, -26), Q(r0, -26)}, true, door, pen);
        for (int i = 0; i < 4; ++i)
          cell.Line(Q(r0 + 4 + i * 7, -26.5f), Q(r0 + 9 + i * 7, -33.5f), hazard, pen);
      }
    }
  }
  Save(c, "g_docks.png");
}

void MakeVersion() {
  Canvas c(64, 64);
  Pen pen;
  pen.core = 0.6f;
  pen.halo = 1.8f;
  DrawText(c, "v1.2", {9, 24}, 2.4f, Rgb(80, 160, 255), pen, 12);
  Cell cell{c, 0, 0, 64, 64};
  std::vector<Pt> box = {{9, 9}, {55, 9}, {55, 55}, {9, 55}};
  cell.Poly(box, true, Rgb(60, 120, 255), pen);
  Save(c, "g_version.png");
}

// ------------------------------------------------------------------------------------------
// Previews for looking at the images: each image enlarged on a dark grid.
// ------------------------------------------------------------------------------------------

std::vector<uint8_t> ReadRgb(const std::string& path, int* w, int* h) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return {};
  img.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(img));
  png_color black{0, 0, 0};
  png_image_finish_read(&img, &black, px.data(), 0, nullptr);
  *w = static_cast<int>(img.width);
  *h = static_cast<int>(img.height);
  return px;
}

void Preview(const std::string& dir, const std::string& name, int cw, int ch, int scale) {
  int w = 0, h = 0;
  auto px = ReadRgb(gOut + "/" + name, &w, &h);
  if (px.empty()) return;
  const int cols = w / cw, rows = h / ch, gap = 4;
  const int W = cols * (cw * scale + gap) + gap, H = rows * (ch * scale + gap) + gap;
  std::vector<uint8_t> out(W * H * 3, 40);
  for (int r = 0; r < rows; ++r)
    for (int q = 0; q < cols; ++q)
      for (int y = 0; y < ch * scale; ++y)
        for (int x = 0; x < cw * scale; ++x) {
          const int sx = q * cw + x / scale, sy = r * ch + y / scale;
          const int dx = gap + q * (cw * scale + gap) + x, dy = gap + r * (ch * scale + gap) + y;
          for (int k = 0; k < 3; ++k) out[(dy * W + dx) * 3 + k] = px[(sy * w + sx) * 3 + k];
        }
  glow::WritePng(dir + "/preview_" + name, W, H, out, false);
}

// The docking screen as the game composes it: every dock's three pieces at their places,
// doors open (left) and closed (right), the plain ship sitting in each bay.
void DockingPreview(const std::string& dir) {
  int dw = 0, dh = 0, pw = 0, ph = 0;
  auto docks = ReadRgb(gOut + "/g_docks.png", &dw, &dh);
  auto ship = ReadRgb(gOut + "/g_player.png", &pw, &ph);
  if (docks.empty() || ship.empty()) return;
  const int W = 2048, H = 768;
  std::vector<uint8_t> out(W * H * 3, 0);
  auto add = [&](int x, int y, const uint8_t* px) {
    if (x < 0 || y < 0 || x >= W || y >= H) return;
    for (int k = 0; k < 3; ++k) out[(y * W + x) * 3 + k] = static_cast<uint8_t>(std::min(255, out[(y * W + x) * 3 + k] + px[k]));
  };
  struct Piece { int frame; int x, y; int sx, sy; };  // position moves by (sx, sy) * offset
  const Piece pieces[12] = {{0, 312, 272, 0, -1}, {1, 296, 320, 0, 0}, {2, 312, 369, 0, 1},
                            {3, 392, 200, -1, 0}, {4, 454, 208, 0, 0}, {5, 510, 200, 1, 0},
                            {6, 582, 274, 0, -1}, {7, 600, 321, 0, 0}, {8, 582, 369, 0, 1},
                            {9, 384, 442, -1, 0}, {10, 450, 448, 0, 0}, {11, 517, 442, 1, 0}};
  const int finalOffset[4] = {-19, -26, -19, -26};
  const int shipAt[4][3] = {{370, 387, 270}, {512, 266, 0}, {652, 383, 90}, {517, 508, 180}};
  for (int half = 0; half < 2; ++half) {
    for (const Piece& p : pieces) {
      const int s = half ? finalOffset[p.frame / 3] : 0;
      const int x0 = half * 1024 + p.x + p.sx * s, y0 = p.y + p.sy * s;
      for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
          add(x0 + x, y0 + y, &docks[(((p.frame / 3) * 128 + y) * dw + (p.frame % 3) * 128 + x) * 3]);
    }
    for (const auto& a : shipAt) {
      for (int y = -40; y < 40; ++y)
        for (int x = -40; x < 40; ++x) {
          // turn the sprite by its heading (quarter turns only here)
          int u = x, v = y;
          for (int q = 0; q < a[2] / 90; ++q) { const int t = u; u = v; v = -t; }
          add(half * 1024 + a[0] + x, a[1] + y, &ship[((100 + v) * pw + 100 + u) * 3]);
        }
    }
  }
  glow::WritePng(dir + "/preview_docking_screen.png", W, H, out, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_images OUTDIR [PREVIEWDIR]\n");
    return 2;
  }
  gOut = argv[1];
  try {
    MakeEnemies();
    MakeEnemyFrags();
    MakePlayer();
    MakeGlowDot();
    MakeFireball();
    MakeFont("g_font.png", Rgb(255, 230, 40));
    MakeFont("g_font2.png", Rgb(255, 50, 40));
    MakeFont("g_font2blue.png", Rgb(70, 110, 255));
    MakeFont("g_font2cyan.png", Rgb(40, 240, 255));
    MakeFont("g_font2green.png", Rgb(60, 255, 70));
    MakeDocks();
    MakePlayerFrags();
    MakeBulletFrags();
    MakeVersion();
    if (argc > 2) {
      const std::string p = argv[2];
      Preview(p, "g_fjender1.png", 145, 145, 1);
      Preview(p, "g_EnemyFrags1.png", 145, 145, 1);
      Preview(p, "g_player.png", 200, 200, 2);
      Preview(p, "g_playerfrags.png", 100, 100, 2);
      Preview(p, "g_enemybullet.png", 56, 56, 6);
      Preview(p, "g_BulletFrags.png", 64, 64, 4);
      Preview(p, "g_font.png", 75, 75, 1);
      Preview(p, "g_docks.png", 128, 128, 2);
      Preview(p, "g_version.png", 64, 64, 4);
      DockingPreview(p);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_images: %s\n", e.what());
    return 1;
  }
  return 0;
}
