// The platform layer: the only place that talks to SDL, libpng, SDL_mixer and the OS.
// The game (game/) sees nothing but these operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tlist.h"

// ---------------------------------------------------------------------------------------------
// Modes and start-up
// ---------------------------------------------------------------------------------------------

// Real: a window (or full screen), real audio, frames paced at 60 per second.
// Headless: software renderer into memory, virtual clock, scripted input, no sleeping.
enum class PlatformMode { Real, Headless };

void PlatformSetMode(PlatformMode mode);  // before anything else; Real is the default
PlatformMode PlatformGetMode();
bool IsHeadless();

// Resets every piece of platform state (input, clock, images, drawing state, hooks, script).
// Tests call it between scenarios; the real program never needs it.
void PlatformReset();

// ---------------------------------------------------------------------------------------------
// Graphics
// ---------------------------------------------------------------------------------------------

struct TImage;  // an image strip cut into equal cells, with a handle

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// Image load flags.
constexpr int kImageMasked = 2;    // black is transparent in pictures without alpha
constexpr int kImageFiltered = 4;  // linear sampling

void SelectGraphicsDriver();  // picks the renderer; kept for the start-up order
void SetAppTitle(const std::string& title);
std::string GetAppTitle();
// depth 0: a window; depth 16/24/32: full screen with the refresh nearest to hz.
// Returns 1 when a display is open.
int OpenGraphics(int width, int height, int depth, int hz);
int GraphicsOpen();
void HideMousePointer();
std::string RendererName();

void ClearBackBuffer();
// Shows the back buffer. sync -1: paced at 60 frames a second. Also pumps window events,
// advances the virtual clock in headless mode and applies the scripted input of the next frame.
void PresentFrame(int sync);

TImage* LoadImageStrip(const std::string& name, int cellWidth, int cellHeight, int firstCell,
                       int cellCount, int flags);
TImage* LoadImageFile(const std::string& name, int flags);
void CenterImageHandle(TImage* image);
int ImageFrameCount(const TImage* image);
int ImageCellWidth(const TImage* image);
int ImageCellHeight(const TImage* image);
// RGBA of one pixel of a decoded cell (after masking), for tests. Returns 0 outside.
uint32_t ImageCellPixel(const TImage* image, int frame, int x, int y);

// Draws one cell about the image's handle with the current colour, alpha, rotation and blend.
void DrawImageFrame(TImage* image, float x, float y, int frame);

void SetDrawingColor(int r, int g, int b);
void SetDrawingAlpha(float alpha);
void SetDrawingRotation(float degrees);
void SetDrawingBlend(int mode);  // 4: light (additive) blending
constexpr int kBlendLight = 4;
float GetDrawingAlpha();
float GetDrawingRotation();
void GetDrawingColor(int* r, int* g, int* b);
int GetDrawingBlend();

// For tests: while a hook is set, DrawImageFrame hands every call to it, with the drawing state
// of that moment, instead of drawing (so the images may be stand-ins). nullptr removes it.
struct DrawImageCall {
  TImage* image;
  int frame;
  float x, y;
  float rotation, alpha;
  int red, green, blue;
};
void SetDrawImageHook(std::function<void(const DrawImageCall&)> hook);
// DrawImageFrame's first step: true when a hook took the call.
bool DrawImageHooked(TImage* image, float x, float y, int frame);

// One vertex of a textured strip: position, normal, colour (ARGB), texture coordinates.
struct GlowVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t argb;
  float u, v;
};
// Draws a triangle strip textured with one cell of the image, colour and alpha modulated per
// vertex, under the current blend. Ignores the drawing colour, alpha and rotation.
void DrawTexturedStrip(TImage* image, int frame, const GlowVertex* vertices, int count);

// Headless and real: saves the back buffer as it is now (what has been drawn since the last
// clear) as an RGB PNG. Returns true on success.
bool CaptureBackBuffer(const std::string& pngPath);
// Reads one pixel of the back buffer as 0xRRGGBB (tests).
uint32_t BackBufferPixel(int x, int y);

// ---------------------------------------------------------------------------------------------
// Input (Windows virtual-key codes)
// ---------------------------------------------------------------------------------------------

int TakeKeyHits(int vk);  // presses since the last call for that key, then 0
int IsKeyHeld(int vk);    // 1 while the key is down
void FlushKeyboard();     // forgets held states, pending presses and typed characters
// Waits (pumping events) for a key press; returns its code. Shift, Ctrl or Alt (AltGr too) ends
// it when tapped alone, on its release; a modifier that is part of a chord (another key pressed
// while it is down, the desktop's shortcuts), a logo key, and a release whose press came before
// the wait or before a change of focus do not (so that the desktop's shortcuts can be used
// meanwhile).
int WaitAnyKey();
// Pumps window events once without presenting (used by waits that must stay responsive).
// Headless: lets one virtual frame go by (clock, script, present hook) without drawing.
void PumpEvents();

int CountJoysticks();
float JoyAxisX(int port);
int IsJoyButtonHeld(int button, int port);
int TakeJoyButtonHits(int button, int port);
void FlushJoystickPorts(int mask);

// SDL scancode -> Windows virtual-key code by the key's place (0 when the key has none).
int VirtualKeyFromScancode(int sdlScancode);
// The codes the keys of a keyboard layout give the game, by SDL scancode, from what the layout
// puts on each key (keycodeOfScancode[scancode], SDL keycodes): a letter by its label, the signs
// ; = , - . / ` [ ] ' by their label too where no other key carries the same, every other key by
// its place; a key whose place code went to another key's label takes a code left free. No two
// keys get the same code (but for those that are one key to the game, as Return and keypad Enter).
std::vector<int> KeyCodesOfLayout(const std::vector<int>& keycodeOfScancode);
// The layout the keys are read with (real mode), as above; SDL's own when the keyboard's layout
// changes. Exposed for tests.
void UseKeyLayout(const std::vector<int>& keycodeOfScancode);

// While on, the window holds the keyboard (in real mode, when it has the focus), so that the
// desktop's shortcuts cannot take the game's keys. Off by default; a no-op without a window.
void SetKeyboardGrab(bool on);
bool KeyboardGrabWanted();  // what was last asked for

// ---------------------------------------------------------------------------------------------
// Headless control (tests)
// ---------------------------------------------------------------------------------------------

// Number of frames presented since the platform was (re)set.
int64_t FrameCounter();
// Scripted input: applied when the given frame begins (frame 0 is before the first present).
void ScriptKeyDown(int64_t frame, int vk);
void ScriptKeyUp(int64_t frame, int vk);
void ScriptKeyPress(int64_t frame, int vk);  // down at frame, up at frame + 1
void ScriptJoystick(int64_t frame, int connectedCount);
void ScriptJoyAxis(int64_t frame, int port, float x);
void ScriptJoyButtonDown(int64_t frame, int port, int button);
void ScriptJoyButtonUp(int64_t frame, int port, int button);
// Called at the end of every PresentFrame with the number of the frame just shown. A test may
// throw StopRun from it to leave the nested screen loops.
void SetPresentHook(std::function<void(int64_t frame)> hook);
struct StopRun {
  int64_t frame;
};

// ---------------------------------------------------------------------------------------------
// Time and chance
// ---------------------------------------------------------------------------------------------

// Real mode: lets the time go by with the window answering the desktop (its events pumped, key
// presses counted, nothing drawn). Headless: advances the virtual clock, never sleeps.
void SleepMillis(int ms);
int ClockMillis();         // milliseconds; headless: the virtual clock
// Milliseconds of the machine's steady clock, in both modes: for waits on things outside the
// game that take real time (the score server).
int64_t RealClockMillis();
void SeedRandomGenerator(int seed);
int RandomIntRange(int low, int high);             // both bounds included
double RandomFloatRange(double low, double high);  // low + r * (high - low), r in [0, 1)

// ---------------------------------------------------------------------------------------------
// Numbers and text
// ---------------------------------------------------------------------------------------------

int TruncateToInt(double v);  // toward zero, saturating at the int range
int AbsInt(int v);
double FloatModulo(double a, double b);  // remainder with the sign of the dividend
double SquareRootOf(double v);
double SinDegrees(double degrees);
double CosDegrees(double degrees);
double Atan2Degrees(double y, double x);  // in (-180, 180]

std::string IntAsText(int v);
std::string ConcatStrings(const std::string& a, const std::string& b);
int CompareStrings(const std::string& a, const std::string& b);  // 0 when equal
std::string MidString(const std::string& s, int pos1, int count = -1);  // 1-based
std::string LeftString(const std::string& s, int count);
std::string RightString(const std::string& s, int count);
std::string RightJustify(const std::string& s, int width);  // pads left with blanks or keeps the last chars
std::string ReplaceSubstrings(const std::string& s, const std::string& from, const std::string& to);
int FindSubstring(const std::string& s, const std::string& sub, int start0 = 0);  // -1 when absent
std::string LowerCaseText(const std::string& s);
std::string UpperCaseText(const std::string& s);
std::string CharCodeAsText(int code);
std::string CurrentDateText(const std::string& format);  // strftime format, English month names
std::string FileBaseName(const std::string& path);       // no folder, no extension ('\' or '/')
// The 8-bit interface texts (the game's strings are already 8-bit; kept for the binding layer).
char* ToNarrowCString(const std::string& s);
std::string FromNarrowCString(const char* s);
void FreeCString(char* s);

// ---------------------------------------------------------------------------------------------
// Built-in data: embedded files and data statements
// ---------------------------------------------------------------------------------------------

void RegisterEmbeddedFile(const std::string& name, const void* data, size_t size);
const unsigned char* EmbeddedFileData(const std::string& name);  // nullptr when none
int EmbeddedFileSize(const std::string& name);                   // -1 when none
std::vector<std::string> EmbeddedFileNames();
// Registers every file of res/ and snd/ under "res\..." and "snd\..." (generated at build time).
void RegisterBuiltInMedia();

// One item of a data statement: an int, a float or a text.
struct DataItem {
  enum Kind : uint8_t { Int, Float, Text } kind;
  int32_t i;
  float f;
  const char* s;
  constexpr DataItem(int v) : kind(Int), i(v), f(static_cast<float>(v)), s(nullptr) {}
  constexpr DataItem(float v) : kind(Float), i(static_cast<int32_t>(v)), f(v), s(nullptr) {}
  constexpr DataItem(double v)
      : kind(Float), i(static_cast<int32_t>(v)), f(static_cast<float>(v)), s(nullptr) {}
  constexpr DataItem(const char* v) : kind(Text), i(0), f(0.0f), s(v) {}
};
struct DataLabel {
  const DataItem* items;
  size_t count;
};
// Sets the read position to the start of a labelled block.
void RestoreData(const DataLabel& label);
// Read one item and move on. Past the end: 0, 0.0 or "". A text read as a number is parsed.
int DataItemToInt();
float DataItemToFloat();
std::string DataItemToString();

// ---------------------------------------------------------------------------------------------
// Files and streams
// ---------------------------------------------------------------------------------------------

struct TStream;
// nullptr when it cannot be opened. Only a regular file is opened (a link to one too): anything
// else by that name (a folder, a named pipe, a device) is left alone, and `whyNot`, when given,
// says what it is; it stays empty for every other failure (a missing file first of all).
TStream* OpenFileRead(const std::string& path, std::string* whyNot = nullptr);
// Replaces the file whole: the bytes go to a new file of the stream's own, made beside the file
// (beside a link's final target, so that the link stays a link), never through a link and never
// over anybody's file; CloseFileStream flushes it to disk and renames it over the file. Until
// then, and whenever anything fails, the old file stays as it was. Refuses to replace anything
// but a regular file. nullptr on failure, with the reason in `whyNot` when given. New files of
// earlier replacements that never reached their rename (the program killed in between), the
// stream's own name pattern beside the same file, regular, ours and a minute old, are removed.
TStream* OpenFileWrite(const std::string& path, std::string* whyNot = nullptr);
// Closes the stream; a stream of OpenFileWrite is put in place of the old file here. Returns
// false when a write failed at any point (or the close or the replacement did), with the reason
// in `whyNot` when given; the old file is then as it was and the new one gone.
bool CloseFileStream(TStream* stream, std::string* whyNot = nullptr);
bool StreamEof(TStream* stream);
int StreamReadByte(TStream* stream);                // 0..255; 0 past the end (sets the failed flag)
int32_t StreamReadInt(TStream* stream);            // little-endian; 0 when fewer than 4 bytes left
std::string StreamReadLine(TStream* stream);       // to LF or NUL (consumed) or the end; CR dropped
// The same, keeping at most `longest` bytes: the rest of the line is passed over unstored.
std::string StreamReadLine(TStream* stream, size_t longest);
bool StreamReadFailed(const TStream* stream);      // a read ran past the end
void StreamWriteByte(TStream* stream, int value);  // low 8 bits
void StreamWriteInt(TStream* stream, int32_t value);
void StreamWriteLine(TStream* stream, const std::string& text);  // the bytes, then CR LF
void StreamWriteBytes(TStream* stream, const void* data, size_t size);

std::string CurrentFolder();                   // the working directory ("." when it has no name)
bool FolderWritable(const std::string& path);  // new files can be made in it (checked, not tried)
bool FileExists(const std::string& path);      // anything by that name, links followed
// Makes the folder and the missing folders above it, each new one for its owner only (0700).
// false, with the reason in `whyNot`, when it cannot be made.
bool MakeFolders(const std::string& path, std::string* whyNot);

// ---------------------------------------------------------------------------------------------
// Program
// ---------------------------------------------------------------------------------------------

// Ends the process with the code (exit handlers run, the display closes). Headless: throws
// ProgramEnded instead, so that a test can see the end of a run.
[[noreturn]] void EndProgram(int code);
struct ProgramEnded {
  int code;
};
// Reports an uncaught run-time error: the text to standard error, then exit code -1.
[[noreturn]] void RuntimeError(const std::string& text);

// The folder of the running executable (ends without a slash). "." when it cannot be found;
// ExecutableFolderProblem then says why (it is empty when the folder is known).
std::string ExecutableFolder();
std::string ExecutableFolderProblem();
// Makes the folder the working directory; false when it cannot be entered.
bool SetCurrentFolder(const std::string& path);

void* LoadLibraryA(const char* fileName);  // dlopen; nullptr when it cannot be loaded
void* GetProcAddress(void* library, const char* name);
// Why the last LoadLibraryA or GetProcAddress failed, as the system's loader says it.
std::string LibraryLoadError();

// Leaving from outside the game's screens: the window's close request (its close button, Alt+F4,
// a desktop closing it), SIGTERM, SIGHUP and SIGINT, a display connection that breaks, and an X
// error the game cannot go on from (its window destroyed by another program). Each
// first runs the saver that the game registers (what it keeps of the player's progress) on the
// game's thread, from the event pump that every frame and every wait goes through, then ends the
// program: a close request with exit code 0, as the title's exit prompt; a signal as the signal
// itself would have (143, 129, 130 in a shell), within a second; a lost display or an X error
// with one line on the error stream and exit code 1. Before a saver is registered nothing is saved.
void SetLeaveSaver(void (*save)());
// SIGTERM, SIGHUP and SIGINT only mark a request to leave; one that the program was started with
// ignored (nohup) stays ignored. A further one while the request waits or its save runs is one of
// a pair (a closed terminal's two SIGHUPs): the program still ends as the first asked, after the
// save, however late it comes once the save has begun. Before that, one that comes a second or
// more after the first ends the program at once, saying in one line that the settings were not
// saved. A signal during the save of a close request, or before EndProgram, ends the program as
// that signal does. The program's entry calls it; headless tests need not.
void CatchLeaveSignals();
// What the window's close request does; tests call it to stand in for the window manager.
void RequestWindowClose();
