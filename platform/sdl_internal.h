// What the SDL files of the platform share among themselves (not part of the game's API).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

struct TImage;
struct GlowVertex;

namespace sdlplat {

// The renderer that drawing goes to, or nullptr when no display is open. In headless mode it is
// created on first use (a software renderer on a memory surface) and kept for the process.
SDL_Renderer* Renderer();
// Changes each time a renderer is created, so that images can remake their textures.
uint32_t RendererGeneration();
// The memory surface that drawing goes to: the headless back buffer, or in real mode the
// window's own surface when frames are drawn in memory and presented from there (nullptr when
// the renderer draws).
SDL_Surface* DrawingSurface();

// Forgets the drawing state (colour white, alpha 1, rotation 0, blend 0).
void ResetDrawingState();

// The SDL-renderer path (sdl_renderer_path.cpp): a sprite or a strip drawn straight through the
// renderer, where no memory surface is drawn on.
void RenderSprite(TImage* image, int frame, float x, float y, float rotation, float alpha, int red, int green,
                  int blue, SDL_BlendMode blend);
void RenderStrip(TImage* image, int frame, SDL_BlendMode blend, const GlowVertex* vertices, int count);

// The in-memory renderer (render/, see its README): drawing onto a memory surface (headless,
// and a window drawn in memory) is recorded and rendered when the frame is presented or read
// (headless: only when read, so that frames nobody looks at cost next to nothing). Clearing
// drops what was recorded.
void ClearRecorded();
// Renders what has been recorded since the last clear onto the memory surface now.
void RenderRecordedNow();
// The parts of the memory surface that changed since the last call (the tiles the frames rendered
// since drew on or put back), to show only those; false when any part may have changed.
bool ChangedRects(std::vector<SDL_Rect>* rects);
// The memory surface was made anew (a window that changed size): what was recorded since the
// last clear is rendered onto it again.
void SurfaceReplaced();
// Rendering with the static layer (draws repeated from the previous frame added up once and
// reused) is on by default; tests turn it off to compare. Either way the pictures are the same.
void SetStaticLayer(bool on);
// How often, since the start, a frame was drawn from the static layer and the layer was made.
struct StaticLayerCounts {
  int64_t framesFromLayer = 0;
  int64_t builds = 0;
};
StaticLayerCounts GetStaticLayerCounts();
// The AVX2 tier (where the processor has it) is used by default; off, the plain path draws
// everything. The pictures are the same.
void SetDrawingAvx2(bool on);
// Small strips in one colour along a screen axis (the stars) are drawn from stamps of their
// texel values made for each sixteenth of a pixel, on by default; off (which also forgets the
// stamps made), every strip is drawn as triangles.
void SetDrawingStamps(bool on);
// A cell that looks the same turned any way (the glow dot), turned about its centre, is drawn
// unturned, on by default; off, it is turned like any other (it differs by rounding only).
void SetTurnFreeCells(bool on);
// Headless, for benchmarks: renders every frame at its present instead of only when it is read,
// so that the drawing costs what it costs in a window. Off by default.
void SetRenderEveryFrame(bool on);

// The keyboard and the joypads (input.cpp).
// Headless: applies every scripted event due at or before the current frame.
void ApplyScript();
// Takes a key or joypad event of SDL's (false for any other event).
bool HandleInputEvent(const SDL_Event& e);
// Real mode: opens SDL's joypads, once; JoysticksReady says whether that was done.
void InitJoysticks();
bool JoysticksReady();
void CloseJoysticks();
// Forgets every key, button and scripted event.
void ResetInput();
// Every counted press of a key other than a modifier (Shift, Ctrl, Alt, AltGr, the logo keys)
// since the start, with every Shift, Ctrl or Alt tapped alone (counted at its release), and the
// code of the last one (for WaitAnyKey).
uint64_t KeyPressCount();
int LastKeyPressed();
// Headless: whether the script still holds a key press or the release of a modifier being tapped,
// or any event at all.
bool ScriptedKeyPressAhead();
bool ScriptedEventAhead();

// On an X server: nullptr when the window holds the keyboard (or that cannot be told), else why
// the server would not give it.
const char* X11KeyboardGrabRefusal(SDL_Window* window);
// On an X server: asks Xwayland's compositor to let the window hold the keyboard (to be sent
// before the grab; other X servers ignore it).
void X11AskForKeyboardGrab(SDL_Window* window);
// On an X server: whether the event (SDL's window-system event) tells that another client, the
// desktop, took the keyboard for a key of its shortcut without the window losing the focus.
bool X11DesktopTookAKey(const SDL_Event& e);
// Whether the window's X server is Xwayland, whose compositor may refuse a grab that the server
// itself has given (and does not say so).
bool X11IsXwayland(SDL_Window* window);
// What the game says once under Xwayland, where it cannot tell whether it holds the keyboard,
// and what to do where it does not.
extern const char* const kXwaylandGrabNote;

// A window whose frame (the window manager's borders round it) would not fit the desktop's
// usable area is made smaller, 4:3, and centred in that area; one whose frame goes past it is
// centred. Nothing changes on a desktop with room enough.
void FitWindowToDesktop(SDL_Window* window);
// The size of a new window (before the window manager's borders are known), and the flags that
// let the desktop set its size where the desktop must (Wayland).
SDL_Point FirstWindowSize();
Uint32 WindowSizingFlags();

// Leaving (leaving.cpp). The window's close request (SDL_QUIT, the window's close event); on
// Wayland a quit event is also how SDL tells of a lost connection to the compositor, which ends
// the program at once, as a lost display.
void WindowCloseRequested(SDL_Window* window);
// On an X server, the game's window open on it: a broken connection, and an error the server
// reports that SDL does not catch itself (the window destroyed by another program), save the
// progress, say so in one line and end the program with exit code 1 (Xlib's handlers of them).
void WatchDisplay(SDL_Window* window);
// The event pump's last step: acts on a close request or a signal that came meanwhile.
void LeaveIfAsked();
// What EndProgram closes before the process ends: the keyboard grab, the sound's decoding, the
// display, the joysticks, SDL.
void ShutDown();

}  // namespace sdlplat
