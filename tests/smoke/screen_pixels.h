// The whole X screen as a player sees it (the root window's pixels, 8-bit RGB rows), and a PNG of
// it to look at; shared by the smoke runs' screen checkers.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <vector>

struct ScreenPixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
};

// False (with a line on stderr, named after the checker) when the screen cannot be read.
inline bool ReadScreen(const char* who, ScreenPixels* screen) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "%s: no X display\n", who);
    return false;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const int w = attributes.width, h = attributes.height;
  XImage* image = XGetImage(display, root, 0, 0, w, h, AllPlanes, ZPixmap);
  if (!image) {
    std::fprintf(stderr, "%s: the screen cannot be read\n", who);
    XCloseDisplay(display);
    return false;
  }
  screen->w = w;
  screen->h = h;
  screen->rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      uint8_t* out = &screen->rgb[(static_cast<size_t>(y) * w + x) * 3];
      out[0] = static_cast<uint8_t>(p >> 16);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p);
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return true;
}

// A screen saved by a compositor's own screenshot (a PNG, RGB or RGBA, 8 bits): false (with a
// line on stderr) when it cannot be read.
inline bool ReadPng(const char* who, const char* path, ScreenPixels* screen) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) {
    std::fprintf(stderr, "%s: %s cannot be read\n", who, path);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  screen->w = static_cast<int>(image.width);
  screen->h = static_cast<int>(image.height);
  screen->rgb.assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, screen->rgb.data(), 0, nullptr)) {
    std::fprintf(stderr, "%s: %s cannot be read\n", who, path);
    return false;
  }
  return true;
}

inline bool SavePng(const char* path, const ScreenPixels& screen) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, screen.w, screen.h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < screen.h; ++y) png_write_row(png, screen.rgb.data() + static_cast<size_t>(y) * screen.w * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}
