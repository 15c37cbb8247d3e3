// Keyboard layouts as SDL reports them under X (SDL_GetKeyFromScancode for every scancode, read
// from a window after `setxkbmap us`, `fr`, `de` and `ru`): what each layout puts on each key.
#pragma once

#include <SDL.h>

#include <utility>
#include <vector>

namespace layouts {

// A dead key (the French circumflex, the German acute and circumflex): no character of its own.
constexpr int kDead = SDL_SCANCODE_TO_KEYCODE(SDL_SCANCODE_UNKNOWN);

inline std::vector<int> Us() {
  std::vector<int> keys(SDL_NUM_SCANCODES);
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) keys[sc] = SDL_SCANCODE_TO_KEYCODE(sc);
  for (int sc = SDL_SCANCODE_A; sc <= SDL_SCANCODE_Z; ++sc) keys[sc] = 'a' + (sc - SDL_SCANCODE_A);
  for (int sc = SDL_SCANCODE_1; sc <= SDL_SCANCODE_9; ++sc) keys[sc] = '1' + (sc - SDL_SCANCODE_1);
  const std::pair<int, int> signs[] = {
      {SDL_SCANCODE_0, '0'},          {SDL_SCANCODE_RETURN, '\r'},       {SDL_SCANCODE_ESCAPE, 27},
      {SDL_SCANCODE_BACKSPACE, '\b'}, {SDL_SCANCODE_TAB, '\t'},          {SDL_SCANCODE_SPACE, ' '},
      {SDL_SCANCODE_MINUS, '-'},      {SDL_SCANCODE_EQUALS, '='},        {SDL_SCANCODE_LEFTBRACKET, '['},
      {SDL_SCANCODE_RIGHTBRACKET, ']'}, {SDL_SCANCODE_BACKSLASH, '\\'},  {SDL_SCANCODE_NONUSHASH, '#'},
      {SDL_SCANCODE_SEMICOLON, ';'},  {SDL_SCANCODE_APOSTROPHE, '\''},   {SDL_SCANCODE_GRAVE, '`'},
      {SDL_SCANCODE_COMMA, ','},      {SDL_SCANCODE_PERIOD, '.'},        {SDL_SCANCODE_SLASH, '/'},
      {SDL_SCANCODE_DELETE, 127},     {SDL_SCANCODE_NONUSBACKSLASH, '<'}, {SDL_SCANCODE_KP_LEFTPAREN, '('},
      {SDL_SCANCODE_KP_RIGHTPAREN, ')'}, {SDL_SCANCODE_KP_PLUSMINUS, 0xB1},
  };
  for (const auto& [sc, key] : signs) keys[sc] = key;
  return keys;
}

inline std::vector<int> With(std::vector<int> keys, const std::vector<std::pair<int, int>>& changes) {
  for (const auto& [sc, key] : changes) keys[sc] = key;
  return keys;
}

// AZERTY: A and Q, Z and W change places, M sits right of L, the comma where the US M is.
inline std::vector<int> French() {
  return With(Us(), {{SDL_SCANCODE_Q, 'a'},           {SDL_SCANCODE_A, 'q'},
                     {SDL_SCANCODE_W, 'z'},           {SDL_SCANCODE_Z, 'w'},
                     {SDL_SCANCODE_M, ','},           {SDL_SCANCODE_SEMICOLON, 'm'},
                     {SDL_SCANCODE_COMMA, ';'},       {SDL_SCANCODE_PERIOD, ':'},
                     {SDL_SCANCODE_SLASH, '!'},       {SDL_SCANCODE_MINUS, ')'},
                     {SDL_SCANCODE_LEFTBRACKET, kDead}, {SDL_SCANCODE_RIGHTBRACKET, '$'},
                     {SDL_SCANCODE_BACKSLASH, '*'},   {SDL_SCANCODE_APOSTROPHE, 0xF9},
                     {SDL_SCANCODE_GRAVE, 0xB2},      {SDL_SCANCODE_RALT, SDLK_MODE}});
}

// QWERTZ: Y and Z change places, the minus sits where the US slash is, umlauts and sharp s.
inline std::vector<int> German() {
  return With(Us(), {{SDL_SCANCODE_Y, 'z'},           {SDL_SCANCODE_Z, 'y'},
                     {SDL_SCANCODE_MINUS, 0xDF},      {SDL_SCANCODE_EQUALS, kDead},
                     {SDL_SCANCODE_LEFTBRACKET, 0xFC}, {SDL_SCANCODE_RIGHTBRACKET, '+'},
                     {SDL_SCANCODE_BACKSLASH, '#'},   {SDL_SCANCODE_SEMICOLON, 0xF6},
                     {SDL_SCANCODE_APOSTROPHE, 0xE4}, {SDL_SCANCODE_GRAVE, kDead},
                     {SDL_SCANCODE_SLASH, '-'},       {SDL_SCANCODE_RALT, SDLK_MODE}});
}

// Cyrillic letters only; the full stop where the US slash is, the slash left of Z.
inline std::vector<int> Russian() {
  const int letters[26] = {0x444, 0x438, 0x441, 0x432, 0x443, 0x430, 0x43f, 0x440, 0x448,
                           0x43e, 0x43b, 0x434, 0x44c, 0x442, 0x449, 0x437, 0x439, 0x43a,
                           0x44b, 0x435, 0x433, 0x43c, 0x446, 0x447, 0x43d, 0x44f};
  std::vector<int> keys = Us();
  for (int i = 0; i < 26; ++i) keys[SDL_SCANCODE_A + i] = letters[i];
  return With(keys, {{SDL_SCANCODE_SEMICOLON, 0x436}, {SDL_SCANCODE_APOSTROPHE, 0x44d},
                     {SDL_SCANCODE_COMMA, 0x431},     {SDL_SCANCODE_PERIOD, 0x44e},
                     {SDL_SCANCODE_SLASH, '.'},       {SDL_SCANCODE_GRAVE, 0x451},
                     {SDL_SCANCODE_LEFTBRACKET, 0x445}, {SDL_SCANCODE_RIGHTBRACKET, 0x44a},
                     {SDL_SCANCODE_BACKSLASH, '\\'}, {SDL_SCANCODE_NONUSBACKSLASH, '/'}});
}

}  // namespace layouts
