// Keys and pads through the platform's real-mode event path, without a window: key events as SDL
// delivers them to a window, and SDL's virtual joystick standing in for a pad plugged into the
// machine (attached and pulled out inside this process).
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game.h"
#include "layouts.h"

namespace {

class RealInput : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformSetMode(PlatformMode::Real);
    PlatformReset();
    CountJoysticks();  // starts SDL's joystick (and event) handling as the game does
    if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0) GTEST_SKIP() << "no SDL joystick support";
    PumpEvents();
    FlushKeyboard();
    FlushJoystickPorts(-1);
  }
  void TearDown() override {
    for (SDL_JoystickID pad : pads_) {
      int index = DeviceIndex(pad);
      if (index >= 0) SDL_JoystickDetachVirtual(index);
    }
    pads_.clear();
    PumpEvents();
    FlushKeyboard();
    FlushJoystickPorts(-1);
    PlatformSetMode(PlatformMode::Headless);
    PlatformReset();
  }

  static int DeviceIndex(SDL_JoystickID pad) {
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == pad) return i;
    return -1;
  }

  // A key event as SDL sends it for a window, then handled by the platform.
  static void Key(Uint32 type, SDL_Scancode sc, SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    PumpEvents();
  }

  std::vector<SDL_JoystickID> pads_;  // the virtual pads this test attached
};

// ---- Keys -----------------------------------------------------------------------------------

TEST_F(RealInput, AKeyIsReleasedUnderTheCodeItWasPressedWith) {
  // French A (the key at the US Q place).
  UseKeyLayout(layouts::French());
  Key(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a');
  EXPECT_EQ(IsKeyHeld('A'), 1);
  EXPECT_EQ(IsKeyHeld('Q'), 0);
  Key(SDL_KEYUP, SDL_SCANCODE_Q, 'a');
  EXPECT_EQ(IsKeyHeld('A'), 0);
  EXPECT_EQ(TakeKeyHits('A'), 1);

  // The layout changes while the key is down (a layout switch, or a keymap read anew): its
  // repeats and its release keep the code it was pressed with, and no other key is left held.
  UseKeyLayout(layouts::Us());
  Key(SDL_KEYDOWN, SDL_SCANCODE_Q, 'q');
  UseKeyLayout(layouts::French());
  Key(SDL_KEYDOWN, SDL_SCANCODE_Q, 'a', true);
  EXPECT_EQ(IsKeyHeld('Q'), 1);
  EXPECT_EQ(IsKeyHeld('A'), 0);
  Key(SDL_KEYUP, SDL_SCANCODE_Q, 'a');
  EXPECT_EQ(IsKeyHeld('Q'), 0);
  EXPECT_EQ(IsKeyHeld('A'), 0);
  EXPECT_EQ(TakeKeyHits('Q'), 1);
  EXPECT_EQ(TakeKeyHits('A'), 0);

  // A flush while the key is down, then its release: nothing stays held (German Z).
  UseKeyLayout(layouts::German());
  Key(SDL_KEYDOWN, SDL_SCANCODE_Y, 'z');
  FlushKeyboard();
  Key(SDL_KEYDOWN, SDL_SCANCODE_Y, 'z', true);
  EXPECT_EQ(IsKeyHeld('Z'), 1);
  Key(SDL_KEYUP, SDL_SCANCODE_Y, 'z');
  EXPECT_EQ(IsKeyHeld('Z'), 0);
  EXPECT_EQ(IsKeyHeld('Y'), 0);
}

// A French player names the keys on the redefinition screen by their labels.
TEST_F(RealInput, RedefinitionTakesTheKeyByItsLabel) {
  UseKeyLayout(layouts::French());
  SDL_InitSubSystem(SDL_INIT_TIMER);
  // The key goes down a little after the wait has started (and flushed the keyboard).
  SDL_TimerID timer = SDL_AddTimer(
      300,
      [](Uint32, void*) -> Uint32 {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = SDL_SCANCODE_Q;
        e.key.keysym.sym = 'a';
        SDL_PushEvent(&e);
        return 0;
      },
      nullptr);
  ASSERT_NE(timer, 0);
  WaitForKeyDown();
  EXPECT_EQ(LastKey, 'A');
  Key(SDL_KEYUP, SDL_SCANCODE_Q, 'a');
  EXPECT_EQ(IsKeyHeld('A'), 0);
}

// ---- Pads -----------------------------------------------------------------------------------

struct PadStep {
  enum Kind { Attach, Detach, Axis, Down, Up } kind;
  int pad = 0;    // which of the attached pads, in the order attached
  int value = 0;  // axis value or button
};

struct PadCase {
  const char* name;
  std::vector<PadStep> steps;  // each followed by one pass of the event loop
  int pads;                    // CountJoysticks afterwards
  float axis;                  // JoyAxisX(0)
  unsigned heldPort0, heldPort1;  // buttons 0..3 held on ports 0 and 1, as bits
  int hitsPort0Button0;           // TakeJoyButtonHits(0, 0)
  int turn;                       // what the stick does to the ship: -1 left, 0 none, 1 right
  int thrust;                     // Thrusting with thrust on button 1
};

TEST_F(RealInput, VirtualPadThroughThePlatform) {
  if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a pad is plugged into this machine";
  using S = PadStep;
  const PadCase cases[] = {
      {"stick just short of the threshold", {{S::Attach}, {S::Axis, 0, 29490}}, 1, 0.89999f, 0, 0, 0, 0, 0},
      {"stick just beyond the threshold", {{S::Attach}, {S::Axis, 0, 29491}}, 1, 0.90002f, 0, 0, 0, 1, 0},
      {"stick short of the threshold, left", {{S::Attach}, {S::Axis, 0, -29490}}, 1, -0.89999f, 0, 0, 0, 0, 0},
      {"stick fully left", {{S::Attach}, {S::Axis, 0, -32768}}, 1, -1.0f, 0, 0, 0, -1, 0},
      {"a press counted once",
       {{S::Attach}, {S::Down, 0, 0}, {S::Down, 0, 0}, {S::Up, 0, 0}},
       1, 0, 0, 0, 1, 0, 0},
      {"two presses",
       {{S::Attach}, {S::Down, 0, 0}, {S::Up, 0, 0}, {S::Down, 0, 0}, {S::Up, 0, 0}},
       1, 0, 0, 0, 2, 0, 0},
      // Held through more passes of the event loop (stick nudges inside the threshold).
      {"a held button", {{S::Attach}, {S::Down, 0, 1}, {S::Axis, 0, 100}, {S::Axis, 0, 0}}, 1, 0, 2u, 0, 0, 0, 1},
      // Nothing stays held, and presses not yet taken go with the pad.
      {"pulled out with the stick right and both buttons down",
       {{S::Attach}, {S::Axis, 0, 32767}, {S::Down, 0, 0}, {S::Down, 0, 1}, {S::Detach}},
       0, 0, 0, 0, 0, 0, 0},
      {"a second pad plugged in while the first holds a button",
       {{S::Attach}, {S::Down, 0, 1}, {S::Attach, 1}, {S::Down, 1, 3}},
       2, 0, 2u, 8u, 0, 0, 1},
      {"the first of two pads pulled out: the second takes port 0 with what it holds",
       {{S::Attach}, {S::Attach, 1}, {S::Down, 0, 0}, {S::Down, 1, 1}, {S::Axis, 1, -32000}, {S::Detach, 0}},
       1, -0.97659f, 2u, 0, 0, -1, 1},
  };
  for (const PadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CountJoysticks(), 0);  // every pad is plugged in late, after the game started
    std::vector<SDL_JoystickID> attached;  // the pads are opened by the platform only
    for (const PadStep& step : c.steps) {
      SDL_JoystickID id = step.pad < static_cast<int>(attached.size()) ? attached[step.pad] : -1;
      SDL_Joystick* pad = step.kind == S::Attach || step.kind == S::Detach ? nullptr : SDL_JoystickFromInstanceID(id);
      if (step.kind != S::Attach && step.kind != S::Detach) {
        ASSERT_NE(pad, nullptr) << "the platform has not opened the pad";
      }
      switch (step.kind) {
        case S::Attach: {
          int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 4, 0);
          ASSERT_GE(index, 0) << SDL_GetError();
          attached.push_back(SDL_JoystickGetDeviceInstanceID(index));
          pads_.push_back(attached.back());
          break;
        }
        case S::Detach: SDL_JoystickDetachVirtual(DeviceIndex(id)); break;
        case S::Axis: SDL_JoystickSetVirtualAxis(pad, 0, static_cast<Sint16>(step.value)); break;
        case S::Down: SDL_JoystickSetVirtualButton(pad, step.value, SDL_PRESSED); break;
        case S::Up: SDL_JoystickSetVirtualButton(pad, step.value, SDL_RELEASED); break;
      }
      PumpEvents();
    }
    EXPECT_EQ(CountJoysticks(), c.pads);
    EXPECT_NEAR(JoyAxisX(0), c.axis, 1e-5);
    unsigned held0 = 0, held1 = 0;
    for (int b = 0; b < 4; ++b) {
      held0 |= IsJoyButtonHeld(b, 0) ? 1u << b : 0u;
      held1 |= IsJoyButtonHeld(b, 1) ? 1u << b : 0u;
    }
    EXPECT_EQ(held0, c.heldPort0);
    EXPECT_EQ(held1, c.heldPort1);
    EXPECT_EQ(TakeJoyButtonHits(0, 0), c.hitsPort0Button0);

    // The ship, steered by port 0 (fire on a button nobody presses here).
    ResetGameState();
    PadEnabled = 1;
    PadThrustButton = 1;
    PadFireButton = 31;
    TurnRate = 0;
    PlayerInput();
    EXPECT_EQ(TurnRate > 0 ? 1 : TurnRate < 0 ? -1 : 0, c.turn);
    EXPECT_EQ(Thrusting, c.thrust);

    // Every pad out again, for the next case.
    for (SDL_JoystickID pad : attached) {
      int index = DeviceIndex(pad);
      if (index >= 0) SDL_JoystickDetachVirtual(index);
      PumpEvents();
    }
    EXPECT_EQ(IsJoyButtonHeld(0, 0) + IsJoyButtonHeld(1, 0) + IsJoyButtonHeld(1, 1) + IsJoyButtonHeld(3, 1), 0);
    FlushJoystickPorts(-1);
  }
}

}  // namespace
