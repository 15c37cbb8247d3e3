// The keyboard and the joypads: which keys and buttons are held and how often each was pressed,
// from SDL's events in a real window, or from the scripted events of a headless run. The window,
// the frames and the keyboard grab are in sdl_platform.cpp, which hands this file the key and
// joypad events and asks it to apply the script as frames go by.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform.h"
#include "sdl_internal.h"

namespace {

// ---- Keyboard ---------------------------------------------------------------------------------
constexpr int kKeys = 256;
bool g_keyHeld[kKeys] = {};
int g_keyHits[kKeys] = {};
// Every counted press of a key other than a modifier, and every Shift, Ctrl or Alt tapped alone
// (counted at its release), and the last such key, for WaitAnyKey.
uint64_t g_pressCount = 0;
int g_lastPressed = 0;
// Which keys are down as their events tell, whatever a flush forgot since (for chords).
bool g_keyDown[kKeys] = {};
// The Shift, Ctrl and Alt keys pressed alone and still down: each is tapped when it is released
// with no other key pressed meanwhile and no change of focus between.
bool g_tapping[kKeys] = {};
// Real mode: the modifiers that were already down when the window got the focus; SDL reports
// their presses then, but the game never saw them.
bool g_pressUnseen[kKeys] = {};
// Real mode: the code each key (by scancode) gave when it went down, so that its release lets go
// of the same code even when the layout's letter for it changed in between.
int g_codeOfScancode[SDL_NUM_SCANCODES] = {};
// Real mode: the code of each key (by scancode) on the keyboard's layout, made from SDL's keymap
// when first needed and anew whenever the layout changes.
std::vector<int> g_layoutCodes;

// ---- Joystick ---------------------------------------------------------------------------------
constexpr int kPorts = 8;
constexpr int kButtons = 32;
bool g_joyHeld[kPorts][kButtons] = {};
int g_joyHits[kPorts][kButtons] = {};
std::vector<SDL_Joystick*> g_joysticks;  // real mode: opened devices by device index
int g_scriptJoyCount = 0;                 // headless
float g_scriptAxis[kPorts] = {};
bool g_joystickReady = false;

// ---- Script (headless) ------------------------------------------------------------------------
struct ScriptEvent {
  enum Kind { KeyDown, KeyUp, JoyCount, JoyAxis, JoyDown, JoyUp } kind;
  int a = 0;     // key, count or port
  int b = 0;     // button
  float x = 0;   // axis
};
std::multimap<int64_t, ScriptEvent> g_script;  // by frame, in the order scripted

bool ValidKey(int vk) { return vk >= 0 && vk < kKeys; }
bool ValidJoy(int port, int button) {
  return port >= 0 && port < kPorts && button >= 0 && button < kButtons;
}

// The generic code counted together with a left or right modifier key (0 if none).
int GenericModifier(int vk) {
  switch (vk) {
    case 160: case 161: return 16;
    case 162: case 163: return 17;
    case 164: case 165: return 18;
    default: return 0;
  }
}

// Shift, Ctrl, Alt (AltGr too), either side, and the logo keys: the start of a shortcut, so a
// key of their own only when tapped alone (see KeyReleased).
bool IsModifier(int vk) {
  return GenericModifier(vk) != 0 || (vk >= 16 && vk <= 18) || vk == 91 || vk == 92;
}

// A logo key tapped alone stays the desktop's (its overview or launcher); the others are keys
// like any other then.
bool IsTappable(int vk) { return IsModifier(vk) && vk != 91 && vk != 92; }

void ForgetTaps() { std::fill(std::begin(g_tapping), std::end(g_tapping), false); }

void KeyPressed(int vk, bool repeat) {
  if (!ValidKey(vk) || vk == 0) return;
  g_keyHeld[vk] = true;
  if (repeat) return;  // a repeat only keeps the key held (e.g. after a flush)
  ++g_keyHits[vk];
  int generic = GenericModifier(vk);
  if (generic) ++g_keyHits[generic];
  bool alone = true;
  for (int k = 0; k < kKeys && alone; ++k) alone = k == vk || !g_keyDown[k];
  g_keyDown[vk] = true;
  // Any key pressed makes the modifiers down part of a chord (Ctrl+Alt+Right, Alt+Tab).
  ForgetTaps();
  if (IsModifier(vk)) {
    g_tapping[vk] = alone && IsTappable(vk) && !g_pressUnseen[vk];
    return;
  }
  ++g_pressCount;
  g_lastPressed = vk;
}

// A modifier tapped alone counts as a press when it is released; not where the release comes
// without the focus (as SDL lets go of every key when the window loses it).
void KeyReleased(int vk, bool focused) {
  if (!ValidKey(vk) || vk == 0) return;
  g_keyHeld[vk] = false;
  g_keyDown[vk] = false;
  g_pressUnseen[vk] = false;
  if (!g_tapping[vk]) return;
  g_tapping[vk] = false;
  if (!focused) return;
  ++g_pressCount;
  g_lastPressed = vk;
}

// Real mode: a change of focus ends every tap under way. SDL reports the modifiers still down
// when the focus comes back as pressed then: those presses were not the game's to see.
void FocusChanged(bool gained) {
  ForgetTaps();
  if (!gained) return;
  int count = 0;
  const Uint8* state = SDL_GetKeyboardState(&count);
  for (int sc = 1; sc < count && sc < SDL_NUM_SCANCODES; ++sc) {
    if (!state[sc]) continue;
    int vk = VirtualKeyFromScancode(sc);
    if (IsModifier(vk) && !g_keyDown[vk]) g_pressUnseen[vk] = true;
  }
}

void JoyButton(int port, int button, bool down) {
  if (!ValidJoy(port, button)) return;
  if (down) {
    if (!g_joyHeld[port][button]) ++g_joyHits[port][button];
    g_joyHeld[port][button] = true;
  } else {
    g_joyHeld[port][button] = false;
  }
}

void ApplyDueScript() {
  if (!IsHeadless()) return;
  const int64_t frame = FrameCounter();
  while (!g_script.empty() && g_script.begin()->first <= frame) {
    ScriptEvent e = g_script.begin()->second;
    g_script.erase(g_script.begin());
    switch (e.kind) {
      case ScriptEvent::KeyDown:
        if (ValidKey(e.a) && !g_keyHeld[e.a]) KeyPressed(e.a, false);
        break;
      case ScriptEvent::KeyUp: KeyReleased(e.a, true); break;
      case ScriptEvent::JoyCount: g_scriptJoyCount = std::max(0, std::min(kPorts, e.a)); break;
      case ScriptEvent::JoyAxis:
        if (e.a >= 0 && e.a < kPorts) g_scriptAxis[e.a] = std::max(-1.0f, std::min(1.0f, e.x));
        break;
      case ScriptEvent::JoyDown: JoyButton(e.a, e.b, true); break;
      case ScriptEvent::JoyUp: JoyButton(e.a, e.b, false); break;
    }
  }
}

void Schedule(int64_t frame, ScriptEvent e) { g_script.emplace(frame, e); }

// ---- Real mode: SDL's joypads and key events --------------------------------------------------
void ReopenJoysticks() {
  for (SDL_Joystick* j : g_joysticks)
    if (j) SDL_JoystickClose(j);
  g_joysticks.clear();
  int n = SDL_NumJoysticks();
  for (int i = 0; i < n && i < kPorts; ++i) g_joysticks.push_back(SDL_JoystickOpen(i));
}

// A pad plugged in: opened on the next free port (the pads already open keep theirs, with the
// buttons they hold). SDL also reports the pads found when it starts, which are open already.
void JoystickAdded(int deviceIndex) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (SDL_Joystick* j : g_joysticks)
    if (j && SDL_JoystickInstanceID(j) == id) return;
  if (g_joysticks.size() >= static_cast<size_t>(kPorts)) return;
  if (SDL_Joystick* j = SDL_JoystickOpen(deviceIndex)) g_joysticks.push_back(j);
}

// A pad pulled out: nothing it held stays held, and the pads after it move up a port with their
// buttons, as the device numbers do.
void JoystickRemoved(SDL_JoystickID id) {
  for (size_t port = 0; port < g_joysticks.size(); ++port) {
    if (!g_joysticks[port] || SDL_JoystickInstanceID(g_joysticks[port]) != id) continue;
    SDL_JoystickClose(g_joysticks[port]);
    g_joysticks.erase(g_joysticks.begin() + static_cast<std::ptrdiff_t>(port));
    for (size_t p = port; p + 1 < static_cast<size_t>(kPorts); ++p) {
      std::copy(std::begin(g_joyHeld[p + 1]), std::end(g_joyHeld[p + 1]), g_joyHeld[p]);
      std::copy(std::begin(g_joyHits[p + 1]), std::end(g_joyHits[p + 1]), g_joyHits[p]);
    }
    std::fill(std::begin(g_joyHeld[kPorts - 1]), std::end(g_joyHeld[kPorts - 1]), false);
    std::fill(std::begin(g_joyHits[kPorts - 1]), std::end(g_joyHits[kPorts - 1]), 0);
    return;
  }
}

void OpenJoysticks() {
  if (g_joystickReady || IsHeadless()) return;
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
  SDL_JoystickEventState(SDL_ENABLE);
  g_joystickReady = true;
  ReopenJoysticks();
}

int PortOfInstance(SDL_JoystickID id) {
  for (size_t i = 0; i < g_joysticks.size(); ++i)
    if (g_joysticks[i] && SDL_JoystickInstanceID(g_joysticks[i]) == id) return static_cast<int>(i);
  return -1;
}

void ReadSdlLayout() {
  std::vector<int> keycodes(SDL_NUM_SCANCODES);
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) keycodes[sc] = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
  g_layoutCodes = KeyCodesOfLayout(keycodes);
}

// The game's code for a key event. A key keeps the code of its press until it is released (its
// repeats and its release give the same code), whatever its layout says in between.
int CodeOfKeyEvent(const SDL_KeyboardEvent& key, bool down) {
  int sc = key.keysym.scancode;
  bool tracked = sc > 0 && sc < SDL_NUM_SCANCODES;
  if (g_layoutCodes.empty()) ReadSdlLayout();
  int vk = !tracked ? 0 : g_codeOfScancode[sc] ? g_codeOfScancode[sc] : g_layoutCodes[sc];
  if (tracked) g_codeOfScancode[sc] = down ? vk : 0;
  return vk;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Shared with sdl_platform.cpp
// ---------------------------------------------------------------------------------------------

namespace sdlplat {

void ApplyScript() { ApplyDueScript(); }

bool HandleInputEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN: KeyPressed(CodeOfKeyEvent(e.key, true), e.key.repeat != 0); return true;
    case SDL_KEYUP: KeyReleased(CodeOfKeyEvent(e.key, false), SDL_GetKeyboardFocus() != nullptr); return true;
    case SDL_KEYMAPCHANGED: ReadSdlLayout(); return true;
    case SDL_JOYBUTTONDOWN: JoyButton(PortOfInstance(e.jbutton.which), e.jbutton.button, true); return true;
    case SDL_JOYBUTTONUP: JoyButton(PortOfInstance(e.jbutton.which), e.jbutton.button, false); return true;
    case SDL_JOYDEVICEADDED: JoystickAdded(e.jdevice.which); return true;
    case SDL_JOYDEVICEREMOVED: JoystickRemoved(e.jdevice.which); return true;
    case SDL_SYSWMEVENT:
      // A key the desktop took for its shortcut (Alt+Print, say) makes a chord too.
      if (X11DesktopTookAKey(e)) ForgetTaps();
      return false;
    case SDL_WINDOWEVENT:
      // (The window's own handling of the event goes on.)
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED || e.window.event == SDL_WINDOWEVENT_FOCUS_LOST)
        FocusChanged(e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED);
      return false;
    default: return false;
  }
}

void InitJoysticks() { OpenJoysticks(); }
bool JoysticksReady() { return g_joystickReady; }

void CloseJoysticks() {
  for (SDL_Joystick* j : g_joysticks)
    if (j) SDL_JoystickClose(j);
  g_joysticks.clear();
}

void ResetInput() {
  g_script.clear();
  std::fill(std::begin(g_keyHeld), std::end(g_keyHeld), false);
  std::fill(std::begin(g_keyHits), std::end(g_keyHits), 0);
  g_pressCount = 0;
  g_lastPressed = 0;
  std::fill(std::begin(g_keyDown), std::end(g_keyDown), false);
  ForgetTaps();
  std::fill(std::begin(g_pressUnseen), std::end(g_pressUnseen), false);
  std::fill(std::begin(g_codeOfScancode), std::end(g_codeOfScancode), 0);
  g_layoutCodes.clear();
  for (int p = 0; p < kPorts; ++p) {
    g_scriptAxis[p] = 0;
    for (int b = 0; b < kButtons; ++b) {
      g_joyHeld[p][b] = false;
      g_joyHits[p][b] = 0;
    }
  }
  g_scriptJoyCount = 0;
}

uint64_t KeyPressCount() { return g_pressCount; }
int LastKeyPressed() { return g_lastPressed; }

bool ScriptedKeyPressAhead() {
  for (const auto& item : g_script) {
    const ScriptEvent& e = item.second;
    if (e.kind == ScriptEvent::KeyDown) return true;
    if (e.kind == ScriptEvent::KeyUp && ValidKey(e.a) && g_tapping[e.a]) return true;
  }
  return false;
}
bool ScriptedEventAhead() { return !g_script.empty(); }

}  // namespace sdlplat

// ---------------------------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------------------------

void UseKeyLayout(const std::vector<int>& keycodeOfScancode) { g_layoutCodes = KeyCodesOfLayout(keycodeOfScancode); }

int TakeKeyHits(int vk) {
  ApplyDueScript();
  if (!ValidKey(vk)) return 0;
  int n = g_keyHits[vk];
  g_keyHits[vk] = 0;
  return n;
}

int IsKeyHeld(int vk) {
  ApplyDueScript();
  if (!ValidKey(vk)) return 0;
  if (g_keyHeld[vk]) return 1;
  switch (vk) {
    case 16: return (g_keyHeld[160] || g_keyHeld[161]) ? 1 : 0;
    case 17: return (g_keyHeld[162] || g_keyHeld[163]) ? 1 : 0;
    case 18: return (g_keyHeld[164] || g_keyHeld[165]) ? 1 : 0;
    default: return 0;
  }
}

void FlushKeyboard() {
  ApplyDueScript();
  if (!IsHeadless()) PumpEvents();
  std::fill(std::begin(g_keyHeld), std::end(g_keyHeld), false);
  std::fill(std::begin(g_keyHits), std::end(g_keyHits), 0);
  ForgetTaps();  // a modifier down now was pressed before: its release is no tap
}

// ---------------------------------------------------------------------------------------------
// Joystick
// ---------------------------------------------------------------------------------------------

int CountJoysticks() {
  if (IsHeadless()) {
    ApplyDueScript();
    return g_scriptJoyCount;
  }
  OpenJoysticks();
  if (!g_joystickReady) return 0;
  SDL_JoystickUpdate();
  return SDL_NumJoysticks();
}

float JoyAxisX(int port) {
  if (port < 0 || port >= kPorts) return 0;
  if (IsHeadless()) {
    ApplyDueScript();
    return port < g_scriptJoyCount ? g_scriptAxis[port] : 0.0f;
  }
  if (static_cast<size_t>(port) >= g_joysticks.size() || !g_joysticks[port]) return 0;
  int v = SDL_JoystickGetAxis(g_joysticks[port], 0);
  return std::max(-1.0f, static_cast<float>(v) / 32767.0f);
}

int IsJoyButtonHeld(int button, int port) {
  ApplyDueScript();
  return ValidJoy(port, button) && g_joyHeld[port][button] ? 1 : 0;
}

int TakeJoyButtonHits(int button, int port) {
  ApplyDueScript();
  if (!ValidJoy(port, button)) return 0;
  int n = g_joyHits[port][button];
  g_joyHits[port][button] = 0;
  return n;
}

void FlushJoystickPorts(int mask) {
  ApplyDueScript();
  if (!IsHeadless()) PumpEvents();
  for (int p = 0; p < kPorts; ++p) {
    if (!(static_cast<unsigned>(mask) & (1u << p))) continue;
    for (int b = 0; b < kButtons; ++b) {
      g_joyHeld[p][b] = false;
      g_joyHits[p][b] = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Headless script
// ---------------------------------------------------------------------------------------------

void ScriptKeyDown(int64_t frame, int vk) { Schedule(frame, {ScriptEvent::KeyDown, vk, 0, 0}); }
void ScriptKeyUp(int64_t frame, int vk) { Schedule(frame, {ScriptEvent::KeyUp, vk, 0, 0}); }
void ScriptKeyPress(int64_t frame, int vk) {
  ScriptKeyDown(frame, vk);
  ScriptKeyUp(frame + 1, vk);
}
void ScriptJoystick(int64_t frame, int connectedCount) {
  Schedule(frame, {ScriptEvent::JoyCount, connectedCount, 0, 0});
}
void ScriptJoyAxis(int64_t frame, int port, float x) { Schedule(frame, {ScriptEvent::JoyAxis, port, 0, x}); }
void ScriptJoyButtonDown(int64_t frame, int port, int button) {
  Schedule(frame, {ScriptEvent::JoyDown, port, button, 0});
}
void ScriptJoyButtonUp(int64_t frame, int port, int button) {
  Schedule(frame, {ScriptEvent::JoyUp, port, button, 0});
}
