// Images, drawing and capture of the headless display.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform.h"

namespace {

// Encodes a picture as PNG bytes. channels: 3 (RGB) or 4 (RGBA).
std::vector<unsigned char> EncodePng(int w, int h, int channels, const std::vector<unsigned char>& pixels) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr));
  std::vector<unsigned char> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Registered pictures must outlive the test: the registry keeps pointers.
const std::vector<unsigned char>& Keep(std::vector<unsigned char> bytes) {
  static std::vector<std::unique_ptr<std::vector<unsigned char>>> kept;
  kept.push_back(std::make_unique<std::vector<unsigned char>>(std::move(bytes)));
  return *kept.back();
}

void Register(const std::string& name, const std::vector<unsigned char>& bytes) {
  const auto& kept = Keep(bytes);
  RegisterEmbeddedFile(name, kept.data(), kept.size());
}

// A 6 x 4 strip of six 2 x 2 cells (3 across, 2 down); cell k is filled with (10k+10, 20, 30),
// except its top-left pixel, which is black.
std::vector<unsigned char> CellPicture(int channels) {
  std::vector<unsigned char> px(6 * 4 * static_cast<size_t>(channels));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) {
      int cell = (y / 2) * 3 + x / 2;
      bool corner = x % 2 == 0 && y % 2 == 0;
      unsigned char* p = &px[(static_cast<size_t>(y) * 6 + x) * channels];
      p[0] = corner ? 0 : static_cast<unsigned char>(10 * cell + 10);
      p[1] = corner ? 0 : 20;
      p[2] = corner ? 0 : 30;
      if (channels == 4) p[3] = 255;
    }
  return px;
}

// A solid square picture of one colour.
std::vector<unsigned char> Solid(int size, unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> px(static_cast<size_t>(size) * size * 3);
  for (size_t i = 0; i < px.size(); i += 3) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
  }
  return px;
}

class HeadlessGraphics : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Register("test\\cells_rgb.png", EncodePng(6, 4, 3, CellPicture(3)));
    Register("test\\cells_rgba.png", EncodePng(6, 4, 4, CellPicture(4)));
    Register("test\\red.png", EncodePng(8, 8, 3, Solid(8, 200, 0, 0)));
    Register("test\\green.png", EncodePng(8, 8, 3, Solid(8, 0, 100, 0)));
    Register("test\\white.png", EncodePng(16, 16, 3, Solid(16, 255, 255, 255)));
    // 8 x 1: red on the left half, green on the right.
    std::vector<unsigned char> halves;
    for (int x = 0; x < 8; ++x) halves.insert(halves.end(), {static_cast<unsigned char>(x < 4 ? 255 : 0),
                                                            static_cast<unsigned char>(x < 4 ? 0 : 255), 0});
    Register("test\\halves.png", EncodePng(8, 1, 3, halves));
    const char junk[] = "not a picture at all";
    Register("test\\junk.png", std::vector<unsigned char>(junk, junk + sizeof junk));
  }
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
    ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
    ClearBackBuffer();
  }
};

TEST_F(HeadlessGraphics, StripsAreCutLeftToRightThenDown) {
  TImage* all = LoadImageStrip("test\\cells_rgb.png", 2, 2, 0, 6, kImageMasked);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(ImageFrameCount(all), 6);
  EXPECT_EQ(ImageCellWidth(all), 2);
  EXPECT_EQ(ImageCellHeight(all), 2);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(ImageCellPixel(all, k, 1, 1), ((10u * k + 10) << 24) | 0x141EFFu) << k;
  // First cell and count: cells 4 and 5, and no more than the picture holds.
  TImage* tail = LoadImageStrip("test\\cells_rgb.png", 2, 2, 4, 10, kImageMasked);
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(ImageFrameCount(tail), 2);
  EXPECT_EQ(ImageCellPixel(tail, 0, 1, 0), (50u << 24) | 0x141EFFu);
  EXPECT_EQ(ImageCellPixel(tail, 2, 1, 0), 0u);  // no such frame
  EXPECT_EQ(ImageCellPixel(tail, 0, 2, 0), 0u);  // outside the cell
  TImage* whole = LoadImageFile("test\\cells_rgb.png", kImageMasked);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(ImageFrameCount(whole), 1);
  EXPECT_EQ(ImageCellWidth(whole), 6);
  EXPECT_EQ(ImageCellHeight(whole), 4);
}

TEST_F(HeadlessGraphics, MaskingMakesBlackTransparentOnlyWithoutAlpha) {
  TImage* rgbMasked = LoadImageStrip("test\\cells_rgb.png", 2, 2, 0, 6, kImageMasked | kImageFiltered);
  TImage* rgbPlain = LoadImageStrip("test\\cells_rgb.png", 2, 2, 0, 6, 0);
  TImage* rgba = LoadImageStrip("test\\cells_rgba.png", 2, 2, 0, 6, kImageMasked);
  ASSERT_TRUE(rgbMasked && rgbPlain && rgba);
  EXPECT_EQ(ImageCellPixel(rgbMasked, 3, 0, 0), 0x00000000u);
  EXPECT_EQ(ImageCellPixel(rgbPlain, 3, 0, 0), 0x000000FFu);
  EXPECT_EQ(ImageCellPixel(rgba, 3, 0, 0), 0x000000FFu);
  EXPECT_EQ(ImageCellPixel(rgba, 3, 1, 0), (40u << 24) | 0x141EFFu);
}

TEST_F(HeadlessGraphics, BadLoadsGiveNoImageAndDrawingThemIsHarmless) {
  EXPECT_EQ(LoadImageFile("test\\missing.png", kImageMasked), nullptr);
  EXPECT_EQ(LoadImageFile("test\\junk.png", kImageMasked), nullptr);
  EXPECT_EQ(LoadImageStrip("test\\cells_rgb.png", 0, 2, 0, 6, 0), nullptr);
  EXPECT_EQ(LoadImageStrip("test\\cells_rgb.png", 2, 2, 6, 1, 0), nullptr);
  EXPECT_EQ(LoadImageStrip("test\\cells_rgb.png", 8, 8, 0, 1, 0), nullptr);  // larger than the picture
  TImage* red = LoadImageFile("test\\red.png", kImageMasked);
  DrawImageFrame(nullptr, 10, 10, 0);
  DrawImageFrame(red, 10, 10, 1);
  DrawImageFrame(red, 10, 10, -1);
  GlowVertex v[4] = {};
  DrawTexturedStrip(nullptr, 0, v, 4);
  DrawTexturedStrip(red, 5, v, 4);
  CenterImageHandle(nullptr);
  EXPECT_EQ(ImageFrameCount(nullptr), 0);
  EXPECT_EQ(BackBufferPixel(10, 10), 0u);
  EXPECT_EQ(BackBufferPixel(-1, 5000), 0u);
}

TEST_F(HeadlessGraphics, HandlesPlaceTheCell) {
  TImage* red = LoadImageFile("test\\red.png", kImageMasked);
  ASSERT_NE(red, nullptr);
  DrawImageFrame(red, 100, 100, 0);  // top-left handle: covers 100..107
  EXPECT_EQ(BackBufferPixel(100, 100), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(107, 107), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(99, 100), 0u);
  EXPECT_EQ(BackBufferPixel(108, 100), 0u);
  TImage* centred = LoadImageFile("test\\red.png", kImageMasked);
  CenterImageHandle(centred);
  DrawImageFrame(centred, 300, 300, 0);  // centre handle: covers 296..303
  EXPECT_EQ(BackBufferPixel(296, 296), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(303, 303), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(295, 300), 0u);
  EXPECT_EQ(BackBufferPixel(304, 300), 0u);
  // The first image kept its own handle.
  ClearBackBuffer();
  DrawImageFrame(red, 100, 100, 0);
  EXPECT_EQ(BackBufferPixel(100, 100), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(97, 97), 0u);
}

TEST_F(HeadlessGraphics, LightBlendingAddsOverlappingImages) {
  TImage* red = LoadImageFile("test\\red.png", kImageMasked);
  TImage* green = LoadImageFile("test\\green.png", kImageMasked);
  SetDrawingBlend(kBlendLight);
  DrawImageFrame(red, 10, 10, 0);
  DrawImageFrame(green, 14, 10, 0);
  EXPECT_EQ(BackBufferPixel(12, 12), 0xC80000u);
  EXPECT_EQ(BackBufferPixel(15, 12), 0xC86400u);
  EXPECT_EQ(BackBufferPixel(20, 12), 0x006400u);
  // Ordinary blending covers instead of adding.
  SetDrawingBlend(0);
  DrawImageFrame(green, 10, 30, 0);
  DrawImageFrame(red, 14, 30, 0);
  EXPECT_EQ(BackBufferPixel(15, 32), 0xC80000u);
}

TEST_F(HeadlessGraphics, ColourAndAlphaModulateImages) {
  TImage* white = LoadImageFile("test\\white.png", kImageMasked);
  SetDrawingBlend(kBlendLight);
  SetDrawingColor(255, 128, 0);
  DrawImageFrame(white, 0, 0, 0);
  uint32_t p = BackBufferPixel(5, 5);
  EXPECT_EQ(p >> 16, 255u);
  EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 128, 1);
  EXPECT_EQ(p & 0xFF, 0u);
  SetDrawingColor(255, 255, 255);
  SetDrawingAlpha(0.5f);
  DrawImageFrame(white, 100, 0, 0);
  EXPECT_NEAR(static_cast<int>(BackBufferPixel(105, 5) & 0xFF), 128, 2);
  PlatformReset();  // drawing state back to white, opaque, unrotated, blend 0
  int r, g, b;
  GetDrawingColor(&r, &g, &b);
  EXPECT_EQ(r + g + b, 765);
  EXPECT_EQ(GetDrawingAlpha(), 1.0f);
  EXPECT_EQ(GetDrawingRotation(), 0.0f);
  EXPECT_EQ(GetDrawingBlend(), 0);
}

TEST_F(HeadlessGraphics, RotationTurnsClockwiseAboutTheHandle) {
  // A 16 x 16 white square with its handle at the centre, turned 45 degrees: a diamond whose
  // corners reach about 11 pixels from the centre along the axes.
  TImage* white = LoadImageFile("test\\white.png", kImageMasked);
  CenterImageHandle(white);
  SetDrawingRotation(45);
  DrawImageFrame(white, 500, 400, 0);
  EXPECT_NE(BackBufferPixel(500, 390), 0u);
  EXPECT_NE(BackBufferPixel(510, 400), 0u);
  EXPECT_EQ(BackBufferPixel(507, 393), 0u);  // the old corner is empty now
  // Clockwise: a bar along +x turns to +y (downwards on screen) at 90 degrees.
  ClearBackBuffer();
  SetDrawingRotation(90);
  TImage* bar = LoadImageStrip("test\\cells_rgb.png", 6, 2, 0, 1, kImageMasked);  // 6 x 2
  ASSERT_NE(bar, nullptr);
  DrawImageFrame(bar, 600, 300, 0);  // handle top left: the bar hangs down left of (600, 300)
  int below = 0, right = 0;
  for (int d = 2; d < 6; ++d) {
    below += BackBufferPixel(598, 300 + d) != 0 ? 1 : 0;
    right += BackBufferPixel(600 + d, 301) != 0 ? 1 : 0;
  }
  EXPECT_GE(below, 3);
  EXPECT_EQ(right, 0);
}

TEST_F(HeadlessGraphics, TexturedStripDrawsWhereItsVerticesAre) {
  TImage* white = LoadImageFile("test\\white.png", kImageMasked | kImageFiltered);
  SetDrawingBlend(kBlendLight);
  SetDrawingColor(0, 0, 0);  // ignored by strips
  SetDrawingAlpha(0.0f);
  auto vertex = [](float x, float y, uint32_t argb, float u, float v) {
    return GlowVertex{x, y, 0, 0, 0, 1, argb, u, v};
  };
  // A quad from x 200 to 300, y 100 to 120, shading from blue to red along x.
  GlowVertex quad[4] = {vertex(200, 100, 0xFF0000FF, 0, 0), vertex(200, 120, 0xFF0000FF, 0, 1),
                        vertex(300, 100, 0xFFFF0000, 1, 0), vertex(300, 120, 0xFFFF0000, 1, 1)};
  DrawTexturedStrip(white, 0, quad, 4);
  uint32_t left = BackBufferPixel(203, 110), right = BackBufferPixel(296, 110);
  EXPECT_GT(left & 0xFF, 200u);
  EXPECT_LT(left >> 16, 30u);
  EXPECT_GT(right >> 16, 200u);
  EXPECT_LT(right & 0xFF, 30u);
  EXPECT_EQ(BackBufferPixel(250, 95), 0u);
  EXPECT_EQ(BackBufferPixel(250, 125), 0u);
  EXPECT_EQ(BackBufferPixel(305, 110), 0u);
  // Vertex alpha scales the added light.
  GlowVertex dim[4] = {vertex(200, 200, 0x80FFFFFF, 0, 0), vertex(200, 220, 0x80FFFFFF, 0, 1),
                       vertex(300, 200, 0x80FFFFFF, 1, 0), vertex(300, 220, 0x80FFFFFF, 1, 1)};
  DrawTexturedStrip(white, 0, dim, 4);
  EXPECT_NEAR(static_cast<int>(BackBufferPixel(250, 210) & 0xFF), 128, 3);
  // A strip without direction (undefined positions) draws nothing.
  float nan = NAN;
  GlowVertex bad[4] = {vertex(nan, nan, 0xFFFFFFFF, 0, 0), vertex(nan, nan, 0xFFFFFFFF, 0, 1),
                       vertex(10, 10, 0xFFFFFFFF, 1, 0), vertex(20, 20, 0xFFFFFFFF, 1, 1)};
  DrawTexturedStrip(white, 0, bad, 4);
  EXPECT_EQ(BackBufferPixel(15, 15), 0u);
}

TEST_F(HeadlessGraphics, StripTextureCoordinatesFollowTheVertices) {
  // u runs down the screen here: the top of the quad shows the left (red) half of the picture,
  // the bottom the right (green) half, whatever the quad's shape on screen.
  TImage* halves = LoadImageFile("test\\halves.png", 0);
  SetDrawingBlend(kBlendLight);
  auto vertex = [](float x, float y, float u, float v) { return GlowVertex{x, y, 0, 0, 0, 1, 0xFFFFFFFF, u, v}; };
  GlowVertex quad[4] = {vertex(400, 100, 0, 0), vertex(300, 100, 0, 1), vertex(400, 200, 1, 0),
                        vertex(300, 200, 1, 1)};
  DrawTexturedStrip(halves, 0, quad, 4);
  EXPECT_EQ(BackBufferPixel(350, 120), 0xFF0000u);
  EXPECT_EQ(BackBufferPixel(310, 120), 0xFF0000u);
  EXPECT_EQ(BackBufferPixel(350, 180), 0x00FF00u);
  EXPECT_EQ(BackBufferPixel(390, 180), 0x00FF00u);
}

TEST_F(HeadlessGraphics, DrawingSurvivesPresentsUntilTheNextClear) {
  TImage* red = LoadImageFile("test\\red.png", kImageMasked);
  DrawImageFrame(red, 0, 0, 0);
  PresentFrame(-1);
  EXPECT_EQ(BackBufferPixel(1, 1), 0xC80000u);
  TImage* green = LoadImageFile("test\\green.png", kImageMasked);
  SetDrawingBlend(kBlendLight);
  DrawImageFrame(green, 0, 0, 0);  // drawn on top of what was read already
  EXPECT_EQ(BackBufferPixel(1, 1), 0xC86400u);
  ClearBackBuffer();
  EXPECT_EQ(BackBufferPixel(1, 1), 0u);
  DrawImageFrame(green, 0, 0, 0);
  EXPECT_EQ(BackBufferPixel(1, 1), 0x006400u);
}

TEST_F(HeadlessGraphics, CaptureWritesAReadablePng) {
  TImage* red = LoadImageFile("test\\red.png", kImageMasked);
  DrawImageFrame(red, 1016, 760, 0);  // bottom-right corner
  std::string path = ::testing::TempDir() + "capture_test.png";
  ASSERT_TRUE(CaptureBackBuffer(path));
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_EQ(image.width, 1024u);
  EXPECT_EQ(image.height, 768u);
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> px(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, px.data(), 0, nullptr));
  auto at = [&](int x, int y) { return &px[(static_cast<size_t>(y) * 1024 + x) * 3]; };
  EXPECT_EQ(at(1020, 765)[0], 200);
  EXPECT_EQ(at(1020, 765)[1], 0);
  EXPECT_EQ(at(0, 0)[0], 0);
  std::remove(path.c_str());
  EXPECT_FALSE(CaptureBackBuffer("/nonexistent-folder/x.png"));
}

}  // namespace
