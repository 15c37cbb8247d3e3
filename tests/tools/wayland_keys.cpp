// Types keys on a Wayland compositor's seat, for the smoke runs: as a virtual keyboard
// (zwp_virtual_keyboard_v1, wlroots compositors such as sway) with a standard US keymap, or
// through KWin's fake input (org_kde_kwin_fake_input), whichever the compositor offers.
// Reads commands on standard input, one a line, and answers each with a line:
//   key CODE down|up    a key by its evdev code (e.g. 125 for the left logo key)  -> ok
// It says "ready virtual-keyboard" or "ready fake-input" once it can type, or a line on
// standard error and exit code 1 when it cannot.
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

wl_seat* g_seat = nullptr;
zwp_virtual_keyboard_manager_v1* g_keyboards = nullptr;
org_kde_kwin_fake_input* g_fake = nullptr;

void OnGlobal(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g_seat) {
    g_seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g_keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  } else if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
    g_fake = static_cast<org_kde_kwin_fake_input*>(wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

uint32_t NowMillis() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

int main() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "wayland_keys: no Wayland display\n");
    return 1;
  }
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistry, nullptr);
  wl_display_roundtrip(display);

  zwp_virtual_keyboard_v1* keyboard = nullptr;
  xkb_state* state = nullptr;
  if (g_keyboards && g_seat) {
    // The keymap the keys are read with: a standard US keyboard.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) {
      std::fprintf(stderr, "wayland_keys: no US keymap (xkb-data)\n");
      return 1;
    }
    const size_t size = std::strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != static_cast<ssize_t>(size)) {
      std::fprintf(stderr, "wayland_keys: the keymap cannot be handed over\n");
      return 1;
    }
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(g_keyboards, g_seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
    close(fd);
    std::free(text);
    state = xkb_state_new(keymap);
  } else if (g_fake) {
    org_kde_kwin_fake_input_authenticate(g_fake, "zorvath smoke run", "types the test's keys");
  } else {
    std::fprintf(stderr, "wayland_keys: the compositor offers neither a virtual keyboard nor fake input\n");
    return 1;
  }
  if (wl_display_roundtrip(display) < 0) {
    std::fprintf(stderr, "wayland_keys: the compositor refused the keyboard\n");
    return 1;
  }
  std::cout << "ready " << (keyboard ? "virtual-keyboard" : "fake-input") << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string verb, how;
    uint32_t code = 0;
    if (!(words >> verb >> code >> how) || verb != "key" || (how != "down" && how != "up")) {
      std::cout << "what?" << std::endl;
      continue;
    }
    const bool down = how == "down";
    if (keyboard) {
      zwp_virtual_keyboard_v1_key(keyboard, NowMillis(), code,
                                  down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
      // The compositor takes the modifiers as the client says them, not from the keys.
      xkb_state_update_key(state, code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
      zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                                        xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                                        xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    } else {
      org_kde_kwin_fake_input_keyboard_key(g_fake, code, down ? WL_KEYBOARD_KEY_STATE_PRESSED
                                                              : WL_KEYBOARD_KEY_STATE_RELEASED);
    }
    if (wl_display_roundtrip(display) < 0) {
      std::fprintf(stderr, "wayland_keys: the compositor ended the connection\n");
      return 1;
    }
    std::cout << "ok" << std::endl;
  }
  wl_display_disconnect(display);
  return 0;
}
