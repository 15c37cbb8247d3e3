#!/usr/bin/env python3
"""Plays a minute of the game for the sound bed, with key presses sent the way xdotool sends
them (the X server's XTEST extension), from one process so that each press is dated within a
fraction of a millisecond (a shell that starts xdotool for every key is late by tens of ms on a
loaded machine).
  usage: sound_play.py SECONDS PRESSES-FILE
Two beats a second: fire (left Ctrl) on each beat; turn right for 3 s, then left for 3 s; thrust
(left Alt) for 1 s in every 6 (the thrust's own sound would hide the shots from the key-to-sound
figure). Writes the wall-clock time (CLOCK_REALTIME, ns) of every fire press, one a line, taken
as the press has reached the X server."""
import ctypes
import sys
import time

x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


def main():
    seconds = float(sys.argv[1])
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("sound_play: no X display")
    codes = {name: x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
             for name in ("Control_L", "Alt_L", "Left", "Right")}

    def key(name, down):
        xtst.XTestFakeKeyEvent(display, codes[name], 1 if down else 0, 0)
        x11.XSync(display, 0)  # the server has it when this returns

    presses = []
    start = time.monotonic()
    beat = 0
    while time.monotonic() - start < seconds:
        at = start + beat * 0.5
        time.sleep(max(0.0, at - time.monotonic()))
        if beat % 12 == 0:
            key("Left", False)
            key("Right", True)
        elif beat % 12 == 6:
            key("Right", False)
            key("Left", True)
        if beat % 12 == 3:
            key("Alt_L", True)
        elif beat % 12 == 5:
            key("Alt_L", False)
        key("Control_L", True)
        presses.append(time.time_ns())
        time.sleep(0.08)
        key("Control_L", False)
        beat += 1
    for name in ("Left", "Right", "Alt_L"):
        key(name, False)
    with open(sys.argv[2], "w") as out:
        out.writelines(f"{t}\n" for t in presses)


main()
