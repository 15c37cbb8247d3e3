"""Keys for the GNOME smoke run, typed as a keyboard on mutter's seat (its remote-desktop D-Bus
interface), and a look at the X server's keyboard grab.

Reads one command a line on standard input and answers each with one line:
  key CODE down|up   presses or releases the key of that evdev code: "ok"
  grab               whether an X client holds the keyboard of $DISPLAY: "held" or "free"
It answers "ready" once the remote-desktop session has started; the session lasts as long as the
program (mutter ends it when its D-Bus client goes).
Runs with Debian's own python3 (for python3-dbus).
"""
import ctypes
import sys

import dbus

BUS_NAME = "org.gnome.Mutter.RemoteDesktop"


def start_session():
    bus = dbus.SessionBus()
    desktop = bus.get_object(BUS_NAME, "/org/gnome/Mutter/RemoteDesktop")
    path = desktop.CreateSession(dbus_interface=BUS_NAME)
    session = dbus.Interface(bus.get_object(BUS_NAME, path), BUS_NAME + ".Session")
    session.Start()
    return session


class XKeyboard:
    """Tries to take the X keyboard for a moment: AlreadyGrabbed while another client holds it."""

    GRAB_SUCCESS, ALREADY_GRABBED, GRAB_MODE_ASYNC = 0, 1, 1

    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_int, ctypes.c_ulong]
        self.x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.display = self.x.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def held(self):
        root = self.x.XDefaultRootWindow(self.display)
        got = self.x.XGrabKeyboard(self.display, root, 0, self.GRAB_MODE_ASYNC, self.GRAB_MODE_ASYNC, 0)
        if got == self.GRAB_SUCCESS:
            self.x.XUngrabKeyboard(self.display, 0)
        self.x.XSync(self.display, 0)
        return got == self.ALREADY_GRABBED


def main():
    session = start_session()
    keyboard = XKeyboard()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if len(words) == 3 and words[0] == "key" and words[2] in ("down", "up"):
            session.NotifyKeyboardKeycode(dbus.UInt32(int(words[1])), words[2] == "down")
            print("ok", flush=True)
        elif words == ["grab"]:
            print("held" if keyboard.held() else "free", flush=True)
        else:
            print("unknown command: " + line.strip(), flush=True)


if __name__ == "__main__":
    main()
