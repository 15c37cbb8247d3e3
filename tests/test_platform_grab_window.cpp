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

// Gives the game's window the input focus (there is no window manager under Xvfb to do it).
bool FocusWindow() {
  SDL_Window* window = SDL_GetWindowFromID(1);
  if (!window) return false;
  SDL_RaiseWindow(window);
  for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
    SDL_SetWindowInputFocus(window);
    SDL_Delay(10);
    PumpEvents();
  }
  return (SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

TEST(RealWindowGrab, HeldWhileOnAndToldOnceWhenAnotherProgramHoldsTheKeyboard) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
  PlatformSetMode(PlatformMode::Real);
  ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
  if (std::string(SDL_GetCurrentVideoDriver()) != "x11") GTEST_SKIP() << "not on X";
  ASSERT_TRUE(FocusWindow());
  OtherClient other;
  ASSERT_TRUE(other.Ready());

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
  SetKeyboardGrab(false);
}

}  // namespace
