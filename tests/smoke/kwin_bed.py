"""What the KWin smoke run asks of KWin over D-Bus.
  kwin_bed.py shot FILE.png W H   the screen's W x H from its top left corner, through
                                  org.kde.KWin.ScreenShot2, as a PNG
  kwin_bed.py windows             every window KWin manages, a line each, from a KWin script:
                                  "CAPTION|x11 or wayland|frame x y w h|inside x y w h|area x y w h"
                                  (inside: a Wayland window's own surface, within the frame
                                  KWin draws round it; area: where KWin places windows, less
                                  its panels)
Runs with Debian's own python3 (for python3-dbus).
"""
import os
import struct
import sys
import tempfile
import threading
import zlib

import dbus


def write_png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def shot(path, width, height):
    bus = dbus.SessionBus()
    shots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"), "org.kde.KWin.ScreenShot2")
    read_end, write_end = os.pipe()
    chunks = []

    def drain():
        while True:
            data = os.read(read_end, 1 << 16)
            if not data:
                return
            chunks.append(data)

    reader = threading.Thread(target=drain)
    reader.start()
    reply = shots.CaptureArea(0, 0, dbus.UInt32(width), dbus.UInt32(height), {"native-resolution": True},
                              dbus.types.UnixFd(write_end))
    os.close(write_end)
    reader.join(10)
    data = b"".join(chunks)
    width, height, stride = int(reply["width"]), int(reply["height"]), int(reply["stride"])
    # QImage's 32-bit formats: B, G, R, A in memory.
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    write_png(path, width, height, rows)


SCRIPT = r"""
function box(r) { return [Math.round(r.x), Math.round(r.y), Math.round(r.width), Math.round(r.height)].join(" "); }
var clients = workspace.clientList();
for (var i = 0; i < clients.length; ++i) {
    var c = clients[i];
    if (!c.normalWindow) continue;
    callDBus("org.zorvath.KWinBed", "/", "org.zorvath.KWinBed", "window",
             [c.caption, c.windowId === undefined ? "wayland" : "x11", "frame " + box(c.frameGeometry),
              "inside " + box(c.bufferGeometry), "area " + box(workspace.clientArea(KWin.PlacementArea, c))].join("|"));
}
callDBus("org.zorvath.KWinBed", "/", "org.zorvath.KWinBed", "window", "end");
"""


def windows():
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    lines = []

    class Report(dbus.service.Object):
        @dbus.service.method("org.zorvath.KWinBed", in_signature="s")
        def window(self, line):
            if line == "end":
                loop.quit()
            else:
                lines.append(line)

    name = dbus.service.BusName("org.zorvath.KWinBed", bus)
    Report(bus, "/")
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
        f.write(SCRIPT)
    scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"), "org.kde.kwin.Scripting")
    plugin = f.name  # (a script loaded without a name is known by its file's)
    scripting.loadScript(f.name)
    scripting.start()  # runs the scripts loaded and not yet running
    GLib.timeout_add(5000, loop.quit)
    loop.run()
    scripting.unloadScript(plugin)
    os.unlink(f.name)
    del name
    for line in lines:
        print(line)


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "shot":
        shot(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif len(sys.argv) == 2 and sys.argv[1] == "windows":
        windows()
    else:
        sys.exit(__doc__)
