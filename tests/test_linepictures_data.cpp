// The fourteen built-in line pictures: record counts, extents, colours, flash lines, the
// telling rows, and that every record draws a real line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gamedata.h"
#include "platform.h"

namespace {

constexpr uint32_t kFlash = 0xFFC8D2DCu;

struct Rec {
  uint32_t colour;
  int x1, y1, x2, y2, r, g, b;
};

// Reads a picture the way the game does: the count, then 8 ints per record.
std::vector<Rec> Load(const DataLabel& label) {
  RestoreData(label);
  const int n = DataItemToInt();
  std::vector<Rec> out;
  for (int i = 0; i < n; ++i) {
    Rec r;
    r.colour = static_cast<uint32_t>(DataItemToInt());
    r.x1 = DataItemToInt();
    r.y1 = DataItemToInt();
    r.x2 = DataItemToInt();
    r.y2 = DataItemToInt();
    r.r = DataItemToInt();
    r.g = DataItemToInt();
    r.b = DataItemToInt();
    out.push_back(r);
  }
  return out;
}

struct Spec {
  const char* name;
  const DataLabel* label;
  int count;
  bool exactExtent;
  int x0, x1, y0, y1;
  int colours;      // distinct ARGB values
  uint32_t colour;  // the one colour, when there is one (0: several)
  int flash;
};

const Spec kPictures[] = {
    {"CommanderPicture1", &CommanderPicture1, 66, true, -232, 254, -384, 380, 6, 0, 0},
    {"CommanderPicture2", &CommanderPicture2, 211, true, -506, 498, -326, 380, 8, 0, 28},
    {"CommanderPicture3", &CommanderPicture3, 192, true, -348, 362, -348, 348, 14, 0, 16},
    {"CommanderPicture4", &CommanderPicture4, 215, true, -334, 452, -300, 380, 18, 0, 2},
    {"TitleWord1", &TitleWord1, 58, false, 0, 0, 0, 0, 1, 0xFF3188FFu, 0},
    {"TitleWord2", &TitleWord2, 45, false, 0, 0, 0, 0, 1, 0xFF26C200u, 0},
    {"IntroLogo", &IntroLogo, 115, true, -80, 78, -164, 126, 11, 0, 9},
    {"BetaPicture", &BetaPicture, 49, true, -94, 92, -32, 26, 1, 0xFFFEFE00u, 0},
    {"HeadingScores", &HeadingScores, 30, true, -148, 178, -338, -296, 1, 0xFF8EFF17u, 0},
    {"HeadingOptions", &HeadingOptions, 33, true, -206, 176, -338, -296, 1, 0xFF8EFF17u, 0},
    {"HeadingInstructions", &HeadingInstructions, 45, true, -340, 316, -338, -296, 1, 0xFF8EFF17u, 0},
    {"HeadingRedefineKeys", &HeadingRedefineKeys, 48, true, -342, 352, -334, -292, 1, 0xFF8EFF17u, 0},
    {"HeadingNameEntry", &HeadingNameEntry, 26, true, -222, 220, -346, -302, 1, 0xFF8EFF17u, 0},
    {"HeadingCredits", &HeadingCredits, 28, true, -214, 176, -334, -288, 1, 0xFF34FF00u, 0},
};

TEST(LinePictureData, CountsExtentsColoursAndFlashLines) {
  for (const Spec& s : kPictures) {
    SCOPED_TRACE(s.name);
    // Nothing follows the last record.
    EXPECT_EQ(s.label->count, static_cast<size_t>(1 + 8 * s.count));
    const std::vector<Rec> recs = Load(*s.label);
    ASSERT_EQ(static_cast<int>(recs.size()), s.count);
    int x0 = 1 << 30, x1 = -(1 << 30), y0 = 1 << 30, y1 = -(1 << 30);
    std::set<uint32_t> colours;
    int flash = 0;
    for (size_t i = 0; i < recs.size(); ++i) {
      const Rec& r = recs[i];
      EXPECT_FALSE(r.x1 == r.x2 && r.y1 == r.y2) << "record " << i << " has no length";
      EXPECT_EQ(r.colour >> 24, 0xFFu) << "record " << i;
      for (int v : {r.r, r.g, r.b}) {
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 255);
      }
      x0 = std::min({x0, r.x1, r.x2});
      x1 = std::max({x1, r.x1, r.x2});
      y0 = std::min({y0, r.y1, r.y2});
      y1 = std::max({y1, r.y1, r.y2});
      colours.insert(r.colour);
      flash += r.colour == kFlash;
    }
    if (s.exactExtent) {
      EXPECT_EQ(x0, s.x0);
      EXPECT_EQ(x1, s.x1);
      EXPECT_EQ(y0, s.y0);
      EXPECT_EQ(y1, s.y1);
    } else {
      // The title words stand in the upper part of the screen, inside it.
      EXPECT_GE(x0 + 512, 0);
      EXPECT_LE(x1 + 512, 1023);
      EXPECT_GE(y0 + 386, 0);
      EXPECT_LT(y1 + 386, 300);
    }
    EXPECT_EQ(static_cast<int>(colours.size()), s.colours);
    if (s.colour) {
      EXPECT_EQ(*colours.begin(), s.colour);
    }
    EXPECT_EQ(flash, s.flash);
  }
}

TEST(LinePictureData, RgbItemsDifferFromTheColourOnlyWhereTheyShould) {
  // HeadingScores, HeadingRedefineKeys and HeadingNameEntry carry other r, g, b items than
  // their colour, and so do the 28 flash lines of CommanderPicture2; everywhere else the
  // items repeat the colour.
  for (const Spec& s : kPictures) {
    SCOPED_TRACE(s.name);
    const std::string n = s.name;
    const bool headingDiffers =
        n == "HeadingScores" || n == "HeadingRedefineKeys" || n == "HeadingNameEntry";
    int differ = 0;
    for (const Rec& r : Load(*s.label)) {
      const bool same = r.r == static_cast<int>((r.colour >> 16) & 255) &&
                        r.g == static_cast<int>((r.colour >> 8) & 255) &&
                        r.b == static_cast<int>(r.colour & 255);
      differ += !same;
    }
    const int want = headingDiffers ? s.count : n == "CommanderPicture2" ? 28 : 0;
    EXPECT_EQ(differ, want);
  }
}

TEST(LinePictureData, TellingRows) {
  const std::vector<Rec> scores = Load(HeadingScores);
  const int s[5][4] = {{-104, -338, -136, -338},
                       {-136, -338, -144, -318},
                       {-144, -318, -112, -318},
                       {-112, -318, -120, -296},
                       {-120, -296, -148, -296}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(scores[i].colour, 0xFF8EFF17u);
    EXPECT_EQ((std::vector<int>{scores[i].x1, scores[i].y1, scores[i].x2, scores[i].y2}),
              (std::vector<int>{s[i][0], s[i][1], s[i][2], s[i][3]}));
    EXPECT_EQ((std::vector<int>{scores[i].r, scores[i].g, scores[i].b}), (std::vector<int>{94, 255, 25}));
  }
  const std::vector<Rec> face = Load(CommanderPicture1);
  const int h[6][4] = {{-32, -32, 36, -32}, {-34, 26, 34, 26}, {34, 26, 64, -4},
                       {64, -4, 36, -32},   {-32, -32, -62, -2}, {-62, -2, -34, 26}};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(face[i].colour, 0xFF32C252u);
    EXPECT_EQ((std::vector<int>{face[i].x1, face[i].y1, face[i].x2, face[i].y2}),
              (std::vector<int>{h[i][0], h[i][1], h[i][2], h[i][3]}));
    EXPECT_EQ((std::vector<int>{face[i].r, face[i].g, face[i].b}), (std::vector<int>{50, 194, 82}));
  }
}

TEST(LinePictureData, FirstFaceLeavesRoomForItsLivingEyeAndMouth) {
  // The cut-scene draws the eye inside the socket (x 480..544, y 354..412 on screen) and the
  // mouth about (517, 500), up to 64 pixels wide and 34 high either way. No end point of the
  // picture lies inside either area, so the live parts never run into the drawing.
  for (const Rec& r : Load(CommanderPicture1))
    for (auto [x, y] : {std::pair{r.x1, r.y1}, std::pair{r.x2, r.y2}}) {
      const int sx = 512 + x, sy = 386 + y;
      EXPECT_FALSE(sx > 517 - 64 && sx < 517 + 64 && sy > 500 - 34 && sy < 500 + 34)
          << "end point (" << x << ", " << y << ") in the mouth";
      EXPECT_FALSE(sx > 480 && sx < 544 && sy > 354 && sy < 412)
          << "end point (" << x << ", " << y << ") in the eye";
    }
}

TEST(LinePictureData, TitleWordsSitSideBySide) {
  // ZOR + VATH: the first word ends where the second begins, on the same baseline band.
  const auto a = Load(TitleWord1), b = Load(TitleWord2);
  int aMaxX = -10000, bMinX = 10000, aMinY = 10000, bMinY = 10000;
  for (const Rec& r : a) {
    aMaxX = std::max({aMaxX, r.x1, r.x2});
    aMinY = std::min({aMinY, r.y1, r.y2});
  }
  for (const Rec& r : b) {
    bMinX = std::min({bMinX, r.x1, r.x2});
    bMinY = std::min({bMinY, r.y1, r.y2});
  }
  EXPECT_LT(aMaxX, bMinX + 40);
  EXPECT_GT(aMaxX, bMinX - 40);
  EXPECT_EQ(aMinY, bMinY);
}

}  // namespace
