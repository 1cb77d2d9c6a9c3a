"""Shared harness for the desktop tests: a private Xvfb, a private copy of the game, and the
means to look at its windows (place, outline, pixels) and to drive it with XTEST.

Standard library and python3-xlib only. Every test script is run as
    /usr/bin/python3 test_x.py --exe <path to gorotta> --out <folder for screenshots>
"""

import argparse
import atexit
import ctypes
import os
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

from Xlib import X, XK, Xatom, display, error
from Xlib.ext import randr, shape, xtest
from Xlib.protocol import event, rq

ASSETS = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", "assets"))
POLL = 0.01  # seconds between two looks at the screen

EXE = None  # set by main() from --exe
OUT = None  # set by main() from --out

# --------------------------------------------------------------------------------------------
# The pictures, and their outlines as sets of (x, y) pixels: a pixel that is not pure white
# belongs to the figure.

WHITE = (255, 255, 255)


def load_bmp(path):
    """(width, height, rows) of an uncompressed Windows bitmap; rows[y][x] = (r, g, b)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"BM":
        raise ValueError(path + ": not a bitmap")
    offset = struct.unpack_from("<I", data, 10)[0]
    header_size, width, height, _, bpp, compression = struct.unpack_from("<IiiHHI", data, 14)
    if compression != 0 or bpp not in (4, 8, 24, 32):
        raise ValueError("%s: unsupported bitmap (%d bpp, compression %d)" % (path, bpp, compression))
    palette = []
    if bpp <= 8:
        colours = struct.unpack_from("<I", data, 46)[0] or (1 << bpp)
        base = 14 + header_size
        palette = [(data[base + 4 * i + 2], data[base + 4 * i + 1], data[base + 4 * i])
                   for i in range(colours)]
    stride = (width * bpp + 31) // 32 * 4
    rows = []
    for y in range(abs(height)):
        stored = abs(height) - 1 - y if height > 0 else y  # bottom-up unless height < 0
        line = data[offset + stored * stride: offset + (stored + 1) * stride]
        row = []
        for x in range(width):
            if bpp == 4:
                byte = line[x // 2]
                row.append(palette[(byte >> 4) if x % 2 == 0 else (byte & 15)])
            elif bpp == 8:
                row.append(palette[line[x]])
            else:
                n = bpp // 8
                row.append((line[x * n + 2], line[x * n + 1], line[x * n]))
        rows.append(row)
    return width, abs(height), rows


_pictures = {}


def picture(index):
    if index not in _pictures:
        _pictures[index] = load_bmp(os.path.join(ASSETS, "pic%02d.bmp" % index))
    return _pictures[index]


def outline(index):
    """The figure pixels of picture `index`."""
    width, height, rows = picture(index)
    return frozenset((x, y) for y in range(height) for x in range(width) if rows[y][x] != WHITE)


_outlines = None


def pose_of(pixels):
    """The picture index whose outline is exactly `pixels`, or None."""
    global _outlines
    if _outlines is None:
        _outlines = {}
        for i in range(14):
            _outlines.setdefault(outline(i), i)
    return _outlines.get(pixels)


def rects_to_pixels(rects):
    return frozenset((x, y) for (rx, ry, w, h) in rects
                     for y in range(ry, ry + h) for x in range(rx, rx + w))


# --------------------------------------------------------------------------------------------
# The program's icon at its sizes, as the build makes them for installing (tools/pngicons)

ICON_SIZES = (16, 32, 48, 64, 128)


def read_png(path):
    """(width, height, rows) of an 8-bit RGBA PNG without interlace or filters, as the build
    writes them, every chunk's checksum checked; rows[y][x] = (r, g, b, a)."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path + ": not a PNG"
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        body = data[pos + 8:pos + 8 + length]
        assert zlib.crc32(kind + body) == struct.unpack_from(">I", data, pos + 8 + length)[0]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert (depth, colour, interlace) == (8, 6, 0), path + ": not 8-bit RGBA"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    rows = []
    for y in range(height):
        line = raw[y * (4 * width + 1):(y + 1) * (4 * width + 1)]
        assert line[0] == 0, path + ": a filtered row"
        rows.append([tuple(line[1 + 4 * x:5 + 4 * x]) for x in range(width)])
    return width, height, rows


CLEAR = (0, 0, 0, 0)


def clear_background(rows):
    """RGB rows as the icons carry them: the picture's background (its top-left pixel)
    see-through, every other pixel opaque."""
    background = rows[0][0]
    return [[CLEAR if p == background else p + (255,) for p in row] for row in rows]


def program_icon(size):
    """The RGBA rows of the installed icon of `size` pixels, from the build folder."""
    return read_png(os.path.join(OUT, "data", "icons", str(size), "org.gorotta.Gorotta.png"))[2]


def icon_mismatch(desktop, window):
    """What is wrong with `window`'s _NET_WM_ICON against the program's icon at every one of
    its sizes, or None when it is exactly that."""
    prop = window.get_full_property(desktop.atom("_NET_WM_ICON"), Xatom.CARDINAL)
    if prop is None:
        return "no _NET_WM_ICON"
    values, found = list(prop.value), {}
    while len(values) >= 2:
        width, height = values[0], values[1]
        found[(width, height)] = values[2:2 + width * height]
        values = values[2 + width * height:]
    if sorted(found) != [(n, n) for n in ICON_SIZES]:
        return "sizes %r" % sorted(found)
    for size in ICON_SIZES:
        expected = [a << 24 | r << 16 | g << 8 | b for row in program_icon(size)
                    for (r, g, b, a) in row]
        if found[(size, size)] != expected:
            wrong = sum(1 for a, b in zip(found[(size, size)], expected) if a != b)
            return "%d of the %dx%d pixels differ" % (wrong, size, size)
    return None


# --------------------------------------------------------------------------------------------
# Processes: everything we start dies with us, even when ctest kills us.

_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)
_children = []


def _die_with_parent():
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _spawn(args, preexec_fn=_die_with_parent, **kwargs):
    proc = subprocess.Popen(args, preexec_fn=preexec_fn, **kwargs)
    _children.append(proc)
    return proc


def _kill(proc):
    if proc.poll() is None:
        proc.kill()
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass


@atexit.register
def _kill_all():
    for proc in _children:
        _kill(proc)


def _on_term(signum, frame):
    _kill_all()
    sys.exit(128 + signum)


signal.signal(signal.SIGTERM, _on_term)


# --------------------------------------------------------------------------------------------
# Waiting


DIALOGS = "libgorotta-dialogs.so"  # the game's dialogs, loaded from beside it at the first one


def copy_game(exe, path):
    """A copy of the game at `path`, with its dialogs' library beside it, as an unpacked copy
    has them (the Windows game has its dialogs in itself)."""
    shutil.copy2(exe, path)
    if not exe.endswith(".exe"):
        shutil.copy2(os.path.join(os.path.dirname(exe), DIALOGS),
                     os.path.join(os.path.dirname(path), DIALOGS))
    return path


class Timeout(AssertionError):
    pass


def wait_for(condition, timeout, what):
    """Polls `condition` until it returns something true; returns that, or fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Timeout("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(POLL)


# --------------------------------------------------------------------------------------------
# The X server


class _SetMonitor(rq.Request):
    # python-xlib's own set_monitor cannot pack its argument, so the request is spelled out.
    _request = rq.Struct(
        rq.Card8("opcode"), rq.Opcode(43), rq.RequestLength(), rq.Window("window"),
        rq.Card32("name"), rq.Bool("primary"), rq.Bool("automatic"), rq.LengthOf("outputs", 2),
        rq.Int16("x"), rq.Int16("y"), rq.Card16("width"), rq.Card16("height"),
        rq.Card32("width_mm"), rq.Card32("height_mm"), rq.List("outputs", rq.Card32Obj))


class Monitor:
    def __init__(self, name, x, y, width, height, primary=False):
        self.name, self.x, self.y, self.width, self.height = name, x, y, width, height
        self.primary = primary


TINT2_STOCK = "/etc/xdg/tint2/tint2rc"


class Panel:
    """A tint2 panel as tint2 comes, but along `edge` of RandR monitor `monitor` (tint2 counts
    them from 1 in the order the server lists them; "all" puts one on each), `size` pixels
    deep. Panel() is tint2's own: at the bottom of every monitor, 30 pixels."""

    def __init__(self, edge="bottom", size=30, monitor="all"):
        self.edge, self.size, self.monitor = edge, size, monitor
        self.proc = None
        self.config = None

    def write_config(self):
        along = "vertical" if self.edge in ("left", "right") else "horizontal"
        with open(TINT2_STOCK) as f:
            text = f.read()
        for key, value in [("panel_size", "100%% %d" % self.size),
                           ("panel_position", "%s center %s" % (self.edge, along)),
                           ("panel_monitor", self.monitor)]:
            text = re.sub(r"(?m)^%s = .*$" % key, "%s = %s" % (key, value), text)
        with open(self.config, "w") as f:
            f.write(text)


class Desktop:
    """A private Xvfb with a work area and no window manager (see start_window_manager, or
    `window_manager` with its `panels`).

    With `monitors`, the one screen is cut into RandR monitors (Qt then sees one QScreen per
    monitor); the first one listed takes the screen's output. `resources` go into the root's
    RESOURCE_MANAGER (Xft.dpi and the like), as xrdb puts them.
    """

    crowd = frozenset()  # ids of windows made only to be many, never the game's

    def __init__(self, size=(1024, 768), workarea=(0, 0, 1024, 728), monitors=None, depth=24,
                 window_manager=False, panels=None, resources=None, i3=False):
        self.size, self.depth = size, depth
        self.helpers = []  # the window manager and the panel, once started
        self.panels = []
        self._homes = []
        read_end, write_end = os.pipe()
        self.log = tempfile.TemporaryFile()
        # -displayfd picks a free display number and tells it once the server accepts clients;
        # -noreset keeps the root's properties when the last client leaves; a white root makes
        # the figures stand out in the screenshots and shows wherever a shape lets it through.
        self.proc = _spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0",
                            "%dx%dx%d" % (size + (depth,)), "-wr", "-noreset", "-nolisten", "tcp"],
                           pass_fds=[write_end], stdout=self.log, stderr=self.log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            if select.select([read_end], [], [], 0.1)[0]:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break  # the server went away
                number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            _kill(self.proc)
            raise RuntimeError("Xvfb did not start: " + self.server_log())
        self.name = ":" + number.decode().strip()
        self.d = display.Display(self.name)
        self.root = self.d.screen().root
        self.root.change_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL, 32, list(workarea))
        # The server reports every top-level window's creation, moves and maps, in order.
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.events = []  # [(kind, window id, (x, y, width, height) or None)]
        if monitors:
            self._set_monitors(monitors)
        if resources:
            self.root.change_property(Xatom.RESOURCE_MANAGER, Xatom.STRING, 8,
                                      resources.encode())
        self.d.sync()
        if window_manager:
            self.start_window_manager(panels)
        if i3:
            self.start_i3()

    def server_log(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-2000:]

    def atom(self, name):
        return self.d.intern_atom(name)

    def drain(self):
        """Moves the events the server has sent into `events`."""
        while self.d.pending_events():
            e = self.d.next_event()
            if e.type in (X.CreateNotify, X.ConfigureNotify):
                self.events.append(("configure", e.window.id, (e.x, e.y, e.width, e.height)))
            elif e.type in (X.MapNotify, X.UnmapNotify, X.DestroyNotify):
                kind = {X.MapNotify: "map", X.UnmapNotify: "unmap", X.DestroyNotify: "destroy"}
                self.events.append((kind[e.type], e.window.id, None))

    def geometry_at_first_map(self, window):
        """{window id: (x, y, width, height)} of every top-level window at the moment the
        server first mapped `window`, or None if it has not been mapped yet."""
        self.drain()
        geometry = {}
        for kind, wid, value in self.events:
            if kind == "configure":
                geometry[wid] = value
            elif kind == "map" and wid == window.id:
                return geometry
        return None

    def _set_monitors(self, monitors):
        output = randr.get_screen_resources(self.root).outputs[0]
        opcode = self.d.display.get_extension_major(randr.extname)
        for i, m in enumerate(monitors):
            _SetMonitor(display=self.d.display, opcode=opcode, window=self.root,
                        name=self.atom(m.name), primary=m.primary, automatic=False,
                        x=m.x, y=m.y, width=m.width, height=m.height,
                        width_mm=m.width * 254 // 960, height_mm=m.height * 254 // 960,
                        outputs=[output] if i == 0 else [])
        self.d.sync()

    def start_window_manager(self, panels=None):
        """Starts openbox and the tint2 `panels` (by default tint2's own, at the bottom edge),
        as a user's desktop has them; returns once all are at work. Their processes are in
        `helpers`."""
        panels = [Panel()] if panels is None else list(panels)
        home = tempfile.mkdtemp(prefix="gorotta-wm-")
        self._homes.append(home)
        env = game_env(self.name)
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        check = self.atom("_NET_SUPPORTING_WM_CHECK")
        # The window manager keeps the work area from now on.
        self.root.delete_property(self.atom("_NET_WORKAREA"))
        self.d.sync()
        self.helpers.append(_spawn(["openbox", "--sm-disable"], env=env, stdout=self.log,
                                   stderr=self.log))
        wait_for(lambda: self.root.get_full_property(check, Xatom.WINDOW) and self.workarea(),
                 20, "openbox")
        for panel in panels:
            panel.config = os.path.join(home, "tint2rc.%d" % len(self.panels))
            panel.write_config()
            panel.proc = _spawn(["tint2", "-c", panel.config], env=env, stdout=self.log,
                                stderr=self.log)
            self.helpers.append(panel.proc)
            self.panels.append(panel)
        if panels:
            # The panels are at work once their struts are up (and the window manager has
            # taken them off the work area).
            wait_for(lambda: len(self.struts()) >= len(panels) and self.workarea() != self._full(),
                     20, "the tint2 panels")
        self.d.sync()

    def start_i3(self):
        """Starts i3 with an i3bar at the bottom of every monitor, as i3's own configuration has
        it; returns once the bars are up."""
        home = tempfile.mkdtemp(prefix="gorotta-i3-")
        self._homes.append(home)
        config = os.path.join(home, "config")
        with open(config, "w") as f:
            f.write("# i3 config file (v4)\nfont pango:monospace 8\n"
                    "bar {\n  position bottom\n  status_command true\n  tray_output none\n}\n")
        env = game_env(self.name)
        env.update(HOME=home, XDG_RUNTIME_DIR=home)
        self.root.delete_property(self.atom("_NET_WORKAREA"))
        self.d.sync()
        self.helpers.append(_spawn(["i3", "-c", config], env=env, stdout=self.log,
                                   stderr=self.log))
        wait_for(self.bar_tops, 20, "i3bar")

    def bar_tops(self):
        """The top edges of the i3bars, in root coordinates, once i3 has framed them."""
        tops = []
        for frame in self.top_levels():
            try:
                for child in frame.query_tree().children:
                    if child.get_wm_class() and child.get_wm_class()[1] == "i3bar" and \
                            child.get_attributes().map_state == X.IsViewable:
                        tops.append(self.root.translate_coords(child, 0, 0).y)
            except error.XError:
                continue
        return sorted(tops)

    def _full(self):
        return [0, 0, self.size[0], self.size[1]]

    def struts(self):
        """{window id: _NET_WM_STRUT_PARTIAL} of the top-level clients that have one."""
        listed = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        ids = list(listed.value) if listed else [w.id for w in self.top_levels()]
        found = {}
        for wid in ids:
            try:
                window = self.d.create_resource_object("window", wid)
                prop = window.get_full_property(self.atom("_NET_WM_STRUT_PARTIAL"),
                                                Xatom.CARDINAL)
            except error.XError:
                continue
            if prop is not None:
                found[wid] = tuple(prop.value)
        return found

    def resize_panel(self, index, size):
        """Makes panel `index` `size` pixels deep; returns once its strut says so."""
        panel = self.panels[index]
        before = set(self.struts().values())
        panel.size = size
        panel.write_config()
        panel.proc.send_signal(signal.SIGUSR1)  # tint2 reads its configuration again
        wait_for(lambda: self.struts() and set(self.struts().values()) != before, 10,
                 "the panel's new strut")

    def remove_panel(self, index):
        _kill(self.panels[index].proc)

    def set_resolution(self, width, height):
        """Gives the screen a new size through RandR, as a user's display settings do."""
        env = game_env(self.name)
        output = randr.get_screen_resources(self.root).outputs[0]
        name = randr.get_output_info(self.root, output, 0).name
        mode = "%dx%d" % (width, height)
        for args in (["--newmode", mode, "0", str(width), "0", "0", "0", str(height), "0", "0",
                      "0"], ["--addmode", name, mode], ["--output", name, "--mode", mode]):
            subprocess.run(["xrandr"] + args, env=env, check=True, capture_output=True)
        self.size = (width, height)

    def workarea(self):
        prop = self.root.get_full_property(self.atom("_NET_WORKAREA"), Xatom.CARDINAL)
        return list(prop.value[:4]) if prop is not None else None

    def close(self):
        try:
            self.d.close()
        except Exception:
            pass
        for proc in self.helpers:
            _kill(proc)
        _kill(self.proc)
        self.log.close()
        for home in self._homes:
            shutil.rmtree(home, ignore_errors=True)

    # ---- windows

    def top_levels(self):
        try:
            return self.root.query_tree().children
        except error.XError:
            return []

    def clients(self):
        """The windows a window manager has put into its frames."""
        listed = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), Xatom.WINDOW)
        return [self.d.create_resource_object("window", wid) for wid in listed.value] \
            if listed else []

    def title(self, window):
        try:
            prop = window.get_full_property(self.atom("_NET_WM_NAME"), self.atom("UTF8_STRING"))
            if prop is not None and prop.value:
                value = prop.value
                return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
            name = window.get_wm_name()
            return name.decode("latin-1") if isinstance(name, bytes) else (name or "")
        except error.XError:
            return ""

    def find(self, title):
        """The top-level window called `title` (the viewable one if there are several); under a
        window manager, the client inside its frame."""
        found = [w for w in self.top_levels() + self.clients()
                 if w.id not in self.crowd and self.title(w) == title]
        viewable = [w for w in found if self.viewable(w)]
        return (viewable or found or [None])[0]

    def top_level_of(self, window):
        """The child of the root that holds `window`: the window manager's frame around it, or
        `window` itself where it has none; None once it is gone."""
        try:
            while True:
                parent = window.query_tree().parent
                if parent.id == self.root.id:
                    return window
                window = parent
        except error.XError:
            return None

    def frame_of(self, window):
        """(x, y, width, height) on the root of the window manager's frame around `window`, or
        of `window` itself where it has none."""
        g = self.top_level_of(window).get_geometry()
        return g.x, g.y, g.width, g.height

    def viewable(self, window):
        try:
            return window.get_attributes().map_state == X.IsViewable
        except error.XError:
            return False

    def viewable_windows(self):
        return [w for w in self.top_levels() if self.viewable(w)]

    def state(self, window):
        """WindowState of `window`, or None if it is gone."""
        try:
            geometry = window.get_geometry()
            origin = self.root.translate_coords(window, 0, 0)
            viewable = window.get_attributes().map_state == X.IsViewable
            reply = window.shape_get_rectangles(shape.SK.Bounding)
        except error.XError:
            return None
        rects = tuple((r.x, r.y, r.width, r.height) for r in reply.rectangles)
        return WindowState(origin.x, origin.y, geometry.width, geometry.height, viewable, rects)

    def snapshot(self, windows):
        """{name: WindowState} of several windows, read while the server serves no one else."""
        self.d.grab_server()
        try:
            return {name: self.state(w) for name, w in windows.items()}
        finally:
            self.d.ungrab_server()
            self.d.flush()

    # ---- pixels

    def rgb(self, x, y, width, height):
        """Screen contents as rows of (r, g, b) bytes, from a 24-bit or a 16-bit screen."""
        data = self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
        stride = len(data) // height if height else 0
        rgb = bytearray(width * height * 3)
        if stride == width * 4:  # 32-bit pixels, least significant byte first
            rgb[0::3], rgb[1::3], rgb[2::3] = data[2::4], data[1::4], data[0::4]
        elif stride >= width * 2 and self.depth == 16:  # 5-6-5, rows padded to 32 bits
            for row in range(height):
                for col in range(width):
                    i = row * stride + 2 * col
                    v = data[i] | data[i + 1] << 8
                    r, g, b = v >> 11, (v >> 5) & 63, v & 31
                    o = 3 * (row * width + col)
                    rgb[o:o + 3] = bytes((r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2))
        else:
            raise AssertionError("unexpected image format: %d bytes" % len(data))
        return rgb

    def pixels(self, x, y, width, height):
        """Screen contents: a function (px, py) -> (r, g, b) in root coordinates."""
        rgb = self.rgb(x, y, width, height)

        def at(px, py):
            i = ((py - y) * width + (px - x)) * 3
            return tuple(rgb[i:i + 3])
        return at

    def screenshot(self, path, area=None):
        """Writes the whole screen, or the (x, y, width, height) `area` of it (shapes applied,
        as a user sees it) as a PNG."""
        x, y, width, height = area or (0, 0) + tuple(self.size)
        return write_png(path, width, height, self.rgb(x, y, width, height))

    # ---- input

    def keycode(self, name):
        code = self.d.keysym_to_keycode(XK.string_to_keysym(name))
        if not code:
            raise AssertionError("no keycode for " + name)
        return code

    def key_down(self, name):
        xtest.fake_input(self.d, X.KeyPress, self.keycode(name))
        self.d.sync()

    def key_up(self, name):
        xtest.fake_input(self.d, X.KeyRelease, self.keycode(name))
        self.d.sync()

    def tap(self, name, hold=0.005):
        self.key_down(name)
        time.sleep(hold)
        self.key_up(name)

    def click(self, x, y, button=1):
        xtest.fake_input(self.d, X.MotionNotify, x=x, y=y)
        self.d.sync()
        time.sleep(0.02)
        xtest.fake_input(self.d, X.ButtonPress, button)
        self.d.sync()
        time.sleep(0.02)
        xtest.fake_input(self.d, X.ButtonRelease, button)
        self.d.sync()

    def client_message(self, window, kind, data):
        """What a pager or the window's own program asks of the window manager."""
        message = event.ClientMessage(window=window, client_type=self.atom(kind),
                                      data=(32, (data + [0] * 5)[:5]))
        self.root.send_event(message,
                             event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
        self.d.sync()

    def set_fullscreen(self, window, on):
        self.client_message(window, "_NET_WM_STATE",
                            [1 if on else 0, self.atom("_NET_WM_STATE_FULLSCREEN")])

    def is_fullscreen(self, window):
        prop = window.get_full_property(self.atom("_NET_WM_STATE"), Xatom.ATOM)
        return prop is not None and self.atom("_NET_WM_STATE_FULLSCREEN") in prop.value

    def active(self):
        prop = self.root.get_full_property(self.atom("_NET_ACTIVE_WINDOW"), Xatom.WINDOW)
        return prop.value[0] if prop is not None and len(prop.value) else 0

    def close_window(self, window):
        """What a window manager does when the user closes a window."""
        protocols = window.get_wm_protocols() or []
        delete = self.atom("WM_DELETE_WINDOW")
        if delete not in protocols:
            raise AssertionError("the window does not take WM_DELETE_WINDOW")
        message = event.ClientMessage(window=window, client_type=self.atom("WM_PROTOCOLS"),
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=0)
        self.d.sync()


def write_png(path, width, height, rgb):
    """Writes `rgb` (8-bit red, green, blue, row after row) as a PNG file; returns `path`."""
    stride = width * 3
    raw = b"".join(b"\0" + rgb[row * stride:(row + 1) * stride] for row in range(height))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)
    return path


class WindowState:
    __slots__ = ("x", "y", "width", "height", "viewable", "rects")

    def __init__(self, x, y, width, height, viewable, rects):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.viewable, self.rects = viewable, rects

    @property
    def pixels(self):
        return _pixels_of(self.rects)

    @property
    def pose(self):
        return pose_of(self.pixels)

    def key(self):
        return (self.x, self.y, self.width, self.height, self.viewable, self.rects)

    def __eq__(self, other):
        return isinstance(other, WindowState) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def __repr__(self):
        return "<%s %d,%d %dx%d pose %s>" % ("shown" if self.viewable else "hidden", self.x,
                                             self.y, self.width, self.height, self.pose)


_pixel_cache = {}


def _pixels_of(rects):
    if rects not in _pixel_cache:
        _pixel_cache[rects] = rects_to_pixels(rects)
    return _pixel_cache[rects]


# --------------------------------------------------------------------------------------------
# The game

GAME_WINDOWS = ("Form1", "Form2", "Form3", "Form4", "Form5")


def game_env(display_name):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM",
                        "XAUTHORITY")}
    env.setdefault("LANG", "C.UTF-8")
    if display_name is not None:
        env["DISPLAY"] = display_name
    return env


class Game:
    """A private copy of the executable in a fresh folder (so its gorotta.ini is its own),
    running on `desktop`.

    With copy=False the executable runs where it is (an installed copy); `args` go on its
    command line; with display_in_env=False it finds no DISPLAY in its environment; `env`
    adds to its environment. With unprivileged=True it runs as the user nobody, as an
    installed copy does: its folder is not writable to it, and its home (HOME and
    XDG_CONFIG_HOME, `config`) is a fresh folder of its own. `launcher` goes before the
    executable on the command line (an emulator), and `name` is the copy's file name. The
    fresh folder is made in `within`, a temporary folder unless given."""

    NOBODY = 65534

    def __init__(self, desktop, exe=None, ini=None, args=(), copy=True, display_in_env=True,
                 env=None, unprivileged=False, launcher=(), name="gorotta", within=None):
        self.desktop = desktop
        self.folder = tempfile.mkdtemp(prefix="gorotta-desktop-", dir=within)
        self.config = None
        if unprivileged:
            os.chmod(self.folder, 0o755)
            home = os.path.join(self.folder, "home")
            os.mkdir(home, 0o700)
            os.chown(home, self.NOBODY, self.NOBODY)
            self.config = os.path.join(home, ".config")
            env = dict(env or {}, HOME=home, XDG_CONFIG_HOME=self.config)
        if copy:
            self.exe = os.path.join(self.folder, name)
            copy_game(exe or EXE, self.exe)
        else:
            self.exe = exe or EXE
        self.ini = os.path.splitext(self.exe)[0] + ".ini"
        if ini is not None:
            with open(self.ini, "w") as f:
                f.write(ini)
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(game_env(desktop.name if display_in_env else None), **(env or {}))
        env["XDG_RUNTIME_DIR"] = runtime
        self.stdout = open(os.path.join(self.folder, "stdout"), "w+")
        self.stderr = open(os.path.join(self.folder, "stderr"), "w+")
        preexec = _die_with_parent
        if unprivileged:
            os.chown(runtime, self.NOBODY, self.NOBODY)

            def preexec():
                _die_with_parent()
                os.setgroups([])
                os.setgid(self.NOBODY)
                os.setuid(self.NOBODY)
        self.proc = _spawn([*launcher, self.exe, *args], cwd=self.folder, env=env,
                           stdout=self.stdout, stderr=self.stderr, preexec_fn=preexec)
        self.windows = {}

    def output(self):
        self.stderr.flush()
        self.stderr.seek(0)
        return self.stderr.read()[-3000:]

    def alive(self):
        return self.proc.poll() is None

    def wait_windows(self, names=GAME_WINDOWS, timeout=20):
        """Finds the game's windows by title and waits until Form1 is on the screen."""
        def found():
            if not self.alive():
                raise AssertionError("the game ended early with status %s; stderr:\n%s"
                                     % (self.proc.returncode, self.output()))
            for name in names:
                if name not in self.windows:
                    w = self.desktop.find(name)
                    if w is not None:
                        self.windows[name] = w
            return (all(n in self.windows for n in names)
                    and self.desktop.viewable(self.windows["Form1"]))
        wait_for(found, timeout, "the game windows %s" % ", ".join(names))
        return self.windows

    def snapshot(self, names=GAME_WINDOWS):
        return self.desktop.snapshot({n: self.windows[n] for n in names})

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("the game did not end within %.0f s" % timeout)

    def read_ini(self):
        if not os.path.exists(self.ini):
            return None
        with open(self.ini, encoding="latin-1") as f:
            return f.read()

    def close(self):
        _kill(self.proc)
        self.stdout.close()
        self.stderr.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def ini_value(text, section, key):
    """The value of `key` in `[section]` of an initialisation file's text, or None."""
    current = None
    for line in (text or "").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1].strip().lower()
        elif current == section.lower() and "=" in line:
            k, v = line.split("=", 1)
            if k.strip().lower() == key.lower():
                return v.strip()
    return None


# --------------------------------------------------------------------------------------------
# Watching a sequence of states


class Recorder:
    """Polls a game's windows and keeps the states they pass through.

    The game changes several properties per tick, and a look can fall between two of its
    requests; `stable()` drops every state that lasted less than `settle` seconds, which
    leaves one state per tick (a tick is about 150 ms).
    """

    def __init__(self, game, names=GAME_WINDOWS, settle=0.04):
        self.game, self.names, self.settle = game, names, settle
        self.changes = []  # [(time, {name: WindowState})]

    def poll(self):
        self.game.desktop.drain()
        snap = self.game.snapshot(self.names)
        now = time.monotonic()
        if not self.changes or self.changes[-1][1] != snap:
            self.changes.append((now, snap))
        self.last_poll = now
        return snap

    def run(self, seconds=None, until=None, timeout=10, what="a condition"):
        """Polls for `seconds`, or until `until(self)` is true, whichever comes first; with
        no `seconds`, fails if `until` has not come true after `timeout`."""
        start = time.monotonic()
        while True:
            self.poll()
            elapsed = time.monotonic() - start
            if seconds is not None and elapsed >= seconds:
                return
            if until is not None and until(self):
                return
            if seconds is None and elapsed > timeout:
                raise Timeout("timed out after %.1f s waiting for %s; states seen:\n%s"
                              % (timeout, what, self.describe()))
            if not self.game.alive():
                raise AssertionError("the game ended with status %s while waiting for %s"
                                     % (self.game.proc.returncode, what))
            time.sleep(POLL)

    def mark(self):
        """A place in the record, for stable(since=...): the state now current."""
        return len(self.changes) - 1

    def stable(self, name=None, since=0, until=None):
        """The states that lasted at least `settle` (the latest one counts if it has so far),
        from the record's place `since` to `until` (both included); of window `name` only, if
        given."""
        changes = self.changes[since:None if until is None else until + 1]
        result = []
        for i, (t, snap) in enumerate(changes):
            following = since + i + 1
            end = self.changes[following][0] if following < len(self.changes) else self.last_poll
            if end - t >= self.settle or i + 1 == len(changes):
                value = snap if name is None else snap[name]
                if not result or result[-1] != value:
                    result.append(value)
        return result

    def latest(self, name):
        return self.changes[-1][1][name]

    def describe(self, name=None, limit=40):
        lines = []
        for t, snap in self.changes[-limit:]:
            t0 = self.changes[0][0]
            parts = ["%s=%r" % (n, s) for n, s in snap.items() if name is None or n == name]
            lines.append("  %+.3f %s" % (t - t0, " ".join(parts)))
        return "\n".join(lines)


# --------------------------------------------------------------------------------------------
# Running a test script


class DesktopTest(unittest.TestCase):
    """Starts a fresh desktop and game for each test; both go away afterwards, also on failure."""

    desktop_args = {}

    def start(self, ini=None, env=None, game_args=None, before_game=None, **desktop_args):
        """`game_args`: more keyword arguments for Game; `before_game(desktop)` runs before the
        game starts."""
        args = dict(self.desktop_args)
        args.update(desktop_args)
        self.desktop = Desktop(**args)
        self.addCleanup(self.desktop.close)
        if before_game:
            before_game(self.desktop)
        self.game = Game(self.desktop, ini=ini, env=env, **(game_args or {}))
        self.addCleanup(self.game.close)
        self.addCleanup(self._no_x_error, self.game)
        self.addCleanup(self._report_stderr, self.game)
        return self.game.wait_windows()

    def _no_x_error(self, game):
        # Errors on the game's own windows are named, never ignored: there must be none.
        self.assertNotIn("gorotta: X error", game.output())

    @staticmethod
    def _report_stderr(game):
        # What the game said helps to read a failure.
        text = game.output()
        if text.strip():
            sys.stderr.write("--- game stderr ---\n%s\n" % text)

    def screenshot(self, name):
        return self.desktop.screenshot(os.path.join(OUT, name))


def main():
    global EXE, OUT
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--out", required=True)
    args, rest = parser.parse_known_args()
    EXE = os.path.abspath(args.exe)
    OUT = os.path.abspath(args.out)
    if not os.access(EXE, os.X_OK):
        sys.exit("no executable at " + EXE)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
