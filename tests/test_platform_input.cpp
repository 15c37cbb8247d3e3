// Keyboard codes, scripted input, the virtual clock and the present hook of the headless mode.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "headless.h"
#include "layouts.h"
#include "platform.h"

namespace {

class HeadlessInput : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
  }
};

TEST(KeyMapping, ScancodesGiveWindowsCodes) {
  struct Case {
    SDL_Scancode sc;
    int vk;
  };
  const Case cases[] = {
      {SDL_SCANCODE_A, 65},          {SDL_SCANCODE_Z, 90},          {SDL_SCANCODE_0, 48},
      {SDL_SCANCODE_1, 49},          {SDL_SCANCODE_9, 57},          {SDL_SCANCODE_F1, 112},
      {SDL_SCANCODE_F12, 123},       {SDL_SCANCODE_LEFT, 37},       {SDL_SCANCODE_UP, 38},
      {SDL_SCANCODE_RIGHT, 39},      {SDL_SCANCODE_DOWN, 40},       {SDL_SCANCODE_LSHIFT, 160},
      {SDL_SCANCODE_RSHIFT, 161},    {SDL_SCANCODE_LCTRL, 162},     {SDL_SCANCODE_RCTRL, 163},
      {SDL_SCANCODE_LALT, 164},      {SDL_SCANCODE_RALT, 165},      {SDL_SCANCODE_PAUSE, 19},
      {SDL_SCANCODE_ESCAPE, 27},     {SDL_SCANCODE_RETURN, 13},     {SDL_SCANCODE_KP_ENTER, 13},
      {SDL_SCANCODE_SPACE, 32},      {SDL_SCANCODE_BACKSPACE, 8},   {SDL_SCANCODE_TAB, 9},
      {SDL_SCANCODE_INSERT, 45},     {SDL_SCANCODE_DELETE, 46},     {SDL_SCANCODE_HOME, 36},
      {SDL_SCANCODE_END, 35},        {SDL_SCANCODE_PAGEUP, 33},     {SDL_SCANCODE_PAGEDOWN, 34},
      {SDL_SCANCODE_CAPSLOCK, 20},   {SDL_SCANCODE_KP_0, 96},       {SDL_SCANCODE_KP_1, 97},
      {SDL_SCANCODE_KP_9, 105},      {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
      {SDL_SCANCODE_KP_MINUS, 109},  {SDL_SCANCODE_KP_PERIOD, 110}, {SDL_SCANCODE_KP_DIVIDE, 111},
      {SDL_SCANCODE_NUMLOCKCLEAR, 144}, {SDL_SCANCODE_SCROLLLOCK, 145}, {SDL_SCANCODE_SEMICOLON, 186},
      {SDL_SCANCODE_EQUALS, 187},    {SDL_SCANCODE_COMMA, 188},     {SDL_SCANCODE_MINUS, 189},
      {SDL_SCANCODE_PERIOD, 190},    {SDL_SCANCODE_SLASH, 191},     {SDL_SCANCODE_GRAVE, 192},
      {SDL_SCANCODE_LEFTBRACKET, 219}, {SDL_SCANCODE_BACKSLASH, 220}, {SDL_SCANCODE_RIGHTBRACKET, 221},
      {SDL_SCANCODE_APOSTROPHE, 222}, {SDL_SCANCODE_NONUSBACKSLASH, 226}, {SDL_SCANCODE_LGUI, 91},
      {SDL_SCANCODE_RGUI, 92},       {SDL_SCANCODE_APPLICATION, 93}, {SDL_SCANCODE_PRINTSCREEN, 44},
      {SDL_SCANCODE_HELP, 47},       {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VirtualKeyFromScancode(c.sc), c.vk) << SDL_GetScancodeName(c.sc);
}

// Scancodes that are one key to the game (Windows gives them one code too): Return and keypad
// Enter, Print Screen and SysRq, the two keypad separators, Menu and Application, and the two
// places SDL knows for the key right of the quote (X reports only one of them).
bool OneKeyToTheGame(int a, int b) {
  const std::pair<int, int> same[] = {
      {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER},     {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_SYSREQ},
      {SDL_SCANCODE_KP_PERIOD, SDL_SCANCODE_KP_COMMA},  {SDL_SCANCODE_APPLICATION, SDL_SCANCODE_MENU},
      {SDL_SCANCODE_BACKSLASH, SDL_SCANCODE_NONUSHASH}};
  for (const auto& [x, y] : same)
    if ((a == x && b == y) || (a == y && b == x)) return true;
  return false;
}

// Every key with a code has its own.
void ExpectOwnCodes(const std::vector<int>& codes, const char* layout) {
  std::map<int, int> keyOfCode;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    if (!codes[sc]) continue;
    auto [it, fresh] = keyOfCode.emplace(codes[sc], sc);
    if (!fresh && !OneKeyToTheGame(it->second, sc))
      ADD_FAILURE() << layout << ": " << SDL_GetScancodeName(static_cast<SDL_Scancode>(it->second)) << " and "
                    << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc)) << " both give " << codes[sc];
  }
}

// On a US keyboard every key keeps the code of its place, as the settings files hold them.
TEST(KeyMapping, UsKeysKeepTheCodesOfTheirPlaces) {
  const std::vector<int> codes = KeyCodesOfLayout(layouts::Us());
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc)
    EXPECT_EQ(codes[sc], VirtualKeyFromScancode(sc)) << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
  ExpectOwnCodes(codes, "US");
}

// Letters and the signs the game names go by their label; the other keys by their place, and a
// key whose place code went to a label takes the code left free. Never two keys one code.
TEST(KeyMapping, EveryKeyOfALayoutHasItsOwnCode) {
  struct Case {
    const char* layout;
    SDL_Scancode sc;  // the key's place (a US keyboard's)
    int vk;
  };
  const Case cases[] = {
      {"French", SDL_SCANCODE_Q, 'A'},
      {"French", SDL_SCANCODE_A, 'Q'},
      {"French", SDL_SCANCODE_W, 'Z'},
      {"French", SDL_SCANCODE_Z, 'W'},
      {"French", SDL_SCANCODE_SEMICOLON, 'M'},
      {"French", SDL_SCANCODE_M, 188},      // the comma, right of N
      {"French", SDL_SCANCODE_COMMA, 186},  // the semicolon, not a second comma
      {"French", SDL_SCANCODE_PERIOD, 190},  // colon: by its place
      {"French", SDL_SCANCODE_SLASH, 191},   // exclamation mark: by its place
      {"French", SDL_SCANCODE_MINUS, 189},   // closing parenthesis: by its place
      {"French", SDL_SCANCODE_EQUALS, 187},
      {"French", SDL_SCANCODE_LEFTBRACKET, 219},  // the dead circumflex
      {"French", SDL_SCANCODE_RIGHTBRACKET, 221},
      {"French", SDL_SCANCODE_BACKSLASH, 220},
      {"French", SDL_SCANCODE_APOSTROPHE, 222},
      {"French", SDL_SCANCODE_GRAVE, 192},
      {"French", SDL_SCANCODE_NONUSBACKSLASH, 226},
      {"French", SDL_SCANCODE_Y, 'Y'},
      {"French", SDL_SCANCODE_1, '1'},  // the digits row gives digits, as SDL reports it
      {"French", SDL_SCANCODE_RALT, 165},  // AltGr
      {"French", SDL_SCANCODE_LEFT, 37},
      {"French", SDL_SCANCODE_KP_5, 101},
      {"German", SDL_SCANCODE_Y, 'Z'},
      {"German", SDL_SCANCODE_Z, 'Y'},
      {"German", SDL_SCANCODE_SLASH, 189},   // the minus
      {"German", SDL_SCANCODE_MINUS, 191},   // sharp s: the minus's place code went to the label
      {"German", SDL_SCANCODE_COMMA, 188},
      {"German", SDL_SCANCODE_PERIOD, 190},
      {"German", SDL_SCANCODE_SEMICOLON, 186},
      {"German", SDL_SCANCODE_APOSTROPHE, 222},
      {"German", SDL_SCANCODE_LEFTBRACKET, 219},
      {"German", SDL_SCANCODE_RIGHTBRACKET, 221},
      {"German", SDL_SCANCODE_BACKSLASH, 220},
      {"German", SDL_SCANCODE_EQUALS, 187},
      {"German", SDL_SCANCODE_GRAVE, 192},
      {"German", SDL_SCANCODE_NONUSBACKSLASH, 226},
      {"German", SDL_SCANCODE_N, 'N'},
      {"Russian", SDL_SCANCODE_A, 'A'},  // no Latin letters: letters by place
      {"Russian", SDL_SCANCODE_SEMICOLON, 186},
      {"Russian", SDL_SCANCODE_SLASH, 190},           // the full stop
      {"Russian", SDL_SCANCODE_NONUSBACKSLASH, 191},  // the slash
      {"Russian", SDL_SCANCODE_PERIOD, 226},          // a letter, through both: the code left free
      {"Russian", SDL_SCANCODE_BACKSLASH, 220},
  };
  const std::map<std::string, std::vector<int>> codes = {
      {"French", KeyCodesOfLayout(layouts::French())},
      {"German", KeyCodesOfLayout(layouts::German())},
      {"Russian", KeyCodesOfLayout(layouts::Russian())}};
  for (const Case& c : cases)
    EXPECT_EQ(codes.at(c.layout)[c.sc], c.vk) << c.layout << " " << SDL_GetScancodeName(c.sc);
  for (const auto& [layout, table] : codes) ExpectOwnCodes(table, layout.c_str());
}

// Layouts of any shape (the labels of the letter and sign keys dealt out at random, some twice):
// still one code a key; a letter or named sign that only one key carries gives that key its code.
TEST(KeyMapping, AnyLayoutGivesEveryKeyItsOwnCode) {
  std::vector<int> moving;  // the keys whose labels layouts move
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_Z; ++sc) moving.push_back(sc);
  for (int sc = SDL_SCANCODE_MINUS; sc <= SDL_SCANCODE_SLASH; ++sc) moving.push_back(sc);
  moving.push_back(SDL_SCANCODE_NONUSBACKSLASH);
  std::vector<int> labels;
  const std::vector<int> us = layouts::Us();
  for (int sc : moving) labels.push_back(us[sc]);
  labels.insert(labels.end(), {0xE9, 0xDF, layouts::kDead, '!', '$'});
  const std::map<int, int> named = {{';', 186}, {'=', 187}, {',', 188}, {'-', 189}, {'.', 190},
                                    {'/', 191}, {'`', 192}, {'[', 219}, {']', 221}, {'\'', 222}};
  std::mt19937 random(20240601);
  for (int round = 0; round < 300; ++round) {
    std::vector<int> keys = us;
    for (int sc : moving) keys[sc] = labels[random() % labels.size()];
    const std::vector<int> codes = KeyCodesOfLayout(keys);
    ExpectOwnCodes(codes, ("random layout " + std::to_string(round)).c_str());
    for (int sc : moving) {
      EXPECT_NE(codes[sc], 0) << round << " " << SDL_GetScancodeName(static_cast<SDL_Scancode>(sc));
      const int label = keys[sc];
      if (std::count(keys.begin(), keys.end(), label) != 1) continue;
      if (label >= 'a' && label <= 'z') {
        EXPECT_EQ(codes[sc], 'A' + (label - 'a')) << round;
      }
      if (named.count(label)) {
        EXPECT_EQ(codes[sc], named.at(label)) << round;
      }
    }
    if (HasFailure()) break;
  }
}

TEST(KeyMapping, EveryNamedKeyOfTheGameCanBeReported) {
  // The codes of the game's key-name table (its end row 255 excluded).
  std::vector<int> named = {8,   9,   13,  19,  20,  27,  32,  33,  34,  35,  36,  37,  38,  39,
                            40,  45,  46,  47,  91,  92,  106, 107, 109, 110, 111, 144, 145, 160,
                            161, 162, 163, 164, 165, 192, 219, 221, 226, 186, 222, 188, 190, 191};
  for (int c = 48; c <= 57; ++c) named.push_back(c);
  for (int c = 65; c <= 90; ++c) named.push_back(c);
  for (int c = 96; c <= 105; ++c) named.push_back(c);
  for (int c = 112; c <= 123; ++c) named.push_back(c);
  std::set<int> reachable;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) reachable.insert(VirtualKeyFromScancode(sc));
  for (int code : named) EXPECT_TRUE(reachable.count(code)) << "key code " << code;
}

TEST_F(HeadlessInput, PressesAreCountedPerKeyAndTakenOnce) {
  ScriptKeyPress(0, 65);
  ScriptKeyPress(2, 65);
  ScriptKeyDown(2, 32);
  EXPECT_EQ(TakeKeyHits(65), 1);  // frame 0 input is there before the first present
  EXPECT_EQ(IsKeyHeld(65), 1);
  EXPECT_EQ(TakeKeyHits(65), 0);
  PresentFrame(-1);  // frame 1: A released
  EXPECT_EQ(IsKeyHeld(65), 0);
  PresentFrame(-1);  // frame 2: A again, Space down
  PresentFrame(-1);
  PresentFrame(-1);
  EXPECT_EQ(TakeKeyHits(65), 1);
  EXPECT_EQ(TakeKeyHits(32), 1);
  EXPECT_EQ(IsKeyHeld(32), 1);  // still held, no further presses
  EXPECT_EQ(TakeKeyHits(32), 0);
  EXPECT_EQ(TakeKeyHits(66), 0);
}

TEST_F(HeadlessInput, SidedModifiersAlsoCountUnderTheGenericCode) {
  ScriptKeyPress(0, 160);
  ScriptKeyPress(0, 163);
  ScriptKeyDown(0, 165);
  EXPECT_EQ(TakeKeyHits(160), 1);
  EXPECT_EQ(TakeKeyHits(16), 1);
  EXPECT_EQ(TakeKeyHits(163), 1);
  EXPECT_EQ(TakeKeyHits(17), 1);
  EXPECT_EQ(TakeKeyHits(18), 1);
  EXPECT_EQ(IsKeyHeld(16), 1);
  EXPECT_EQ(IsKeyHeld(161), 0);
  PresentFrame(-1);
  EXPECT_EQ(IsKeyHeld(16), 0);
  EXPECT_EQ(IsKeyHeld(18), 1);
}

TEST_F(HeadlessInput, FlushForgetsPressesAndHeldKeys) {
  ScriptKeyDown(0, 13);
  ScriptKeyPress(0, 27);
  EXPECT_EQ(IsKeyHeld(13), 1);
  FlushKeyboard();
  EXPECT_EQ(IsKeyHeld(13), 0);
  EXPECT_EQ(TakeKeyHits(13), 0);
  EXPECT_EQ(TakeKeyHits(27), 0);
  // A press after the flush counts again.
  ScriptKeyPress(3, 13);
  for (int i = 0; i < 3; ++i) PresentFrame(-1);
  EXPECT_EQ(TakeKeyHits(13), 1);
}

TEST_F(HeadlessInput, ScriptedJoystick) {
  EXPECT_EQ(CountJoysticks(), 0);
  ScriptJoystick(1, 1);
  ScriptJoyAxis(1, 0, -0.95f);
  ScriptJoyButtonDown(1, 0, 1);
  ScriptJoyButtonUp(2, 0, 1);
  ScriptJoyButtonDown(3, 0, 1);
  PresentFrame(-1);
  EXPECT_EQ(CountJoysticks(), 1);
  EXPECT_FLOAT_EQ(JoyAxisX(0), -0.95f);
  EXPECT_EQ(IsJoyButtonHeld(1, 0), 1);
  EXPECT_EQ(JoyAxisX(1), 0.0f);  // no second pad
  PresentFrame(-1);
  PresentFrame(-1);
  EXPECT_EQ(TakeJoyButtonHits(1, 0), 2);
  EXPECT_EQ(TakeJoyButtonHits(1, 0), 0);
  ScriptJoyButtonDown(4, 0, 0);
  PresentFrame(-1);
  FlushJoystickPorts(-1);
  EXPECT_EQ(TakeJoyButtonHits(0, 0), 0);
  EXPECT_EQ(IsJoyButtonHeld(1, 0), 0);
  EXPECT_EQ(TakeJoyButtonHits(99, 0), 0);  // out of range: nothing, no crash
  EXPECT_EQ(IsJoyButtonHeld(0, -1), 0);
}

TEST_F(HeadlessInput, VirtualClockAdvancesBySixtiethsAndSleeps) {
  int start = ClockMillis();
  PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - start, 16);
  for (int i = 1; i < 60; ++i) PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - start, 1000);
  EXPECT_EQ(FrameCounter(), 60);
  SleepMillis(2000);
  EXPECT_EQ(ClockMillis() - start, 3000);
  for (int i = 0; i < 600; ++i) PresentFrame(-1);
  EXPECT_EQ(ClockMillis() - start, 13000);
  PlatformReset();
  EXPECT_EQ(ClockMillis(), start);
  EXPECT_EQ(FrameCounter(), 0);
}

TEST_F(HeadlessInput, PresentHookSeesEachFrameAndCanStopARun) {
  std::vector<int64_t> seen;
  SetPresentHook([&](int64_t f) {
    seen.push_back(f);
    if (f == 4) throw StopRun{f};
  });
  try {
    for (;;) PresentFrame(-1);  // a screen loop that never ends on its own
  } catch (const StopRun& stop) {
    EXPECT_EQ(stop.frame, 4);
  }
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(FrameCounter(), 5);
  PlatformReset();  // forgets the hook
  PresentFrame(-1);
  EXPECT_EQ(seen.size(), 5u);
}

TEST_F(HeadlessInput, InputOfAFrameIsThereWhenTheHookRuns) {
  ScriptKeyDown(3, 80);
  int heldAt = -1;
  SetPresentHook([&](int64_t f) {
    if (heldAt < 0 && IsKeyHeld(80)) heldAt = static_cast<int>(f);
  });
  for (int i = 0; i < 5; ++i) PresentFrame(-1);
  EXPECT_EQ(heldAt, 2);  // shown frame 2, then frame 3 begins with the key down
}

TEST_F(HeadlessInput, WaitAnyKeyLetsFramesGoByUntilAPress) {
  ScriptKeyPress(10, 72);
  int frames = 0;
  SetPresentHook([&](int64_t) { ++frames; });
  int start = ClockMillis();
  EXPECT_EQ(WaitAnyKey(), 72);
  EXPECT_EQ(FrameCounter(), 10);
  EXPECT_EQ(frames, 10);
  EXPECT_EQ(ClockMillis() - start, 166);
  // With nothing left to press and no hook, the wait gives up instead of hanging.
  SetPresentHook(nullptr);
  EXPECT_THROW(WaitAnyKey(), StopRun);
}

// Shift, Ctrl or Alt tapped alone ends the wait as any key does, at its release; pressed with
// another key (Ctrl+Alt+Right, whose arrow the desktop takes) it does not.
TEST_F(HeadlessInput, WaitAnyKeyTakesAModifierTappedAloneButNotAChord) {
  struct Case {
    const char* name;
    std::vector<ScriptedKey> keys;
    int ended;          // the key that ends the wait
    int64_t endFrame;   // the frame at which it ends
  };
  const Case cases[] = {
      {"left Ctrl tapped", {{5, 162, true}, {9, 162, false}}, 162, 9},
      {"Ctrl+Alt, then a letter",
       {{5, 162, true}, {7, 164, true}, {9, 164, false}, {11, 162, false}, {20, 'X', true}},
       'X',
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlatformReset();
    ScriptKeys(c.keys);
    try {
      EXPECT_EQ(WaitAnyKey(), c.ended);
      EXPECT_EQ(FrameCounter(), c.endFrame);
    } catch (const StopRun& stop) {
      ADD_FAILURE() << "nothing ended the wait (given up at frame " << stop.frame << ")";
    }
  }
}

TEST_F(HeadlessInput, EndProgramThrowsInHeadlessMode) {
  try {
    EndProgram(3);
    FAIL();
  } catch (const ProgramEnded& e) {
    EXPECT_EQ(e.code, 3);
  }
}

}  // namespace
