// The keyboard grab of a real window on an X server (skipped where there is none; run it under
// xvfb-run): the window holds the keyboard while the grab is on and has the focus, and lets go
// when it is off; where another program holds the keyboard, the game says so once and plays on.
// Before it grabs, the window asks Xwayland's compositor for the grab with a client message to
// the root window, which a window manager receives.
#include <SDL.h>
#include <gtest/gtest.h>
// (after gtest, whose names Xlib's macros would otherwise clash with)
#include <SDL_syswm.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform.h"

namespace {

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
    select_ = reinterpret_cast<decltype(select_)>(SDL_LoadFunction(lib_, "XSelectInput"));
    pending_ = reinterpret_cast<decltype(pending_)>(SDL_LoadFunction(lib_, "XPending"));
    next_ = reinterpret_cast<decltype(next_)>(SDL_LoadFunction(lib_, "XNextEvent"));
    atom_ = reinterpret_cast<decltype(atom_)>(SDL_LoadFunction(lib_, "XInternAtom"));
    if (open_ && close_ && root_ && grab_ && ungrab_ && sync_ && select_ && pending_ && next_ && atom_)
      display_ = open_(nullptr);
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
  // Watches the root window as a window manager does (for what clients send it).
  void WatchRoot() {
    select_(display_, root_(display_), SubstructureNotifyMask);
    sync_(display_, 0);
  }
  // The client messages of that name sent to the root window since WatchRoot, waiting up to a
  // second for the first.
  std::vector<XClientMessageEvent> RootMessages(const char* name) {
    const unsigned long type = atom_(display_, name, 0);
    std::vector<XClientMessageEvent> got;
    for (int i = 0; i < 100 && got.empty(); ++i) {
      sync_(display_, 0);
      while (pending_(display_) > 0) {
        XEvent e{};
        next_(display_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == type) got.push_back(e.xclient);
      }
      if (got.empty()) SDL_Delay(10);
    }
    return got;
  }

 private:
  void* lib_ = nullptr;
  Display* (*open_)(const char*) = nullptr;
  int (*close_)(Display*) = nullptr;
  Window (*root_)(Display*) = nullptr;
  int (*grab_)(Display*, Window, int, int, int, unsigned long) = nullptr;
  int (*ungrab_)(Display*, unsigned long) = nullptr;
  int (*sync_)(Display*, int) = nullptr;
  int (*select_)(Display*, Window, long) = nullptr;
  int (*pending_)(Display*) = nullptr;
  int (*next_)(Display*, XEvent*) = nullptr;
  unsigned long (*atom_)(Display*, const char*, int) = nullptr;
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

TEST_F(RealWindowGrab, AsksForTheGrabWithAClientMessageToTheRootWindow) {
  // What Xwayland's compositor (mutter) reads before it lets an X window hold the keyboard: the
  // window's own id, format 32, data.l[0] 1, sent to the root window for its window manager.
  // On any other X server nobody acts on it.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(GameWindow(), &info));
  other.WatchRoot();
  testing::internal::CaptureStderr();
  SetKeyboardGrab(true);
  std::vector<XClientMessageEvent> got = other.RootMessages("_XWAYLAND_MAY_GRAB_KEYBOARD");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // a plain X server: the grab is known to hold
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].window, info.info.x11.window);
  EXPECT_EQ(got[0].format, 32);
  EXPECT_EQ(got[0].data.l[0], 1);
  EXPECT_EQ(other.Grab(), AlreadyGrabbed);
}

}  // namespace
