// The game's 1024 x 768 picture shown on a window surface of another size (full screen, a window
// made smaller to fit a small desktop, or one made larger): scaled to the nearest pixel, whole
// and centred, letterboxed to 4:3.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// The size of a window that shows the whole picture within a free area of w x h (the desktop's
// usable area less the window's borders): the game's 1024 x 768 where that fits (and where the
// area is not known, w or h not above 0), else the largest 4:3 size that fits, never below
// 320 x 240.
SDL_Point WindowSizeWithin(int w, int h);

// What a desktop leaves for the window's inside may be told (the usable area less the panels,
// and the window's borders) or not: natively on Wayland SDL can tell neither, and on some
// Xwayland desktops not the borders. Where not told, room is left round the window for a
// panel and a frame: kUntoldRoomW across, kUntoldRoomH down.
constexpr int kUntoldRoomW = 16;
constexpr int kUntoldRoomH = 88;
// The free area for the window's inside: the usable area less the borders where they are told
// (`told`), else less the room above.
SDL_Point FreeAreaWithin(int usableW, int usableH, int bordersW, int bordersH, bool told);

class Letterbox {
 public:
  // Where the picture lies, whole and centred, on a surface of w x h.
  static SDL_Rect BoxFor(int w, int h);
  // Where the picture lies on a window surface of w x h, and which picture column and row each
  // of its columns and rows shows.
  void Place(int w, int h);
  const SDL_Rect& Box() const { return box_; }
  // Scales the part `r` of the 1024 x 768 canvas onto the window's surface (both 32-bit, of the
  // same format); returns the part of the window's surface written.
  SDL_Rect Scale(const SDL_Surface* canvas, SDL_Surface* window, const SDL_Rect& r) const;

 private:
  void ScaleRowPlain(const uint32_t* from, uint32_t* to, int x0, int x1) const;
  void ScaleRowAvx2(const uint32_t* from, uint32_t* to, int x0, int x1) const;

  // The columns in blocks of eight: a block whose eight source columns lie within eight of the
  // canvas is one load and one shuffle (AVX2) instead of eight look-ups.
  struct ColumnBlock {
    int first = 0;         // the first of the eight canvas columns loaded
    int32_t lane[8] = {};  // which of them each column shows
    bool fits = false;
  };
  SDL_Rect box_{};
  std::vector<int> column_;  // for each column of the box, the canvas column shown
  std::vector<int> row_;     // the same for the rows
  std::vector<ColumnBlock> blocks_;
};
