// The test hook of DrawImageFrame: lets a test see every sprite the game draws, with the
// rotation, alpha and colour it is drawn with, instead of rendering it.
#include <utility>

#include "platform.h"

namespace {
std::function<void(const DrawImageCall&)> g_drawImageHook;
}  // namespace

void SetDrawImageHook(std::function<void(const DrawImageCall&)> hook) {
  g_drawImageHook = std::move(hook);
}

bool DrawImageHooked(TImage* image, float x, float y, int frame) {
  if (!g_drawImageHook) return false;
  DrawImageCall call{image, frame, x, y, GetDrawingRotation(), GetDrawingAlpha(), 0, 0, 0};
  GetDrawingColor(&call.red, &call.green, &call.blue);
  g_drawImageHook(call);
  return true;
}
