// The keys of French, German and US keyboards typed for real (xdotool) into the game's window on
// an X server whose layout is switched with setxkbmap: each key gives the game its own code, the
// letters and the named signs by their labels. The test runs itself again inside an X server of
// its own, since a layout is set for the whole server and the windows of the tests beside it must
// not see it.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "platform.h"

namespace {

constexpr const char* kInside = "ZORVATH_LAYOUT_TEST_SERVER";

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Events for a while (the window keeps answering; keys are counted).
void PumpFor(int ms) {
  const Uint32 end = SDL_GetTicks() + static_cast<Uint32>(ms);
  while (!SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
    PumpEvents();
    SDL_Delay(5);
  }
}

// The codes pressed since the last call.
std::set<int> PressedCodes() {
  std::set<int> codes;
  for (int vk = 1; vk < 255; ++vk)
    if (TakeKeyHits(vk) > 0) codes.insert(vk);
  codes.erase(16);  // the generic Shift, Ctrl and Alt counted with their left or right key
  codes.erase(17);
  codes.erase(18);
  return codes;
}

// Types one key by its X name and waits (up to two seconds) for what the game gets from it.
std::set<int> Type(const std::string& keysym) {
  PressedCodes();
  if (std::system(("xdotool key " + keysym).c_str()) != 0) return {-1};
  std::set<int> got;
  for (int i = 0; i < 200 && got.empty(); ++i) {
    PumpFor(10);
    got = PressedCodes();
  }
  PumpFor(30);  // anything else the key gave
  for (int vk : PressedCodes()) got.insert(vk);
  return got;
}

TEST(RealKeyboardLayouts, EveryTypedKeyGivesItsOwnCode) {
  if (!std::getenv(kInside)) {
    if (!Have("xvfb-run") || !Have("setxkbmap") || !Have("xdotool"))
      GTEST_FAIL() << "xvfb-run, setxkbmap or xdotool is missing (scripts/install-deps installs them)";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // -noreset: the server keeps the layout set by setxkbmap whatever its clients do.
    const std::string command = std::string(kInside) +
                                "=1 SDL_AUDIODRIVER=dummy xvfb-run -a -s '-noreset -screen 0 1024x768x24' '" + self +
                                "' --gtest_filter=RealKeyboardLayouts.EveryTypedKeyGivesItsOwnCode 2>&1";
    FILE* run = popen(command.c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, run)) output.append(buffer, n);
    const int status = pclose(run);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return;
  }

  PlatformSetMode(PlatformMode::Real);
  PlatformReset();
  SetAppTitle("layout test");
  ASSERT_EQ(OpenGraphics(kScreenWidth, kScreenHeight, 0, 60), 1);
  ASSERT_STREQ(SDL_GetCurrentVideoDriver(), "x11");
  SDL_Window* window = SDL_GetWindowFromID(1);
  for (Uint32 id = 1; !window && id < 64; ++id) window = SDL_GetWindowFromID(id);
  ASSERT_NE(window, nullptr);
  SDL_RaiseWindow(window);
  for (int i = 0; i < 100 && !(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS); ++i) {
    SDL_SetWindowInputFocus(window);
    PumpFor(10);
  }
  ASSERT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);

  struct Key {
    const char* keysym;  // as xdotool names it; each typed without Shift on its layout
    int vk;
  };
  struct Layout {
    const char* name;
    std::vector<Key> keys;
  };
  const Layout layouts[] = {
      {"fr",
       {{"semicolon", 186}, {"comma", 188}, {"m", 'M'}, {"a", 'A'}, {"q", 'Q'}, {"z", 'Z'}, {"w", 'W'},
        {"colon", 190}, {"exclam", 191}, {"ugrave", 222}, {"asterisk", 220},
        {"Right", 39}, {"Pause", 19}}},
      {"de",
       {{"minus", 189}, {"ssharp", 191}, {"comma", 188}, {"period", 190}, {"z", 'Z'}, {"y", 'Y'},
        {"odiaeresis", 186}, {"adiaeresis", 222}, {"udiaeresis", 219}, {"plus", 221},
        {"numbersign", 220}, {"less", 226}}},
      {"us",
       {{"semicolon", 186}, {"comma", 188}, {"m", 'M'}, {"a", 'A'}, {"slash", 191}, {"minus", 189},
        {"backslash", 220}, {"apostrophe", 222}, {"grave", 192}}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    ASSERT_EQ(std::system((std::string("setxkbmap ") + layout.name).c_str()), 0);
    PumpFor(300);  // the new layout reaches the window
    std::set<int> seen;
    for (const Key& key : layout.keys) {
      const std::set<int> got = Type(key.keysym);
      EXPECT_EQ(got, std::set<int>{key.vk}) << key.keysym;
      EXPECT_TRUE(seen.insert(key.vk).second) << key.keysym << " gives a code another key gave";
    }
  }
}

}  // namespace
