// The keyboard grab of a real window on an X server (skipped where there is none; run it under
// xvfb-run): the window holds the keyboard while the grab is on and has the focus, and lets go
// when it is off; where another program holds the keyboard, the game says so once and plays on.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform.h"

namespace {

// From Xlib's headers (which define words such as None and Bool that clash with the test's).
struct Display;
using XWindow = unsigned long;
constexpr int GrabSuccess = 0, AlreadyGrabbed = 1, GrabModeAsync = 1;
constexpr unsigned long CurrentTime = 0;

// A second client of the X server (another program), through the Xlib that SDL has loaded.
class OtherClient {
 public:
  OtherClient() {
    lib_ = SDL_LoadObject("libX11.so.6");
    if (!lib_) return;
    open_ = reinterpret_cast<decltype(open_)>(SDL_LoadFunction(lib_, "XOpenDisplay"));
    close_ = reinterpret_cast<decltype(close_)>(SDL_LoadFunction(lib_, "XCloseDisplay"));
    root_ = reinterpret_cast<decltype(root_)>(SDL_LoadFunction(lib_, "XDefaultRootWindow"));
    grab_ = reinterpret_cast<decltype(grab_)>(SDL_LoadFunction(lib_, "XGrabKeyboard"));
    ungrab_ = reinterpret_cast<decltype(ungrab_)>(SDL_LoadFunction(lib_, "XUngrabKeyboard"));
    sync_ = reinterpret_cast<decltype(sync_)>(SDL_LoadFunction(lib_, "XSync"));
    if (open_ && close_ && root_ && grab_ && ungrab_ && sync_) display_ = open_(nullptr);
  }
  ~OtherClient() {
    if (display_) close_(display_);
  }
  bool Ready() const { return display_ != nullptr; }
  // Tries to take the keyboard: GrabSuccess, or AlreadyGrabbed while the game's window holds it.
  int Grab() { return grab_(display_, root_(display_), 0, GrabModeAsync, GrabModeAsync, CurrentTime); }
  void Ungrab() {
    ungrab_(display_, CurrentTime);
    sync_(display_, 0);
  }

 private:
  void* lib_ = nullptr;
  Display* (*open_)(const char*) = nullptr;
  int (*close_)(Display*) = nullptr;
  XWindow (*root_)(Display*) = nullptr;
  int (*grab_)(Display*, XWindow, int, int, int, unsigned long) = nullptr;
  int (*ungrab_)(Display*, unsigned long) = nullptr;
  int (*sync_)(Display*, int) = nullptr;
  Display* display_ = nullptr;
};

// The game's window (the newest of its title: each test opens one).
SDL_Window* GameWindow() {
  SDL_Window* found = nullptr;
  for (Uint32 id = 1; id < 64; ++id) {
    SDL_Window* w = SDL_GetWindowFromID(id);
    if (w && std::string(SDL_GetWindowTitle(w)) == "grab test") found = w;
  }
  return found;
}

// Gives a window the input focus (there is no window manager under Xvfb to do it); by default
// the game's.
bool FocusWindow(SDL_Window* window = GameWindow()) {
  if (!window) return false;
  SDL_RaiseWindow(window);
  for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
    SDL_SetWindowInputFocus(window);
    SDL_Delay(10);
    PumpEvents();
  }
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

class RealWindowGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    PlatformSetMode(PlatformMode::Real);
    SetAppTitle("grab test");
    ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
    if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not on X";
    ASSERT_TRUE(FocusWindow());
    ASSERT_TRUE(other.Ready());
  }
  void TearDown() override { SetKeyboardGrab(false); }
  OtherClient other;
};

TEST_F(RealWindowGrab, HeldWhileOnAndToldOnceWhenAnotherProgramHoldsTheKeyboard) {
  // Off (the default): another program may take the keyboard.
  EXPECT_FALSE(KeyboardGrabWanted());
  ASSERT_EQ(other.Grab(), GrabSuccess);
  other.Ungrab();

  // On: the game's window holds it, and nothing is said.
  testing::internal::CaptureStderr();
  SetKeyboardGrab(true);
  EXPECT_EQ(other.Grab(), AlreadyGrabbed);
  SetKeyboardGrab(false);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(other.Grab(), GrabSuccess);

  // Another program holds the keyboard: the game says so once, however often it asks.
  testing::internal::CaptureStderr();
  SetKeyboardGrab(true);
  SetKeyboardGrab(false);
  SetKeyboardGrab(true);
  std::string told = testing::internal::GetCapturedStderr();
  EXPECT_NE(told.find("another program holds the keyboard"), std::string::npos) << told;
  EXPECT_EQ(told.find('\n'), told.size() - 1) << told;  // one line
  EXPECT_TRUE(KeyboardGrabWanted());  // still wanted: the game plays on
  other.Ungrab();
}

TEST_F(RealWindowGrab, LetGoWithoutTheFocusAndHeldAgainWithItOnlyWhileWanted) {
  // The focus goes to another window: the game lets go; it holds the keyboard again when the
  // focus comes back, but only while the grab is wanted.
  SDL_Window* elsewhere = SDL_CreateWindow("elsewhere", 0, 0, 64, 64, SDL_WINDOW_SHOWN);
  ASSERT_NE(elsewhere, nullptr);
  SetKeyboardGrab(true);
  EXPECT_EQ(other.Grab(), AlreadyGrabbed);
  ASSERT_TRUE(FocusWindow(elsewhere));
  EXPECT_EQ(other.Grab(), GrabSuccess);
  other.Ungrab();
  ASSERT_TRUE(FocusWindow());
  EXPECT_EQ(other.Grab(), AlreadyGrabbed);
  SetKeyboardGrab(false);
  ASSERT_TRUE(FocusWindow(elsewhere));
  ASSERT_TRUE(FocusWindow());
  EXPECT_EQ(other.Grab(), GrabSuccess);
  other.Ungrab();
  SDL_DestroyWindow(elsewhere);
}

}  // namespace
