"""Fixtures for the Windows executable's tests.

The executable and the helpers come from $YF_WINDOWS_BUILD_DIR (default: build/test/windows).
Under Wine every run gets a private virtual screen (Xvfb) and a private WINEPREFIX, with its
wineserver kept warm (`wineserver -p`) so that each launch is quick. The prefix links a CJK font
to Wine's menu font and sets the display density to 192 dots per inch (200 %), so that the tray
menu can be read. Wine reads the density (the LogPixels value) when a program starts, so a test
can start programs at another density and set it back (`Wine.density`).
"""

from __future__ import annotations

import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("YF_WINDOWS_BUILD_DIR") or REPO / "build" / "test" / "windows")
CLIENT = BUILD / "yaofan-community.exe"
BLANK_CLIENT = BUILD / "yaofan-community-blank.exe"
PROBE = BUILD / "wine_probe.exe"
RECEIVER = BUILD / "handoff_receiver.exe"
SERVICES = BUILD / "services_probe.exe"

TITLE = "曜帆社区"
DPI = 192  # the prefix's display density: 200 %
SCREEN = (1600, 1000)
WAIT = 60.0  # generous bound for polling; nothing asserts on how long anything took


def scaled(size, dpi: int = DPI) -> list[int]:
    """Logical pixels (1/96 inch) as physical pixels at that density."""
    return [round(length * dpi / 96) for length in size]


def wait_for(condition, what: str, timeout: float = WAIT):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.2)


class Process:
    """A Windows program started under Wine, with its output in files."""

    def __init__(self, wine: "Wine", exe: Path, args, cwd: Path, name: str):
        self.out = wine.root / f"{name}.out"
        self.err = wine.root / f"{name}.err"
        with open(self.out, "wb") as out, open(self.err, "wb") as err:
            self.proc = subprocess.Popen(["wine", str(exe), *args], cwd=cwd, env=wine.env,
                                         stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def wait(self, timeout: float = WAIT) -> int:
        return self.proc.wait(timeout=timeout)

    def running(self) -> bool:
        return self.proc.poll() is None

    def stdout_lines(self) -> list[str]:
        return self.out.read_text(encoding="utf-8", errors="replace").splitlines()

    def stderr_text(self) -> str:
        return self.err.read_text(encoding="utf-8", errors="replace")


class Wine:
    def __init__(self, root: Path):
        self.root = root
        self.prefix = root / "prefix"
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("WINE")}
        self.env.update(WINEPREFIX=str(self.prefix), WINEDEBUG=os.environ.get("YF_WINEDEBUG", "-all"), WINEARCH="win64",
                        # No installers for the .NET and HTML engines of Wine itself.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.xvfb = None
        self.processes: list[Process] = []

    def start(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as display:
            self.env["DISPLAY"] = ":" + display.readline().strip()
        # A persistent server first, so that it stays warm between the launches of the tests.
        self.prefix.mkdir()
        subprocess.run(["wineserver", "-p"], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("wineboot", "--init")
        self.reg_add(r"HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink",
                     "Tahoma", "REG_MULTI_SZ", "NotoSansCJK-Regular.ttc,Noto Sans CJK SC")
        self.set_dpi(DPI)

    def stop(self):
        for process in self.processes:
            if process.running():
                process.proc.kill()
        subprocess.run(["wineserver", "-k"], env=self.env, check=False)
        with contextlib.suppress(subprocess.TimeoutExpired):
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=30)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=10)

    def run(self, *command, check=True) -> subprocess.CompletedProcess:
        """Runs a Windows program to its end. Its output goes through files, not pipes: the
        services that Wine starts on the way inherit them and would hold a pipe open."""
        done = self._run_once(command)
        # Wine's own reg.exe and our probe say something whenever they end with 1. Now and then,
        # on an idle machine too, Wine's loader ends with 1 and no word at all: the process did
        # not start under the persistent server, which is no failure of the registry, the probe
        # or the client, so that start alone is made again, once, and said.
        speaks = command[0] == "reg" or command[0] == str(PROBE)
        if speaks and done.returncode == 1 and not done.stdout and not done.stderr:
            print(f"wine {command} ended with 1 without a word: started again", file=sys.stderr)
            done = self._run_once(command)
        if check and done.returncode != 0:
            raise AssertionError(f"wine {command} ended with {done.returncode:#x}: "
                                 f"{done.stdout[-500:]!r} {done.stderr[-500:]!r}")
        return done

    def _run_once(self, command) -> subprocess.CompletedProcess:
        with tempfile.TemporaryFile(dir=self.root) as out, \
                tempfile.TemporaryFile(dir=self.root) as err:
            done = subprocess.run(["wine", *command], env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=out, stderr=err, timeout=WAIT * 2)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read(), err.read()
        return done

    def reg_add(self, key: str, value: str, kind: str, data: str):
        self.run("reg", "add", key, "/v", value, "/t", kind, "/d", data, "/f")

    def set_dpi(self, dpi: int):
        self.reg_add(r"HKCU\Control Panel\Desktop", "LogPixels", "REG_DWORD", str(dpi))

    @contextlib.contextmanager
    def density(self, dpi: int):
        """Programs started inside run at that display density."""
        self.set_dpi(dpi)
        try:
            yield
        finally:
            self.set_dpi(DPI)

    def reg_delete(self, key: str):
        self.run("reg", "delete", key, "/f", check=False)

    def start_program(self, exe: Path, *args, cwd: Path | None = None, name: str = "client"):
        process = Process(self, exe, args, cwd or self.root, f"{name}-{len(self.processes)}")
        self.processes.append(process)
        return process

    def probe(self, *args):
        done = self.run(str(PROBE), *args, check=False)
        lines = done.stdout.decode("utf-8").strip().splitlines()
        assert lines, (f"probe {args} printed nothing and ended with {done.returncode:#x}: "
                       f"{done.stderr[-500:]!r}")
        return json.loads(lines[-1])

    def windows(self, title: str = TITLE, cls: str | None = None) -> list[dict]:
        return [w for w in self.probe("windows", title) if cls is None or w["class"] == cls]

    def visible_window(self, title: str = TITLE, cls: str | None = None) -> dict:
        def find():
            shown = [w for w in self.windows(title, cls) if w["visible"]]
            return shown[0] if shown else None
        return wait_for(find, f"a visible window {title!r} {cls or ''}")

    def x(self, *command) -> subprocess.CompletedProcess:
        return subprocess.run(list(command), env=self.env, check=True, capture_output=True)

    def screenshot(self, path: Path, geometry: str | None = None) -> Path:
        self.x("import", "-window", "root", str(path))
        if geometry:
            self.x("convert", str(path), "-crop", geometry, "+repage", str(path))
        return path


@pytest.fixture(scope="session")
def wine():
    for tool in ["wine", "wineserver", "Xvfb", "xdotool", "import", "convert", "tesseract"]:
        if not shutil.which(tool):
            pytest.fail(f"{tool} is missing: run scripts/install-deps.sh test")
    for exe in [CLIENT, BLANK_CLIENT, PROBE, RECEIVER, SERVICES]:
        assert exe.exists(), f"{exe} is missing: build the test preset"
    root = Path(tempfile.mkdtemp(prefix="yf-wine-"))
    session = Wine(root)
    try:
        session.start()
        yield session
    finally:
        session.stop()
        if not os.environ.get("YF_WINE_KEEP"):
            shutil.rmtree(root, ignore_errors=True)


@pytest.fixture
def fresh(wine):
    """Ends every program a test started, so that the next test finds no instance running."""
    yield wine
    for process in wine.processes:
        if process.running():
            process.proc.kill()
            with contextlib.suppress(subprocess.TimeoutExpired):
                process.proc.wait(timeout=10)
    wine.processes.clear()
    # Programs that Wine started for them (the client itself) end with their loader.
    wait_for(lambda: not wine.windows(TITLE) or all(not w["visible"] for w in wine.windows()),
             "the windows of the last test to go", timeout=30)
