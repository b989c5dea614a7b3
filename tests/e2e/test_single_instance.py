"""One instance per user: later launches hand off to the running one, which brings its window
to the user; the instance survives junk on its socket; a dead or ended instance frees the way
for a new first instance."""

import random
import socket
import struct
import time

import pytest

from conftest import LOCK_NAME, SOCKET_NAME, assert_brought_forward, behind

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
