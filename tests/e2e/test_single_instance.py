"""One instance per user: later launches hand off to the running one, which brings its window
to the user; the instance survives junk on its socket; a dead or ended instance frees the way
for a new first instance."""

import json
import os
import random
import signal
import socket
import struct
import subprocess
import time
from pathlib import Path

import pytest

from conftest import APP_ID, LOCK_NAME, SOCKET_NAME, assert_brought_forward, behind

HANDOFF_FORMAT = 1543


def frame(fmt: int, payload: bytes, announced: int | None = None) -> bytes:
    """A message on the instance socket: format and length (32-bit little-endian), payload."""
    return struct.pack("<II", fmt, len(payload) if announced is None else announced) + payload


@pytest.mark.parametrize("args, cwd_name", [
    pytest.param((), None, id="no arguments"),
    pytest.param(("https://bbs.yaofan.com/t/1", "", "--flag", "含空格 的参数", ""), "目录|带竖线",
                 id="arguments, empty ones, and a bar in the folder name"),
])
def test_second_launch_hands_off_and_brings_the_window_forward(profile, display, other_window,
                                                               args, cwd_name):
    client = profile.start()
    assert (profile.runtime / LOCK_NAME).exists() and (profile.runtime / SOCKET_NAME).exists()
    before = display.geometry(client.window)
    other = behind(display, client, other_window)
    cwd = None
    if cwd_name:
        cwd = profile.root / cwd_name
        cwd.mkdir()
    profile.second_launch(args=args, cwd=cwd)
    assert_brought_forward(display, client, other, before)
    client.assert_alive()


@pytest.mark.parametrize("variable", ["DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"])
def test_the_launch_token_reaches_the_instance_which_presents_its_window_with_it(
        profile, display, other_window, variable):
    """GTK takes DESKTOP_STARTUP_ID out of the second launch's environment when it starts: the
    launch reads its token before that, and the instance presents its window with it, which on
    X11 names the launch on the window and ends its startup notification."""
    client = profile.start()
    before = display.geometry(client.window)
    other = behind(display, client, other_window)
    token = f"yf-e2e-launch-{random.randrange(1 << 30)}"
    profile.second_launch(**{variable: token})
    assert_brought_forward(display, client, other, before)
    client.wait_for(lambda: token in display.prop(client.window, "_NET_STARTUP_ID"),
                    "the window to carry the launch's startup id")
    client.assert_alive()


class StartupListener:
    """startup_listener.py on the display: the startup-notification messages a launcher sees."""

    def __init__(self, display, logdir: Path):
        self.log = logdir / "startup-messages.jsonl"
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", str(Path(__file__).parent / "startup_listener.py")],
            env=display.env_for_clients, stdin=subprocess.DEVNULL, stdout=open(self.log, "wb"),
            stderr=open(logdir / "startup-listener.err", "wb"), start_new_session=True)
        display.wait_for(lambda: self.lines()[:1] == ["ready"], "the startup listener")

    def lines(self) -> list[str]:
        return self.log.read_text().splitlines()

    def messages(self) -> list[dict]:
        return [json.loads(line) for line in self.lines()[1:]]

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


@pytest.fixture
def startup_listener(display, profile):
    listener = StartupListener(display, profile.root)
    yield listener
    listener.stop()


def place_behind(display, client, other_window):
    behind(display, client, other_window)


def place_minimised(display, client, other_window):
    display.minimise(client.window)
    client.wait_for(lambda: display.is_minimised(client.window), "the window to be minimised")


def place_in_front(display, client, other_window):
    display.activate(client.window)
    client.wait_for(lambda: display.active_window() == client.window, "the client to be active")


@pytest.mark.parametrize("place", [place_behind, place_minimised, place_in_front],
                         ids=["behind another window", "minimised", "in front"])
def test_a_second_launch_completes_its_startup_notification_on_x11(
        profile, display, other_window, startup_listener, place):
    """A launcher shows a busy cursor from the launch until a "remove" message with the
    launch's id: the second process hands off and ends without a window, so the instance sends
    it, whether its window comes forward or stays where it is. The id carries characters that
    the message must escape."""
    client = profile.start()
    place(display, client, other_window)
    token = f"yf-e2e launcher\\{random.randrange(1 << 30)}"
    profile.second_launch(DESKTOP_STARTUP_ID=token)
    expected = {"type": "remove", "ID": token}
    client.wait_for(lambda: expected in startup_listener.messages(), f"the message {expected}",
                    timeout=15)
    # For no other id (a window that GTK presents with the id completes it twice over).
    assert {m["ID"] for m in startup_listener.messages() if m["type"] == "remove"} == {token}
    client.assert_alive()


def test_second_launch_leaves_a_minimised_window_minimised(profile, display):
    client = profile.start()
    display.minimise(client.window)
    client.wait_for(lambda: display.is_minimised(client.window), "the window to be minimised")
    profile.second_launch()
    profile.second_launch()
    # The hand-off is acknowledged only after the running instance has handled it; give the
    # window manager a moment to apply anything that activation might have asked for.
    time.sleep(1.5)
    assert display.is_minimised(client.window), "activation restored a minimised window"
    client.assert_alive()


def test_second_launches_while_the_window_is_in_front(profile, display):
    """Several at once, while the window already is the active one: each hands off and ends,
    and the window stays where it is, active."""
    client = profile.start()
    display.activate(client.window)
    client.wait_for(lambda: display.active_window() == client.window, "the client to be active")
    before = display.geometry(client.window)
    launches = [profile.launch() for _ in range(4)]
    for launch in launches:
        assert launch.wait_exit() == 0, launch.output()
    assert not [w for w in display.client_windows() if w.pid in {la.pid for la in launches}]
    profile.second_launch()
    assert display.active_window() == client.window
    assert display.geometry(client.window) == before
    client.assert_alive()


@pytest.mark.parametrize("how", ["close", "sigkill"])
def test_after_the_instance_ends_the_next_launch_is_a_first_instance(profile, display, how):
    first = profile.start()
    if how == "close":
        display.close(first.window)
        assert first.wait_exit() == 0, first.output()
    else:
        first.kill()   # no clean-up at all: lock dropped by the kernel, stale socket left
    display.wait_for(lambda: not [w for w in display.client_windows() if w.pid == first.pid],
                     "the old window to go away")
    second = profile.launch()
    second.wait_window()   # a window of its own: it is the first instance now
    second.assert_alive()
    # ...and it receives hand-offs itself.
    profile.second_launch()
    second.assert_alive()


def _random_bytes():
    return random.Random(1543).randbytes(4096)


JUNK = {
    "random bytes": _random_bytes(),
    "oversize length": frame(HANDOFF_FORMAT, b"x" * 64, announced=0xFFFFFFFF),
    "just over 1 MiB": frame(HANDOFF_FORMAT, b"", announced=(1 << 20) + 1),
    "truncated header": b"\x07\x06\x00",
    "truncated payload": frame(HANDOFF_FORMAT, b"/tmp", announced=400),
    "unknown format": frame(0xDEADBEEF, b"/tmp\0prog"),
    "empty frame": frame(HANDOFF_FORMAT, b""),
    "invalid utf-8": frame(HANDOFF_FORMAT, b"/tmp\xff\xfe\0\xc3\0prog\0\xed\xa0\x80"),
}


@pytest.fixture(scope="module")
def junk_target(module_profile):
    """One running instance that all the junk goes to."""
    return module_profile.start()


@pytest.mark.parametrize("junk", list(JUNK), ids=list(JUNK))
def test_junk_on_the_socket_leaves_the_instance_working(junk_target, module_profile, display,
                                                        other_window, junk):
    client = junk_target
    client.assert_alive()
    before = display.geometry(client.window)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(20)
        s.connect(str(module_profile.socket_path))
        try:
            s.sendall(JUNK[junk])
            s.shutdown(socket.SHUT_WR)
            s.recv(16)   # whatever the instance answers, or the end of the connection
        except (ConnectionResetError, BrokenPipeError, socket.timeout):
            pass
    client.assert_alive()
    other = behind(display, client, other_window)
    module_profile.second_launch()
    assert_brought_forward(display, client, other, before)


def test_a_stalled_connection_does_not_block_hand_offs(junk_target, module_profile, display,
                                                       other_window):
    client = junk_target
    before = display.geometry(client.window)
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.connect(str(module_profile.socket_path))
        s.sendall(frame(HANDOFF_FORMAT, b"")[:5])   # half a header, then silence
        other = behind(display, client, other_window)
        module_profile.second_launch()
        assert_brought_forward(display, client, other, before)
    client.assert_alive()


def round_trip(profile):
    """Sends a frame of a format nobody uses and waits for the acknowledgement: by then the
    instance's loop has handled everything that was due before."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(20)
        s.connect(str(profile.socket_path))
        s.sendall(frame(0x59460000, b""))
        assert s.recv(1) == b"\x06", "no acknowledgement"


def test_focus_stays_with_a_window_activated_after_the_hand_off(profile, display, other_window):
    """The second focus request of an activation is for a window manager that ignored the
    first; it must not take the focus back from a window activated in the meantime. The client
    is held stopped while that happens, so its retry is due the moment it runs again."""
    client = profile.start()
    other = behind(display, client, other_window)
    profile.second_launch()
    client.wait_for(lambda: display.active_window() == client.window, "the activation")
    os.kill(client.pid, signal.SIGSTOP)
    try:
        display.activate(other)
        display.wait_for(lambda: display.active_window() == other, "the other window to be active")
    finally:
        os.kill(client.pid, signal.SIGCONT)
    round_trip(profile)
    for _ in range(10):   # anything the client asked for reaches the window manager by then
        assert display.active_window() == other, "the client took the focus back"
        time.sleep(0.1)
    client.assert_alive()


def test_arguments_over_the_frame_limit_still_bring_the_window_forward(profile, display,
                                                                       other_window):
    client = profile.start()
    before = display.geometry(client.window)
    other = behind(display, client, other_window)
    args = ["x" * 100_000] * 12   # 1.2 MB: more than the instance takes in one hand-off
    second = profile.second_launch(args=args)
    assert_brought_forward(display, client, other, before)
    lines = second.output().strip().splitlines()
    assert len(lines) == 1 and "too long" in lines[0], lines
    client.assert_alive()


def test_runtime_folder_missing_at_the_first_launch_is_made_and_shared(profile, display):
    """Every launch of a session uses the folder that the variable names, also when it does
    not exist yet at the first launch."""
    runtime = profile.root / "run-later"
    first = profile.launch(XDG_RUNTIME_DIR=str(runtime))
    first.wait_window()
    assert (runtime / LOCK_NAME).exists() and (runtime / SOCKET_NAME).exists()
    assert runtime.stat().st_mode & 0o777 == 0o700
    second = profile.launch(XDG_RUNTIME_DIR=str(runtime))
    assert second.wait_exit() == 0, "two instances on one profile:\n" + second.output()
    assert not [w for w in display.client_windows() if w.pid == second.pid]
    first.assert_alive()


@pytest.mark.parametrize("mode", [0o755, 0o777])
def test_a_runtime_folder_others_can_enter_means_an_independent_instance(profile, display, mode):
    os.chmod(profile.runtime, mode)
    client = profile.launch()
    client.wait_window()
    assert not (profile.runtime / LOCK_NAME).exists() and not profile.socket_path.exists()
    ours = [p.name for p in profile.runtime.iterdir() if p.name.startswith(APP_ID)]
    assert not ours, f"files put into a folder others can enter: {ours}"
    lines = client.output().strip().splitlines()
    assert any("independent instance" in line and oct(mode)[2:] in line for line in lines), lines
    client.assert_alive()



def test_a_launch_that_cannot_reach_the_instance_ends_without_a_second_one(profile, display):
    client = profile.start()
    # The instance holds the lock, but its socket is gone (a process of the same user removed it):
    # nothing answers a launch.
    profile.socket_path.unlink()
    late = profile.launch()
    assert late.wait_exit() == 0, late.output()
    assert "this launch ends without opening its profile" in late.output(), late.output()
    # Never a second instance on the same profile: no window of its own.
    assert not [w for w in display.client_windows() if w.pid == late.pid]
    client.assert_alive()
