// The game's key codes (Windows virtual-key codes) for the keys of the keyboard's layout: letters
// by the label the layout gives them, the signs that the game names by their label too, every
// other key by its place; and never one code for two keys.
#include <SDL.h>

#include <vector>

#include "platform.h"

namespace {

// The keys whose labels move from layout to layout: the letters, the signs beside them and the
// extra key left of Z (the digits keep their digits on every layout, as SDL reports them).
bool LabelledByLayout(int sc) {
  return (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) ||
         (sc >= SDL_SCANCODE_MINUS && sc <= SDL_SCANCODE_SLASH) || sc == SDL_SCANCODE_NONUSBACKSLASH;
}

// The code of what a key is labelled with, where that label has one of its own: a letter, or a
// sign that the game's key names know by its code. 0 otherwise. (The backslash keeps going by its
// place: on a US keyboard it has always been 220, and the extra key left of Z 226.)
int LabelCode(int keycode) {
  if (keycode >= 'a' && keycode <= 'z') return 'A' + (keycode - 'a');
  switch (keycode) {
    case ';': return 186;
    case '=': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case '`': return 192;
    case '[': return 219;
    case ']': return 221;
    case '\'': return 222;
    default: return 0;
  }
}

// Codes that no key has by its place or label, for a key left without one (a layout that puts
// the same things on its keys in a very unusual way).
constexpr int kSpareCodes[] = {223, 225, 227, 228, 230, 233, 234, 235, 236, 237, 238, 239, 240, 241};

}  // namespace

std::vector<int> KeyCodesOfLayout(const std::vector<int>& keycodeOfScancode) {
  const int n = SDL_NUM_SCANCODES;
  std::vector<int> code(n, 0), place(n, 0), label(n, 0);
  std::vector<int> carriers(256, 0);   // how many keys carry each label code
  std::vector<int> claimedBy(256, -1); // the key that has a code by its label
  for (int sc = 0; sc < n; ++sc) {
    place[sc] = VirtualKeyFromScancode(sc);
    const int keycode = sc < static_cast<int>(keycodeOfScancode.size()) ? keycodeOfScancode[sc] : 0;
    if (LabelledByLayout(sc)) label[sc] = LabelCode(keycode);
    if (label[sc]) ++carriers[label[sc]];
  }
  // A label gives its code to its key when no other key carries the same.
  for (int sc = 0; sc < n; ++sc) {
    if (label[sc] && carriers[label[sc]] == 1) {
      code[sc] = label[sc];
      claimedBy[label[sc]] = sc;
    }
  }
  std::vector<bool> used(256, false);
  for (int sc = 0; sc < n; ++sc) used[code[sc]] = code[sc] != 0;
  // The others go by their place, where no label took that code.
  std::vector<int> displaced;
  for (int sc = 0; sc < n; ++sc) {
    if (code[sc] || !place[sc]) continue;
    if (claimedBy[place[sc]] < 0) {
      code[sc] = place[sc];
      used[place[sc]] = true;
    } else {
      displaced.push_back(sc);
    }
  }
  // A key whose place code went to a label takes the place code of the key that took it (as on
  // French keys, where M carries the comma and the comma's place the M ...), following the chain
  // while that code went to a label as well.
  for (int sc : displaced) {
    int at = claimedBy[place[sc]];
    for (int steps = 0; steps < n && claimedBy[place[at]] >= 0 && claimedBy[place[at]] != at; ++steps)
      at = claimedBy[place[at]];
    int c = place[at];
    if (c && !used[c] && claimedBy[c] < 0) {
      code[sc] = c;
    } else {
      for (int spare : kSpareCodes) {
        if (!used[spare]) {
          code[sc] = spare;
          break;
        }
      }
    }
    if (code[sc]) used[code[sc]] = true;
  }
  return code;
}

// SDL scancodes are positions on a US keyboard; each maps to the Windows code of that key.
int VirtualKeyFromScancode(int sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return 112 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return 124 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) return 97 + (sc - SDL_SCANCODE_KP_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_RETURN: return 13;
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_SPACE: return 32;
    case SDL_SCANCODE_MINUS: return 189;
    case SDL_SCANCODE_EQUALS: return 187;
    case SDL_SCANCODE_LEFTBRACKET: return 219;
    case SDL_SCANCODE_RIGHTBRACKET: return 221;
    case SDL_SCANCODE_BACKSLASH: return 220;
    case SDL_SCANCODE_NONUSHASH: return 220;
    case SDL_SCANCODE_SEMICOLON: return 186;
    case SDL_SCANCODE_APOSTROPHE: return 222;
    case SDL_SCANCODE_GRAVE: return 192;
    case SDL_SCANCODE_COMMA: return 188;
    case SDL_SCANCODE_PERIOD: return 190;
    case SDL_SCANCODE_SLASH: return 191;
    case SDL_SCANCODE_NONUSBACKSLASH: return 226;
    case SDL_SCANCODE_CAPSLOCK: return 20;
    case SDL_SCANCODE_PRINTSCREEN: return 44;
    case SDL_SCANCODE_SYSREQ: return 44;
    case SDL_SCANCODE_SCROLLLOCK: return 145;
    case SDL_SCANCODE_PAUSE: return 19;
    case SDL_SCANCODE_INSERT: return 45;
    case SDL_SCANCODE_HOME: return 36;
    case SDL_SCANCODE_PAGEUP: return 33;
    case SDL_SCANCODE_DELETE: return 46;
    case SDL_SCANCODE_END: return 35;
    case SDL_SCANCODE_PAGEDOWN: return 34;
    case SDL_SCANCODE_RIGHT: return 39;
    case SDL_SCANCODE_LEFT: return 37;
    case SDL_SCANCODE_DOWN: return 40;
    case SDL_SCANCODE_UP: return 38;
    case SDL_SCANCODE_NUMLOCKCLEAR: return 144;
    case SDL_SCANCODE_KP_DIVIDE: return 111;
    case SDL_SCANCODE_KP_MULTIPLY: return 106;
    case SDL_SCANCODE_KP_MINUS: return 109;
    case SDL_SCANCODE_KP_PLUS: return 107;
    case SDL_SCANCODE_KP_0: return 96;
    case SDL_SCANCODE_KP_PERIOD: return 110;
    case SDL_SCANCODE_KP_COMMA: return 110;
    case SDL_SCANCODE_APPLICATION: return 93;
    case SDL_SCANCODE_MENU: return 93;
    case SDL_SCANCODE_HELP: return 47;
    case SDL_SCANCODE_LCTRL: return 162;
    case SDL_SCANCODE_RCTRL: return 163;
    case SDL_SCANCODE_LSHIFT: return 160;
    case SDL_SCANCODE_RSHIFT: return 161;
    case SDL_SCANCODE_LALT: return 164;
    case SDL_SCANCODE_RALT: return 165;
    case SDL_SCANCODE_LGUI: return 91;
    case SDL_SCANCODE_RGUI: return 92;
    default: return 0;
  }
}
