"""End-to-end fixtures: a virtual X display with a window manager and a tray host, isolated user
folders for each test, and a helper that drives the real client process.

Binaries are taken from $YF_BUILD_DIR (default: <repo>/build/test).
"""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from fake_site import FakeSite
from page import landing_page_features
from x11 import XSession

REPO = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("YF_BUILD_DIR") or REPO / "build" / "test")
CLIENT = BUILD_DIR / "yaofan-community"
LOOPBACK_CLIENT = BUILD_DIR / "yaofan-community-loopback-site"
# The test build whose site is https://127.0.0.1:47614.
REFUSED_CERTIFICATE_CLIENT = BUILD_DIR / "yaofan-community-refused-certificate"
# For the modules that need the test build whose landing page probes the fake site.
NEEDS_LOOPBACK_CLIENT = pytest.mark.skipif(
    not LOOPBACK_CLIENT.exists(),
    reason=f"{LOOPBACK_CLIENT.name} is not built in {LOOPBACK_CLIENT.parent}")

TITLE = "曜帆社区"
APP_ID = "com.yaofan.community"
LOCK_NAME = APP_ID + "-sim"
SOCKET_NAME = APP_ID + "-siw"

# Generous bounds for polling; no test asserts on how long anything took.
WINDOW_WAIT = 60.0
EXIT_WAIT = 30.0
KEEP_LOGS = bool(os.environ.get("YF_E2E_KEEP"))

# A critical or a warning that GLib's log writes to the client's standard error ("(prog:pid):
# Gtk-CRITICAL **: 12:00:00.000: …"): each is a fault of the client unless it is known to come
# from a library and to be none of the client's doing (matched by domain, level and the start of
# the message). Only the client's own process counts: the engine's web processes write to the same
# stream, and what they say (a bus connection closed as the client ends, no settings portal) is
# the engine's.
GLIB_COMPLAINT = re.compile(r"^(?:\*\* )?\((.*):\d+\): (?:([\w.-]+)-)?(CRITICAL|WARNING) \*\*: "
                            r"(?:\d\d:\d\d:\d\d\.\d+: )?(.*)$", re.M)
CLIENT_PROCESS = APP_ID   # the program name the client gives GLib
KNOWN_LIBRARY_COMPLAINTS = [
    # GTK's XEmbed tray icon (GtkTrayIcon, the window of the status icon that the indicator
    # library falls back to), embedded by trayer: GDK thaws the window's updates at a MapNotify
    # that no UnmapNotify came before. Traced to that window with a debugger; it happens in GDK's
    # handling of the X event, in no window of ours.
    ("Gdk", "CRITICAL", "gdk_window_thaw_toplevel_updates: assertion "
                        "'window->update_and_descendants_freeze_count > 0' failed"),
    # GTK's printing (its CUPS backend, which the print dialog loads) looks for printers on the
    # system bus, which the test machine need not have.
    ("", "WARNING", "Couldn't connect to D-Bus system bus"),
    # GTK at start, when a test's locale is not one the C library has (a test of the spelling
    # languages names locales by their language alone).
    ("Gtk", "WARNING", "Locale not supported by C library"),
    # GTK under the headless Wayland compositor of the tests, which has no input devices: GDK's
    # display has no seat, and GTK asks it for its keyboard and pointer.
    ("Gdk", "CRITICAL", "gdk_seat_get_keyboard: assertion 'GDK_IS_SEAT (seat)' failed"),
    ("Gdk", "CRITICAL", "gdk_seat_get_pointer: assertion 'GDK_IS_SEAT (seat)' failed"),
    ("Gdk", "CRITICAL", "gdk_device_get_position_double: assertion 'GDK_IS_DEVICE (device)'"),
]


def glib_complaints(output: str) -> list[str]:
    """The criticals and warnings of the client's process in its standard error that are not
    known to be a library's."""
    return [m.group(0) for m in GLIB_COMPLAINT.finditer(output)
            if m.group(1) == CLIENT_PROCESS and
            not any((m.group(2) or "", m.group(3)) == (domain, level) and
                    m.group(4).startswith(text) for domain, level, text in KNOWN_LIBRARY_COMPLAINTS)]


TOOLS = ["Xvfb", "openbox", "trayer", "xdotool", "wmctrl", "xprop", "xwininfo", "import",
         "convert", "dbus-daemon", "xlogo", "tesseract"]


# The XEmbed tray host, a panel at the top right of the screen.
TRAYER = ["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "160",
          "--heighttype", "pixel", "--height", "32", "--SetDockType", "true", "--transparent",
          "false"]


def spawn_helper(argv, env, log: Path) -> subprocess.Popen:
    out = open(log, "wb")
    try:
        return subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True)
    finally:
        out.close()


def stop_helper(proc: subprocess.Popen | None):
    """Ends a helper process started by this suite, with its process group."""
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
        proc.wait(timeout=5)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(timeout=5)


def _processes_on_bus(runtime: Path, address: str) -> list[int]:
    """The live processes whose environment names this session bus or its runtime folder: what
    the tests started on the display and what the bus started for them (the accessibility bus,
    its registry, desktop services)."""
    marks = (f"XDG_RUNTIME_DIR={runtime}".encode(), f"DBUS_SESSION_BUS_ADDRESS={address}".encode())
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                names = f.read().split(b"\0")
            with open(f"/proc/{entry}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
        except OSError:
            continue
        if state != "Z" and any(mark in names for mark in marks):
            found.append(int(entry))
    return found


def _end_processes_on_bus(runtime: Path, address: str) -> list[str]:
    """Ends whatever still lives on the session bus once the suite's own processes have been
    stopped, and answers what that was."""
    left = _processes_on_bus(runtime, address)
    described = []
    for pid in left:
        with contextlib.suppress(OSError):
            described.append(f"{pid} " + Path(f"/proc/{pid}/cmdline").read_bytes()
                             .replace(b"\0", b" ").decode(errors="replace").strip())
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGTERM)
    deadline = time.monotonic() + 5
    while _processes_on_bus(runtime, address) and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid in _processes_on_bus(runtime, address):
        with contextlib.suppress(ProcessLookupError):
            os.kill(pid, signal.SIGKILL)
    return described


def _start_xvfb(logdir: Path) -> tuple[subprocess.Popen, str]:
    """Starts Xvfb on a free display number, which it reports on a pipe (-displayfd)."""
    read_fd, write_fd = os.pipe()
    log = open(logdir / "xvfb.log", "wb")
    try:
        proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp", "-noreset"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, pass_fds=(write_fd,),
            start_new_session=True)
    finally:
        os.close(write_fd)
        log.close()
    chunks = b""
    with os.fdopen(read_fd, "rb") as pipe:
        while not chunks.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            chunks += chunk
    if not chunks.strip():
        stop_helper(proc)
        raise RuntimeError("Xvfb did not report a display: " + (logdir / "xvfb.log").read_text())
    return proc, ":" + chunks.decode().strip()


@contextlib.contextmanager
def virtual_display(logdir: Path, xembed_tray: bool = True):
    """A virtual screen with openbox as window manager, a session bus (so nothing autolaunches a
    bus of its own) and, unless told otherwise, trayer as the XEmbed tray host."""
    missing = [t for t in TOOLS if shutil.which(t) is None]
    if missing:
        pytest.fail("missing test tools (scripts/install-deps.sh installs them): " + ", ".join(missing))
    procs = []
    bus_runtime = address = None
    try:
        xvfb, name = _start_xvfb(logdir)
        procs.append(xvfb)
        env = dict(os.environ, DISPLAY=name)
        env.pop("WAYLAND_DISPLAY", None)
        x = XSession(env)
        x.wait_for(lambda: x.run_ok("xprop", "-root"), "the X server")

        # The services that the bus starts on demand (the accessibility bus among them) keep
        # their sockets in a folder of this session's own.
        bus_runtime = logdir / "bus-runtime"
        bus_runtime.mkdir(mode=0o700)
        env["XDG_RUNTIME_DIR"] = str(bus_runtime)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        procs.append(bus)
        address = bus.stdout.readline().decode().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not report its address")
        env["DBUS_SESSION_BUS_ADDRESS"] = address

        procs.append(spawn_helper(["openbox", "--sm-disable"], env, logdir / "openbox.log"))
        x.wait_for(lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in x.out("xprop", "-root",
                                                                      "_NET_SUPPORTING_WM_CHECK"),
                   "openbox to manage the screen")
        if xembed_tray:
            procs.append(spawn_helper(TRAYER, env, logdir / "trayer.log"))
            x.wait_for(lambda: x.tray_panel() is not None, "trayer's panel")
        x.env_for_clients = env
        x.logdir = logdir
        yield x
    finally:
        for proc in reversed(procs):
            stop_helper(proc)
        # What the bus started for the tests (the accessibility bus and its registry among
        # them) ends with it; anything else still on it is a process a test left behind.
        left = _end_processes_on_bus(bus_runtime, address) if address else []
    assert not left, "processes left on the session bus, now ended:\n" + "\n".join(left)


@pytest.fixture(scope="session")
def display(tmp_path_factory):
    """One virtual screen for the whole run, with a window manager and an XEmbed tray host."""
    with virtual_display(tmp_path_factory.mktemp("display")) as x:
        yield x


class Client:
    """One launch of a client executable."""

    def __init__(self, x: XSession, binary: Path, env: dict, cwd: Path, args=(), log: Path = None):
        self.x = x
        self.binary = binary
        self.log = log
        out = open(log, "wb")
        try:
            self.proc = subprocess.Popen([str(binary), *args], env=env, cwd=cwd,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=out,
                                         start_new_session=True)
        finally:
            out.close()
        self.pid = self.proc.pid
        self.window = None
        self.exit_expected = False   # set once a test waits for the process to end

    def output(self) -> str:
        return self.log.read_text(errors="replace")

    def alive(self) -> bool:
        return self.proc.poll() is None

    def assert_alive(self):
        if not self.alive():
            self.exit_expected = True   # reported here; the teardown need not report it again
            raise AssertionError(f"client ended with {self.proc.returncode}:\n{self.output()}")

    def wait_for(self, probe, what: str, timeout: float = WINDOW_WAIT):
        """Polls `probe` like XSession.wait_for, failing at once if the client has ended."""
        def guarded():
            self.assert_alive()
            return probe()
        return self.x.wait_for(guarded, what, timeout)

    def wait_window(self, timeout=WINDOW_WAIT) -> int:
        """Waits for this process's managed top-level window and returns its id."""
        def found():
            wins = [w for w in self.x.client_windows() if w.pid == self.pid]
            return wins[0].id if wins else None
        self.window = self.wait_for(found, "the client's window", timeout)
        return self.window

    def wait_painted(self, timeout=WINDOW_WAIT):
        """Waits until the landing page has been drawn (its banner's colour shows up)."""
        self.wait_for(lambda: landing_page_features(self.x.screenshot(self.window)).painted,
                      "the landing page to be painted", timeout)

    def wait_exit(self, timeout=EXIT_WAIT) -> int:
        self.exit_expected = True
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError(f"client still running after {timeout}s:\n{self.output()}")

    def kill(self):
        self.exit_expected = True
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            pass


class Profile:
    """A user of its own: HOME, the XDG folders and a private runtime folder. Launches made
    through one Profile share the single-instance lock and the web-view profile."""

    def __init__(self, x: XSession, root: Path):
        self.x = x
        self.root = root
        self.home = root / "home"
        self.data = root / "data"
        self.cache = root / "cache"
        self.config = root / "config"
        self.runtime = root / "run"
        for d in (self.home, self.data, self.cache, self.config):
            d.mkdir()
        self.runtime.mkdir(mode=0o700)
        os.chmod(self.runtime, 0o700)
        self.clients: list[Client] = []
        self._count = 0

    @property
    def socket_path(self) -> Path:
        return self.runtime / SOCKET_NAME

    def env(self, **extra) -> dict:
        env = dict(self.x.env_for_clients)
        for key in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", "WAYLAND_DISPLAY",
                    "XDG_SESSION_TYPE"):
            env.pop(key, None)
        env.update(HOME=str(self.home), XDG_DATA_HOME=str(self.data),
                   XDG_CACHE_HOME=str(self.cache), XDG_CONFIG_HOME=str(self.config),
                   XDG_RUNTIME_DIR=str(self.runtime), ASAN_OPTIONS="detect_leaks=0",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                   LANG="C.UTF-8")
        for key, value in extra.items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        return env

    def launch(self, binary: Path = None, args=(), cwd: Path = None, **env) -> Client:
        binary = binary or CLIENT
        if not binary.exists():
            message = f"{binary} is not built (build the test preset, or set YF_BUILD_DIR)"
            if binary in (LOOPBACK_CLIENT, REFUSED_CERTIFICATE_CLIENT):
                pytest.skip(message)   # an optional test build
            pytest.fail(message)
        self._count += 1
        client = Client(self.x, binary, self.env(**env), cwd or self.home, args,
                        self.root / f"client-{self._count}.log")
        self.clients.append(client)
        return client

    def start(self, binary: Path = None) -> Client:
        """Launches a first instance and waits for its window."""
        client = self.launch(binary)
        client.wait_window()
        return client

    def second_launch(self, args=(), cwd: Path = None, **env) -> Client:
        """Launches again and expects the hand-off: status 0, no window of its own."""
        before = self.x.client_windows()
        client = self.launch(args=args, cwd=cwd, **env)
        status = client.wait_exit()
        assert status == 0, f"second launch ended with {status}:\n{client.output()}"
        own = [w for w in self.x.client_windows() if w.pid == client.pid]
        assert not own, f"second launch made windows {own}"
        titled = lambda ws: sorted(w.id for w in ws if w.title == TITLE)  # noqa: E731
        assert titled(self.x.client_windows()) == titled(before)
        return client

    def close(self):
        """Ends every launch; fails if one of them ended by itself without a test expecting it
        (a crash that a test might otherwise not notice), or wrote a critical or a warning of
        GLib's log that no library is known for."""
        died = [c for c in self.clients if not c.exit_expected and c.proc.poll() is not None]
        for client in self.clients:
            client.kill()
        assert not died, "client ended unexpectedly:\n" + "\n".join(
            f"[{c.pid} status {c.proc.returncode}]\n{c.output()}" for c in died)
        complaints = {c.pid: glib_complaints(c.output()) for c in self.clients}
        assert not any(complaints.values()), "the client complained on standard error:\n" + \
            "\n".join(f"[{pid}] {line}" for pid, lines in complaints.items() for line in lines)


@contextlib.contextmanager
def new_profile(x: XSession, profile_class=Profile):
    root = Path(tempfile.mkdtemp(prefix="yf-e2e-"))  # short: the socket path must fit sun_path
    p = profile_class(x, root)
    try:
        yield p
    finally:
        try:
            p.close()
        finally:
            if KEEP_LOGS:
                shutil.copytree(root, x.logdir / root.name, ignore=shutil.ignore_patterns("run"),
                                dirs_exist_ok=True, ignore_dangling_symlinks=True)
            shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def profile(display):
    """A fresh user for one test."""
    with new_profile(display) as p:
        yield p


@pytest.fixture(scope="module")
def module_profile(display):
    """A user shared by the tests of one module, for a client that they can share."""
    with new_profile(display) as p:
        yield p


@contextlib.contextmanager
def other_windows(display):
    """Opens other applications' windows on `display` (see other_window), closed at the end."""
    procs = []

    def open_window(geometry="1400x940+60+40"):
        name = f"yf-other-{os.getpid()}-{len(procs)}"
        log = display.logdir / f"{name}.log"
        proc = spawn_helper(["xlogo", "-name", name, "-geometry", geometry], display.env_for_clients,
                      log)
        procs.append(proc)
        return display.wait_for(lambda: display.managed_window_of_instance(name),
                                f"the window of {name}")

    try:
        yield open_window
    finally:
        for proc in procs:
            stop_helper(proc)


@pytest.fixture
def other_window(display):
    """Another application's window, a large xlogo, that can be put over the client. Each one is
    found by the instance name that its own launch gave it, never by a title that others share."""
    with other_windows(display) as open_window:
        yield open_window


def behind(display, client, other_window):
    """Puts another application's window over the client and makes it the active one, asking
    again until the window manager has done so."""
    client.assert_alive()
    other = other_window()

    def active():
        if display.active_window() == other:
            return True
        display.activate(other)
        return False
    client.wait_for(active, "the other window to be active")
    assert display.stacking().index(other) > display.stacking().index(client.window)
    return other


def assert_brought_forward(display, client, other, before):
    client.wait_for(lambda: display.active_window() == client.window,
                    "the client's window to become the active window")
    stack = display.stacking()
    assert stack.index(client.window) > stack.index(other), "client window not raised"
    assert display.geometry(client.window) == before, "activation moved or resized the window"
    assert not display.is_minimised(client.window)


@pytest.fixture
def site():
    """The fake community site, stopped again after the test."""
    s = FakeSite()
    yield s
    s.stop()
