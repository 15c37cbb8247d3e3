// The built-in images against the media table: sizes, colour types, cells that are used as
// frames, the blank glyph, the glow dot, and black backgrounds for the masked pictures.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"

namespace {

struct Decoded {
  int w = 0, h = 0;
  int colourType = -1, depth = -1;
  std::vector<uint8_t> rgba;  // always decoded to RGBA
  uint8_t At(int x, int y, int k) const { return rgba[(static_cast<size_t>(y) * w + x) * 4 + k]; }
};

Decoded Decode(const std::string& name) {
  Decoded d;
  static bool registered = false;
  if (!registered) {
    RegisterBuiltInMedia();
    registered = true;
  }
  const unsigned char* data = EmbeddedFileData(name);
  const int size = EmbeddedFileSize(name);
  if (!data || size < 33) return d;
  // The header chunk follows the 8-byte signature: length, "IHDR", width, height, depth, type.
  d.depth = data[24];
  d.colourType = data[25];
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, data, static_cast<size_t>(size))) return d;
  img.format = PNG_FORMAT_RGBA;
  d.w = static_cast<int>(img.width);
  d.h = static_cast<int>(img.height);
  d.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, d.rgba.data(), 0, nullptr)) d.w = d.h = 0;
  return d;
}

// Number of pixels in a cell that are not pure black (RGB) or not fully transparent (RGBA).
int LitPixels(const Decoded& d, int x0, int y0, int cw, int ch, int threshold = 0) {
  int n = 0;
  for (int y = y0; y < y0 + ch; ++y)
    for (int x = x0; x < x0 + cw; ++x)
      if (std::max({d.At(x, y, 0), d.At(x, y, 1), d.At(x, y, 2)}) > threshold) ++n;
  return n;
}

struct Row {
  const char* name;
  int w, h, cw, ch, frames;
  int colourType;  // 2 RGB, 6 RGBA
};

const Row kTable[] = {
    {"res\\g_fjender1.png", 725, 2320, 145, 145, 80, 2},
    {"res\\g_EnemyFrags1.png", 725, 2320, 145, 145, 80, 2},
    {"res\\g_player.png", 400, 1000, 200, 200, 10, 2},
    {"res\\g_glowing_dot.png", 128, 128, 128, 128, 1, 6},
    {"res\\g_enemybullet.png", 56, 56, 56, 56, 1, 2},
    {"res\\g_font.png", 750, 375, 75, 75, 50, 2},
    {"res\\g_font2.png", 750, 375, 75, 75, 50, 2},
    {"res\\g_font2blue.png", 750, 375, 75, 75, 50, 2},
    {"res\\g_font2cyan.png", 750, 375, 75, 75, 50, 2},
    {"res\\g_font2green.png", 750, 375, 75, 75, 50, 2},
    {"res\\g_docks.png", 384, 512, 128, 128, 12, 2},
    {"res\\g_playerfrags.png", 500, 500, 100, 100, 25, 2},
    {"res\\g_BulletFrags.png", 320, 64, 64, 64, 5, 2},
    {"res\\g_version.png", 64, 64, 64, 64, 1, 2},
};

bool IsFont(const std::string& n) { return n.find("font") != std::string::npos; }

TEST(MediaImages, EveryImageHasItsSizeColourTypeAndLitFrames) {
  for (const Row& r : kTable) {
    SCOPED_TRACE(r.name);
    const Decoded d = Decode(r.name);
    ASSERT_EQ(d.w, r.w);
    ASSERT_EQ(d.h, r.h);
    EXPECT_EQ(d.depth, 8);
    EXPECT_EQ(d.colourType, r.colourType);
    const int cols = r.w / r.cw;
    ASSERT_EQ(cols * (r.h / r.ch), r.frames) << "cells and frames disagree";
    for (int f = 0; f < r.frames; ++f) {
      const int x0 = (f % cols) * r.cw, y0 = (f / cols) * r.ch;
      const bool blank = IsFont(r.name) && f == 41;
      if (blank)
        EXPECT_EQ(LitPixels(d, x0, y0, r.cw, r.ch), 0) << "the blank glyph must be empty";
      else
        EXPECT_GT(LitPixels(d, x0, y0, r.cw, r.ch, 60), 20) << "frame " << f << " is empty";
    }
  }
}

TEST(MediaImages, MaskedPicturesKeepPureBlackBackgrounds) {
  // Without an alpha channel black is the transparent colour: every cell's corners are black.
  for (const Row& r : kTable) {
    if (r.colourType != 2) continue;
    SCOPED_TRACE(r.name);
    const Decoded d = Decode(r.name);
    ASSERT_EQ(d.w, r.w);
    const int cols = r.w / r.cw;
    for (int f = 0; f < r.frames; ++f) {
      const int x0 = (f % cols) * r.cw, y0 = (f / cols) * r.ch;
      for (int k = 0; k < 4; ++k) {
        const int x = x0 + (k % 2 ? r.cw - 1 : 0), y = y0 + (k / 2 ? r.ch - 1 : 0);
        EXPECT_EQ(d.At(x, y, 0) | d.At(x, y, 1) | d.At(x, y, 2), 0) << "frame " << f;
      }
    }
  }
}

TEST(MediaImages, GlowDotIsWhiteWithSoftAlphaAndAFullCore) {
  const Decoded d = Decode("res\\g_glowing_dot.png");
  ASSERT_EQ(d.w, 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      ASSERT_TRUE(d.At(x, y, 0) == 255 && d.At(x, y, 1) == 255 && d.At(x, y, 2) == 255);
  // The 2 x 2 core at the centre is opaque, and nothing else is.
  int opaque = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) opaque += d.At(x, y, 3) == 255;
  EXPECT_EQ(opaque, 4);
  for (int y : {63, 64})
    for (int x : {63, 64}) EXPECT_EQ(d.At(x, y, 3), 255);
  // About 29 near the middle, falling to 0 at the rim.
  EXPECT_NEAR(d.At(66, 64, 3), 29, 3);
  EXPECT_NEAR(d.At(64, 60, 3), 29, 3);
  EXPECT_LT(d.At(96, 64, 3), d.At(70, 64, 3));
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(d.At(i, 0, 3), 0);
    EXPECT_EQ(d.At(0, i, 3), 0);
    EXPECT_EQ(d.At(127, i, 3), 0);
    EXPECT_EQ(d.At(i, 127, 3), 0);
  }
}

TEST(MediaImages, GlyphsFitTheTextCellSpacingAndHaveTheirColour) {
  // Neighbouring characters stand 28 pixels apart while the 75-pixel cells overlap, so the
  // visible art of a glyph must stay narrower than 28 pixels and sit where the 28 x 36 grid
  // expects it: inside the cell, away from its edges.
  struct Sheet {
    const char* name;
    int r, g, b;  // which channels must carry the colour (1) or stay low (0)
  };
  const Sheet sheets[] = {{"res\\g_font.png", 1, 1, 0},     {"res\\g_font2.png", 1, 0, 0},
                          {"res\\g_font2blue.png", 0, 0, 1}, {"res\\g_font2cyan.png", 0, 1, 1},
                          {"res\\g_font2green.png", 0, 1, 0}};
  for (const Sheet& s : sheets) {
    SCOPED_TRACE(s.name);
    const Decoded d = Decode(s.name);
    ASSERT_EQ(d.w, 750);
    for (int f = 0; f < 50; ++f) {
      if (f == 41) continue;
      const int x0 = (f % 10) * 75, y0 = (f / 10) * 75;
      int minX = 75, maxX = -1, minY = 75, maxY = -1;
      double sum[3] = {0, 0, 0};
      for (int y = 0; y < 75; ++y)
        for (int x = 0; x < 75; ++x) {
          const int m = std::max({d.At(x0 + x, y0 + y, 0), d.At(x0 + x, y0 + y, 1),
                                  d.At(x0 + x, y0 + y, 2)});
          for (int k = 0; k < 3; ++k) sum[k] += d.At(x0 + x, y0 + y, k);
          if (m < 48) continue;  // faint halo may overlap a neighbour's
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
          minY = std::min(minY, y);
          maxY = std::max(maxY, y);
        }
      EXPECT_LT(maxX - minX, 28) << "glyph " << f << " too wide";
      EXPECT_LT(maxY - minY, 40) << "glyph " << f << " too tall";
      EXPECT_GE(minX, 10) << "glyph " << f;
      EXPECT_LE(maxX, 64) << "glyph " << f;
      const double top = std::max({sum[0], sum[1], sum[2]});
      if (f == 49) {  // the skull is white in every sheet
        for (int k = 0; k < 3; ++k) EXPECT_GT(sum[k], 0.8 * top) << "skull";
      } else {
        const int want[3] = {s.r, s.g, s.b};
        for (int k = 0; k < 3; ++k) {
          if (want[k]) {
            EXPECT_GT(sum[k], 0.6 * top) << "glyph " << f << " channel " << k;
          } else {
            EXPECT_LT(sum[k], 0.75 * top) << "glyph " << f << " channel " << k;
          }
        }
      }
    }
  }
}

TEST(MediaImages, EnemyShipsGrowWithTheirPartsAndStagesDiffer) {
  // A ship of more parts shows more of itself; the same kind looks different per stage.
  const Decoded d = Decode("res\\g_fjender1.png");
  ASSERT_EQ(d.w, 725);
  for (int stage = 0; stage < 4; ++stage)
    for (int kind = 0; kind < 4; ++kind) {
      const int row = stage * 4 + kind;
      int prev = 0;
      for (int parts = 1; parts <= 4; ++parts) {
        const int lit = LitPixels(d, parts * 145, row * 145, 145, 145, 60);
        EXPECT_GT(lit, prev) << "stage " << stage << " kind " << kind << " parts " << parts;
        prev = lit;
      }
    }
  auto meanColour = [&](int row) {
    double s[3] = {0, 0, 0};
    for (int y = row * 145; y < row * 145 + 145; ++y)
      for (int x = 4 * 145; x < 5 * 145; ++x)
        for (int k = 0; k < 3; ++k) s[k] += d.At(x, y, k);
    const double t = s[0] + s[1] + s[2];
    return std::vector<double>{s[0] / t, s[1] / t, s[2] / t};
  };
  for (int a = 0; a < 4; ++a)
    for (int b = a + 1; b < 4; ++b) {
      const auto ca = meanColour(a * 4), cb = meanColour(b * 4);
      const double diff = std::fabs(ca[0] - cb[0]) + std::fabs(ca[1] - cb[1]) + std::fabs(ca[2] - cb[2]);
      EXPECT_GT(diff, 0.1) << "stages " << a << " and " << b << " share a colour";
    }
}

// What you see of an enemy is what you can hit. The bright body of a frame (its pixels at half
// the frame's peak or more; the glow round it may reach further) is measured against the reach
// of a bullet: a bullet at whole-pixel offset k from a ship's centre hits it for -23 <= k <= 30
// on both axes, one at offset k from a loose part's drawn position for -23 <= k <= 20. Ships spin
// through every multiple of 6 degrees; loose parts are drawn turned to their bearing, 337.5,
// 67.5, 157.5 or 247.5 degrees. At every one of those turns at least 75 % of the body is in reach.
struct ReachShare {
  double mean = 0, least = 1;
};

ReachShare ShareInReach(const Decoded& d, int frame) {
  const int x0 = (frame % 5) * 145, y0 = (frame / 5) * 145;
  const bool part = frame % 5 == 0;
  const int lo = -23, hi = part ? 20 : 30;
  auto level = [&](int x, int y) {
    return int(std::max({d.At(x0 + x, y0 + y, 0), d.At(x0 + x, y0 + y, 1), d.At(x0 + x, y0 + y, 2)}));
  };
  int peak = 0;
  for (int y = 0; y < 145; ++y)
    for (int x = 0; x < 145; ++x) peak = std::max(peak, level(x, y));
  std::vector<std::pair<double, double>> body;  // offsets of the bright pixels from the handle
  for (int y = 0; y < 145; ++y)
    for (int x = 0; x < 145; ++x)
      if (2 * level(x, y) >= peak) body.emplace_back(x - 72, y - 72);
  std::vector<double> turns;
  if (part) {
    turns = {337.5, 67.5, 157.5, 247.5};
  } else {
    for (int a = 0; a < 360; a += 6) turns.push_back(a);
  }
  ReachShare r;
  for (double a : turns) {
    const double c = std::cos(a * M_PI / 180), s = std::sin(a * M_PI / 180);
    int in = 0;
    for (auto [dx, dy] : body) {
      const double kx = std::floor(dx * c - dy * s), ky = std::floor(dx * s + dy * c);
      in += kx >= lo && kx <= hi && ky >= lo && ky <= hi;
    }
    const double share = body.empty() ? 0.0 : double(in) / double(body.size());
    r.mean += share / double(turns.size());
    r.least = std::min(r.least, share);
  }
  return r;
}

TEST(MediaImages, EnemiesAreDrawnWhereBulletsHitThem) {
  const Decoded d = Decode("res\\g_fjender1.png");
  ASSERT_EQ(d.w, 725);
  ReachShare share[80];
  for (int f = 0; f < 80; ++f) share[f] = ShareInReach(d, f);
  std::printf("Share of the bright body inside the bullet reach, mean/least over the turns drawn\n");
  std::printf("stage kind  loose part    1 part       2 parts      3 parts      4 parts\n");
  for (int row = 0; row < 16; ++row) {
    std::printf("%5d %4d", row / 4, row % 4);
    for (int parts = 0; parts <= 4; ++parts) {
      const ReachShare& r = share[row * 5 + parts];
      std::printf("   %4.0f%%/%3.0f%%", 100 * r.mean, 100 * r.least);
    }
    std::printf("\n");
  }
  for (int f = 0; f < 80; ++f)
    EXPECT_GE(share[f].least, 0.75) << "frame " << f << ": stage " << f / 20 << " kind " << f / 5 % 4
                                    << " parts " << f % 5;
}

TEST(MediaImages, UpgradedShipsReachTheirWingTips) {
  // The wings of an upgraded ship reach about 40 pixels to each side of the centre, where the
  // wing-tip test looks; the plain ship stays narrow.
  const Decoded d = Decode("res\\g_player.png");
  ASSERT_EQ(d.w, 400);
  auto halfWidth = [&](int frame) {
    const int x0 = (frame % 2) * 200, y0 = (frame / 2) * 200;
    int reach = 0;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 200; ++x)
        if (std::max({d.At(x0 + x, y0 + y, 0), d.At(x0 + x, y0 + y, 1), d.At(x0 + x, y0 + y, 2)}) > 100)
          reach = std::max(reach, std::abs(x - 100));
    return reach;
  };
  EXPECT_LT(halfWidth(0), 20);
  for (int type : {2, 4, 6, 8}) {
    EXPECT_GE(halfWidth(type), 38) << "type " << type;
    EXPECT_LE(halfWidth(type), 60) << "type " << type;
  }
  // The flame frames show more light behind the ship than the frames without it.
  for (int type = 0; type <= 8; type += 2) {
    const int off = LitPixels(d, 0, type / 2 * 200 + 112, 200, 40, 60);
    const int on = LitPixels(d, 200, type / 2 * 200 + 112, 200, 40, 60);
    EXPECT_GT(on, off + 30) << "type " << type;
  }
}

}  // namespace
