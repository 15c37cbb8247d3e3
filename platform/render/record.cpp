// The recorded draws. Where the back buffer is a memory surface (headless, and a window drawn in
// memory), a draw is not drawn when the game makes it but kept in the frame's record, with a
// strip's corners, until the frame is presented or read (frame.cpp): the static layer needs the
// whole frame to find the draws that repeat, and headless frames nobody reads cost next to
// nothing. Clearing the back buffer drops the record.
#include "render/render.h"
#include "sdl_internal.h"

namespace render {
namespace {

Recorded g_record;
constexpr size_t kMaxRecorded = 200000;  // past this, render what is recorded (a frame never cleared)

}  // namespace

Recorded& TheRecord() { return g_record; }

bool Recording() { return IsHeadless() || sdlplat::DrawingSurface() != nullptr; }

void Record(const DrawCommand& c) {
  g_record.commands.push_back(c);
  if (g_record.commands.size() >= kMaxRecorded) {
    RenderRecorded();
    g_record.commands.clear();
    g_record.vertices.clear();
    g_record.rendered = 0;
  }
}

}  // namespace render

namespace sdlplat {
void ClearRecorded() {
  render::Recorded& r = render::TheRecord();
  r.commands.clear();
  r.vertices.clear();
  r.rendered = 0;
  r.surfaceStale = true;
}
}  // namespace sdlplat
