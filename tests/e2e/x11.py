"""Reading and driving the X display through the standard command-line tools
(xprop, xwininfo, wmctrl, xdotool, import)."""

from __future__ import annotations

import re
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from image import Image

POLL = 0.2


@dataclass(frozen=True)
class Win:
    id: int
    pid: int
    title: str


@dataclass(frozen=True)
class Geometry:
    x: int
    y: int
    width: int
    height: int

    @property
    def centre(self):
        return (self.x + self.width / 2, self.y + self.height / 2)

    def contains(self, px, py):
        return self.x <= px < self.x + self.width and self.y <= py < self.y + self.height


# A line of `xwininfo -tree`: id, name, optional (instance class), size, relative and absolute
# position.
_TREE_LINE = re.compile(
    r'^\s*(0x[0-9a-f]+) (?:"(.*?)"|\(has no name\)):\s*(?:\("(.*?)" "(.*?)"\))?\s*\(?\)?\s*'
    r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s+\+(-?\d+)\+(-?\d+)')


@dataclass(frozen=True)
class TreeWin:
    id: int
    name: str
    instance: str
    cls: str
    geometry: Geometry


class XSession:
    def __init__(self, env: dict):
        self.env = env
        self.env_for_clients = env
        self.logdir: Path | None = None

    # --- running the tools -------------------------------------------------------------------
    def out(self, *argv, check=False) -> str:
        res = subprocess.run(argv, env=self.env, capture_output=True, timeout=60)
        if check and res.returncode != 0:
            raise AssertionError(f"{argv} failed: {res.stderr.decode(errors='replace')}")
        return res.stdout.decode("utf-8", errors="replace")

    def run_ok(self, *argv) -> bool:
        return subprocess.run(argv, env=self.env, capture_output=True,
                              timeout=60).returncode == 0

    def wait_for(self, probe, what: str, timeout: float = 60.0):
        """Polls `probe` until it returns something truthy; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"gave up waiting for {what}")
            time.sleep(POLL)

    # --- windows -----------------------------------------------------------------------------
    def client_windows(self) -> list[Win]:
        """The window manager's managed top-level windows (including minimised ones)."""
        wins = []
        for line in self.out("wmctrl", "-lp").splitlines():
            parts = line.split(None, 4)
            if len(parts) < 4:
                continue
            title = parts[4] if len(parts) == 5 else ""
            wins.append(Win(int(parts[0], 16), int(parts[2]), title))
        return wins

    def managed_window_of_instance(self, instance: str) -> int | None:
        """The managed top-level window whose WM_CLASS instance name is `instance`."""
        for w in self.client_windows():
            wm_class = self.wm_class(w.id)
            if wm_class and wm_class[0] == instance:
                return w.id
        return None

    def wm_class(self, wid: int) -> tuple[str, str] | None:
        m = re.search(r'WM_CLASS\(STRING\) = "(.*?)", "(.*?)"', self.prop(wid, "WM_CLASS"))
        return (m.group(1), m.group(2)) if m else None

    def active_window(self) -> int | None:
        m = re.search(r"window id # (0x[0-9a-f]+)",
                      self.out("xprop", "-root", "_NET_ACTIVE_WINDOW"))
        return int(m.group(1), 16) if m else None

    def stacking(self) -> list[int]:
        """Managed windows bottom to top."""
        text = self.out("xprop", "-root", "_NET_CLIENT_LIST_STACKING")
        return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", text)]

    def geometry(self, wid: int) -> Geometry:
        info = self.out("xwininfo", "-id", hex(wid), check=True)

        def val(label):
            return int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return Geometry(val("Absolute upper-left X"), val("Absolute upper-left Y"), val("Width"),
                        val("Height"))

    def prop(self, wid: int, *names) -> str:
        return self.out("xprop", "-id", hex(wid), *names)

    def is_minimised(self, wid: int) -> bool:
        text = self.prop(wid, "_NET_WM_STATE", "WM_STATE")
        return "_NET_WM_STATE_HIDDEN" in text or "window state: Iconic" in text

    def is_viewable(self, wid: int) -> bool:
        return "IsViewable" in self.out("xwininfo", "-id", hex(wid))

    def screen_size(self) -> tuple[int, int]:
        info = self.out("xwininfo", "-root", check=True)
        return (int(re.search(r"Width:\s+(\d+)", info).group(1)),
                int(re.search(r"Height:\s+(\d+)", info).group(1)))

    def tree(self) -> list[TreeWin]:
        wins = []
        for line in self.out("xwininfo", "-root", "-tree").splitlines():
            m = _TREE_LINE.match(line)
            if not m:
                continue
            wid, name, inst, cls, w, h, _rx, _ry, ax, ay = m.groups()
            wins.append(TreeWin(int(wid, 16), name or "", inst or "", cls or "",
                                Geometry(int(ax), int(ay), int(w), int(h))))
        return wins

    def root_children(self) -> list[TreeWin]:
        wins = []
        for line in self.out("xwininfo", "-root", "-children").splitlines():
            m = _TREE_LINE.match(line)
            if m:
                wid, name, inst, cls, w, h, _rx, _ry, ax, ay = m.groups()
                wins.append(TreeWin(int(wid, 16), name or "", inst or "", cls or "",
                                    Geometry(int(ax), int(ay), int(w), int(h))))
        return wins

    def window_pid(self, wid: int) -> int | None:
        m = re.search(r"= (\d+)", self.prop(wid, "_NET_WM_PID"))
        return int(m.group(1)) if m else None

    # --- tray ----------------------------------------------------------------------------------
    def tray_panel(self) -> Geometry | None:
        for w in self.tree():
            if w.instance == "panel" and w.cls == "trayer" and w.geometry.width > 10:
                return w.geometry
        return None

    def tray_icons(self, pid: int | None = None) -> list[TreeWin]:
        """Icons embedded in trayer's panel (optionally only those of process `pid`)."""
        panel = self.tray_panel()
        if panel is None:
            return []
        icons = []
        for w in self.tree():
            g = w.geometry
            if w.instance == "panel" or g.width < 8 or not panel.contains(*g.centre):
                continue
            if w.cls in ("trayer", "") and w.instance in ("trayer", ""):
                continue
            if pid is not None and self.window_pid(w.id) != pid:
                continue
            icons.append(w)
        return icons

    def popup_menus(self, pid: int) -> list[TreeWin]:
        """Mapped override-redirect windows of process `pid` (an open menu)."""
        found = []
        for w in self.root_children():
            if w.geometry.width <= 10 or w.geometry.x < -50:
                continue
            info = self.out("xwininfo", "-id", hex(w.id))
            if "Override Redirect State: yes" in info and "IsViewable" in info \
                    and self.window_pid(w.id) == pid:
                found.append(w)
        return found

    # --- input ---------------------------------------------------------------------------------
    def click(self, x: int, y: int, button: int = 1, repeat: int = 1):
        self.out("xdotool", "mousemove", "--sync", str(x), str(y), check=True)
        argv = ["xdotool", "click"]
        if repeat > 1:
            argv += ["--repeat", str(repeat), "--delay", "80"]
        self.out(*argv, str(button), check=True)

    def park_pointer(self):
        w, h = self.screen_size()
        self.out("xdotool", "mousemove", "--sync", str(w // 2), str(h - 5))

    def keys(self, *names):
        self.out("xdotool", "key", "--delay", "60", *names, check=True)

    def minimise(self, wid: int):
        self.out("xdotool", "windowminimize", hex(wid), check=True)

    def activate(self, wid: int):
        self.out("xdotool", "windowactivate", hex(wid))

    def close(self, wid: int):
        """Asks the window manager to close the window, as its close button does."""
        self.out("wmctrl", "-ic", hex(wid), check=True)

    def resize(self, wid: int, width: int, height: int):
        self.out("xdotool", "windowsize", hex(wid), str(width), str(height), check=True)

    # --- pictures ------------------------------------------------------------------------------
    def screenshot(self, wid: int | None = None) -> Image:
        with tempfile.TemporaryDirectory() as tmp:
            png = Path(tmp) / "shot.png"
            target = hex(wid) if wid is not None else "root"
            self.out("import", "-silent", "-window", target, str(png), check=True)
            return Image.from_png(png)
