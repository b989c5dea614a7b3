"""Headless Wayland compositors for the tests. Sway (wlroots) draws the windows' title bars and is
read and driven through its own tools: swaymsg for its window tree and commands, grim for
screenshots. Weston leaves the title bars to the clients (client-side decorations) and is only
watched through the client's protocol log: headless, it has no seat and no tools to drive it.

Sway refuses to run as root; a root test run starts it as the user nobody, in a folder of that
user's own. Clients reach a compositor's socket through a link in their own runtime folder, as a
session's programs do through $XDG_RUNTIME_DIR."""

from __future__ import annotations

import json
import os
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path

from image import Image

POLL = 0.2
SOCKET = "wayland-1"   # the first socket name in a runtime folder of the compositor's own

# One output. Windows float at the size they ask for, as on a stacking desktop, rather than
# tile. An activation request with a valid token focuses the window, as GNOME's and KDE's
# compositors do (sway's own default is to mark it urgent).
CONFIG = """\
output HEADLESS-1 resolution 1600x1000 position 0 0
xwayland disable
for_window [app_id=".*"] floating enable
focus_on_window_activation focus
"""


@dataclass(frozen=True)
class Rect:
    x: int
    y: int
    width: int
    height: int


@dataclass(frozen=True)
class View:
    """A window in the compositor's tree: `id` is the tree's container id."""
    id: int
    pid: int
    title: str
    app_id: str
    shell: str
    focused: bool
    urgent: bool
    floating: bool
    content: Rect   # the client's surface on the output, decorations excluded


class Compositor:
    """A compositor process with a runtime folder of its own, and its log."""

    def __init__(self, root: Path, name: str):
        self.root = root
        self.logdir = root
        self.runtime = root / name
        self.runtime.mkdir(mode=0o700)
        self.log_path = root / f"{name}.log"
        self.proc: subprocess.Popen | None = None
        self.env: dict = {}
        self.env_for_clients: dict | None = None   # set by the fixture once a bus runs

    def _start(self, argv, env: dict, **as_user):
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                         stderr=subprocess.STDOUT, start_new_session=True,
                                         **as_user)

    @property
    def socket(self) -> Path:
        return self.runtime / SOCKET

    def alive(self):
        if self.proc.poll() is not None:
            raise AssertionError(f"{self.proc.args[0]} ended with {self.proc.returncode}:\n"
                                 f"{self.log()[-4000:]}")

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=10)

    def log(self) -> str:
        return self.log_path.read_text(errors="replace")

    def wait_for(self, probe, what: str, timeout: float = 60.0):
        """Polls `probe` until it returns something truthy; fails after `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            value = probe()
            if value:
                return value
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out after {timeout}s waiting for {what}")
            time.sleep(POLL)


class WestonSession(Compositor):
    """Weston's desktop shell on its headless backend: windows decorate themselves."""

    def __init__(self, root: Path, env: dict):
        super().__init__(root, "weston")
        self.env = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        self.env["XDG_RUNTIME_DIR"] = str(self.runtime)
        self._start(["weston", "--backend=headless-backend.so", "--use-pixman",
                     f"--socket={SOCKET}", "--width=1600", "--height=1000", "--idle-time=0"],
                    self.env)
        self.env["WAYLAND_DISPLAY"] = SOCKET
        self.wait_for(lambda: self.alive() or self.socket.exists(), "weston's socket")


class SwaySession(Compositor):
    """Sway on its headless backend, with one output and no input devices."""

    def __init__(self, root: Path, env: dict):
        super().__init__(root, "sway")
        config = root / "sway.config"
        config.write_text(CONFIG)
        config.chmod(0o644)
        as_user = {}
        if os.geteuid() == 0:
            os.chmod(root, 0o755)
            os.chown(self.runtime, 65534, 65534)   # nobody, nogroup
            as_user = dict(user=65534, group=65534, extra_groups=[])
        compositor_env = {k: v for k, v in env.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        compositor_env.update(XDG_RUNTIME_DIR=str(self.runtime), HOME=str(root),
                              WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                              WLR_LIBINPUT_NO_DEVICES="1")
        self._start(["sway", "--debug", "--config", str(config)], compositor_env, **as_user)
        # The tools of the tests talk to the compositor from its own runtime folder.
        self.env = dict(compositor_env, WAYLAND_DISPLAY=SOCKET)
        self.wait_for(lambda: self._ipc_socket() and self.run_ok("swaymsg", "-t", "get_outputs"),
                      "sway's socket and its output")

    def _ipc_socket(self) -> Path | None:
        found = sorted(self.runtime.glob("sway-ipc.*.sock"))
        if found:
            self.env["SWAYSOCK"] = str(found[0])
        return found[0] if found else None

    # --- the tools -----------------------------------------------------------------------------
    def run_ok(self, *argv) -> bool:
        self.alive()
        return subprocess.run(argv, env=self.env, capture_output=True,
                              timeout=60).returncode == 0

    def command(self, *words: str):
        """Runs a sway command (sway(5)); fails when sway refuses it."""
        res = subprocess.run(["swaymsg", "--raw", *words], env=self.env, capture_output=True,
                             timeout=60)
        replies = json.loads(res.stdout or b"[]")
        assert res.returncode == 0 and all(r.get("success") for r in replies), \
            f"swaymsg {words}: {res.stdout!r} {res.stderr!r}"

    # --- the window tree -------------------------------------------------------------------------
    def tree(self) -> dict:
        res = subprocess.run(["swaymsg", "--raw", "-t", "get_tree"], env=self.env,
                             capture_output=True, check=True, timeout=60)
        return json.loads(res.stdout)

    def views(self) -> list[View]:
        found = []

        def walk(node, floating=False):
            if node.get("type") in ("con", "floating_con") and node.get("pid"):
                rect, inner = node["rect"], node["window_rect"]
                found.append(View(
                    id=node["id"], pid=node["pid"], title=node.get("name") or "",
                    app_id=node.get("app_id") or "", shell=node.get("shell") or "",
                    focused=node["focused"], urgent=node["urgent"], floating=floating,
                    content=Rect(rect["x"] + inner["x"], rect["y"] + inner["y"], inner["width"],
                                 inner["height"])))
            for child in node.get("nodes", []):
                walk(child, floating)
            for child in node.get("floating_nodes", []):
                walk(child, True)
        walk(self.tree())
        return found

    def client_windows(self) -> list[View]:
        return self.views()

    def view(self, con_id: int) -> View:
        found = [v for v in self.views() if v.id == con_id]
        assert found, f"window {con_id} is gone from the compositor's tree"
        return found[0]

    def focused(self) -> int | None:
        found = [v.id for v in self.views() if v.focused]
        return found[0] if found else None

    def screenshot(self, con_id: int | None = None) -> Image:
        """The output, or the surface of one window, as the compositor composes it."""
        with tempfile.TemporaryDirectory() as tmp:
            png = Path(tmp) / "shot.png"
            argv = ["grim"]
            if con_id is not None:
                r = self.view(con_id).content
                argv += ["-g", f"{r.x},{r.y} {r.width}x{r.height}"]
            subprocess.run(argv + [str(png)], env=self.env, check=True, capture_output=True,
                           timeout=60)
            return Image.from_png(png)
