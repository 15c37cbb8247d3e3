// Window, renderer, input, clock and headless mode (not built yet: stubs).
#include <cstdlib>

#include "platform.h"

namespace {
PlatformMode g_mode = PlatformMode::Real;
std::string g_title;
float g_alpha = 1, g_rotation = 0;
int g_blend = 0, g_r = 255, g_g = 255, g_b = 255;
int64_t g_frame = 0;
int g_clock = 0;
std::function<void(int64_t)> g_hook;
}  // namespace

void PlatformSetMode(PlatformMode mode) { g_mode = mode; }
PlatformMode PlatformGetMode() { return g_mode; }
bool IsHeadless() { return g_mode == PlatformMode::Headless; }
void PlatformReset() { g_frame = 0; g_clock = 0; g_hook = nullptr; }

void SelectGraphicsDriver() {}
void SetAppTitle(const std::string& title) { g_title = title; }
std::string GetAppTitle() { return g_title; }
int OpenGraphics(int, int, int, int) { return 0; }
int GraphicsOpen() { return 0; }
void HideMousePointer() {}
std::string RendererName() { return "software"; }
void ClearBackBuffer() {}
void PresentFrame(int) {
  int64_t f = g_frame++;
  g_clock += 16;
  if (g_hook) g_hook(f);
}
TImage* LoadImageStrip(const std::string&, int, int, int, int, int) { return nullptr; }
TImage* LoadImageFile(const std::string&, int) { return nullptr; }
void CenterImageHandle(TImage*) {}
int ImageFrameCount(const TImage*) { return 0; }
int ImageCellWidth(const TImage*) { return 0; }
int ImageCellHeight(const TImage*) { return 0; }
uint32_t ImageCellPixel(const TImage*, int, int, int) { return 0; }
void DrawImageFrame(TImage*, float, float, int) {}
void SetDrawingColor(int r, int g, int b) { g_r = r; g_g = g; g_b = b; }
void SetDrawingAlpha(float alpha) { g_alpha = alpha; }
void SetDrawingRotation(float degrees) { g_rotation = degrees; }
void SetDrawingBlend(int mode) { g_blend = mode; }
float GetDrawingAlpha() { return g_alpha; }
float GetDrawingRotation() { return g_rotation; }
void GetDrawingColor(int* r, int* g, int* b) { *r = g_r; *g = g_g; *b = g_b; }
int GetDrawingBlend() { return g_blend; }
void DrawTexturedStrip(TImage*, int, const GlowVertex*, int) {}
bool CaptureBackBuffer(const std::string&) { return false; }
uint32_t BackBufferPixel(int, int) { return 0; }

int TakeKeyHits(int) { return 0; }
int IsKeyHeld(int) { return 0; }
void FlushKeyboard() {}
int WaitAnyKey() { return 0; }
void PumpEvents() {}
int CountJoysticks() { return 0; }
float JoyAxisX(int) { return 0; }
int IsJoyButtonHeld(int, int) { return 0; }
int TakeJoyButtonHits(int, int) { return 0; }
void FlushJoystickPorts(int) {}
int VirtualKeyFromScancode(int) { return 0; }

int64_t FrameCounter() { return g_frame; }
void ScriptKeyDown(int64_t, int) {}
void ScriptKeyUp(int64_t, int) {}
void ScriptKeyPress(int64_t, int) {}
void ScriptJoystick(int64_t, int) {}
void ScriptJoyAxis(int64_t, int, float) {}
void ScriptJoyButtonDown(int64_t, int, int) {}
void ScriptJoyButtonUp(int64_t, int, int) {}
void SetPresentHook(std::function<void(int64_t)> hook) { g_hook = std::move(hook); }

void SleepMillis(int ms) { g_clock += ms; }
int ClockMillis() { return g_clock; }


void EndProgram(int code) {
  if (IsHeadless()) throw ProgramEnded{code};
  std::exit(code);
}
