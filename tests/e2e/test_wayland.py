"""The client as a native Wayland client under headless compositors: under sway (wlroots), which
draws the title bars, its window and landing page, a second launch that brings the window forward
with the activation token that the compositor issued for the launch, and the page's minimum size;
under weston, where the client draws its own title bar, the page's minimum size. No X display:
the client gets WAYLAND_DISPLAY and GDK_BACKEND=wayland only."""

from __future__ import annotations

import contextlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

from conftest import (APP_ID, BUILD_DIR, KEEP_LOGS, LOOPBACK_CLIENT, TITLE, Profile, new_profile,
                      spawn_helper, stop_helper)
from fake_site import FakeSite
from wayland import SOCKET, SwaySession, WestonSession

TOKEN_TOOL = BUILD_DIR / "wayland-activation-token"
OTHER_APP_ID = "yf-e2e-other"

# Another application's window: a plain GTK window, named by its application id.
OTHER_WINDOW = """
import sys, gi
gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk
GLib.set_prgname(sys.argv[1])
window = Gtk.Window(title=sys.argv[1])
window.set_default_size(500, 400)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
"""


class WaylandProfile(Profile):
    """A user of its own whose programs reach the compositor through their runtime folder."""

    def __init__(self, session, root: Path):
        super().__init__(session, root)
        (self.runtime / SOCKET).symlink_to(session.socket)

    def env(self, **extra) -> dict:
        wayland = dict(WAYLAND_DISPLAY=SOCKET, GDK_BACKEND="wayland", DISPLAY=None)
        return super().env(**{**wayland, **extra})


@contextlib.contextmanager
def running(session_class, tool: str):
    """A compositor and a session bus of its own, for one module."""
    if shutil.which(tool) is None:
        pytest.skip(f"no {tool}: bash scripts/install-deps.sh test installs it")
    root = Path(tempfile.mkdtemp(prefix="yf-wl-"))   # short: socket paths must fit sun_path
    session = bus = None
    try:
        session = session_class(root, {k: v for k, v in os.environ.items() if k != "DISPLAY"})
        bus_runtime = root / "bus-runtime"
        bus_runtime.mkdir(mode=0o700)
        env = {k: v for k, v in session.env.items() if k != "SWAYSOCK"}
        env["XDG_RUNTIME_DIR"] = str(bus_runtime)
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, start_new_session=True)
        address = bus.stdout.readline().decode().strip()
        assert address, "dbus-daemon did not report its address"
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        session.env["DBUS_SESSION_BUS_ADDRESS"] = address
        session.env_for_clients = env
        yield session
    finally:
        stop_helper(bus)
        if session:
            session.stop()
        if KEEP_LOGS:
            print(f"compositor logs kept in {root}")
        else:
            shutil.rmtree(root, ignore_errors=True)


@pytest.fixture(scope="module")
def compositor():
    """Sway, which decorates the windows itself."""
    if shutil.which("grim") is None:
        pytest.skip("no grim: bash scripts/install-deps.sh test installs it")
    with running(SwaySession, "sway") as session:
        yield session


@pytest.fixture(scope="module")
def weston():
    """Weston, whose windows decorate themselves."""
    with running(WestonSession, "weston") as session:
        yield session


@pytest.fixture
def profile(compositor):
    with new_profile(compositor, WaylandProfile) as p:
        yield p


@pytest.fixture
def weston_profile(weston):
    with new_profile(weston, WaylandProfile) as p:
        yield p


@pytest.fixture
def other_window(compositor):
    """Opens another application's window, which the compositor focuses as it maps."""
    procs = []

    def open_window():
        proc = spawn_helper([sys.executable, "-c", OTHER_WINDOW, OTHER_APP_ID],
                      dict(compositor.env, GDK_BACKEND="wayland"),
                      compositor.root / f"other-{len(procs)}.log")
        procs.append(proc)

        def focused():
            views = [v for v in compositor.views() if v.pid == proc.pid and v.focused]
            return views[0].id if views else None
        return compositor.wait_for(focused, "the other window to open focused")

    yield open_window
    for proc in procs:
        stop_helper(proc)


def test_the_window_opens_on_wayland_and_paints_the_landing_page(profile, compositor):
    client = profile.start()
    view = compositor.view(client.window)
    assert (view.app_id, view.title, view.shell) == (APP_ID, TITLE, "xdg_shell"), view
    client.wait_painted()
    shot = compositor.screenshot(client.window)
    if KEEP_LOGS:
        shot.save(compositor.root / "landing-page.png")
    lines = shot.text()
    assert any("现在没有网络" in line for line in lines), lines
    client.assert_alive()


def issued_token(compositor) -> str:
    """A token that the compositor issues for the client's application, as it does for a
    launcher that is about to start it."""
    assert TOKEN_TOOL.exists(), f"{TOKEN_TOOL} is not built (build the test preset)"
    res = subprocess.run([str(TOKEN_TOOL), "--app-id", APP_ID], env=compositor.env,
                         capture_output=True, text=True, timeout=30)
    assert res.returncode == 0 and res.stdout.strip(), res.stderr
    return res.stdout.strip()


REFUSED = "Rejecting activate request"   # wlroots' record of an activation it turned down


@pytest.mark.parametrize("variable, token, policy, outcome", [
    pytest.param("XDG_ACTIVATION_TOKEN", "issued", "focus", "focused",
                 id="token issued by the compositor"),
    pytest.param("DESKTOP_STARTUP_ID", "issued", "focus", "focused",
                 id="the same as a startup id, which GTK would take"),
    pytest.param(None, None, "focus", "refused", id="no token"),
    pytest.param("XDG_ACTIVATION_TOKEN", "yf-e2e-made-up-token", "focus", "refused",
                 id="token never issued"),
    pytest.param("XDG_ACTIVATION_TOKEN", "issued", "urgent", "urgent",
                 id="token issued, compositor marks urgent"),
])
def test_a_second_launch_brings_the_window_forward_with_the_launchs_token(
        profile, compositor, other_window, variable, token, policy, outcome):
    """The launcher's token travels with the hand-off and the instance activates its window with
    it. Without a valid token the compositor keeps the focus where the user has it: the instance
    has no input event of its own to ask for a token with. Sway's "urgent" policy marks the
    window instead of focusing it."""
    client = profile.start()
    client.wait_painted()
    other = other_window()
    compositor.command("focus_on_window_activation", policy)
    if token == "issued":
        token = issued_token(compositor)
    refusals = compositor.log().count(REFUSED)
    profile.second_launch(**({variable: token} if variable else {}))
    if outcome == "focused":
        client.wait_for(lambda: compositor.focused() == client.window,
                        "the compositor to focus the client's window")
    elif outcome == "urgent":
        client.wait_for(lambda: compositor.view(client.window).urgent,
                        "the compositor to mark the client's window urgent")
        assert compositor.focused() == other
    else:
        client.wait_for(lambda: compositor.log().count(REFUSED) > refusals,
                        "the compositor to turn the activation down")
        assert compositor.focused() == other
        assert not compositor.view(client.window).urgent
    client.assert_alive()


# A page of the site that reports its viewport whenever it changes.
SIZE_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>size</title></head>
<body style="background:#2a9d3a;margin:0"><script>
const report = () => fetch("/report?" + new URLSearchParams(
  {step: "size", width: innerWidth, height: innerHeight}), {cache: "no-store"});
addEventListener("resize", report);
report();
</script></body></html>
"""


def page_sizes(site) -> list[tuple[int, int]]:
    return [(int(r["width"]), int(r["height"])) for r in site.snapshot()[1]
            if r.get("step") == "size"]


def minimum_sizes(client) -> set[tuple[int, int]]:
    """The minimum sizes that the client's protocol log shows it asking the compositor for."""
    return {(int(w), int(h)) for w, h in
            re.findall(r"xdg_toplevel@\d+\.set_min_size\((\d+), (\d+)\)", client.output())}


def test_the_page_keeps_its_minimum_size_under_server_side_decorations(profile, compositor):
    """Sway draws the title bar, so the window's minimum is the page's own 980 x 640; asked to
    shrink the window below it, the compositor stops there."""
    site = FakeSite(pages={"/": SIZE_PAGE})
    try:
        client = profile.launch(LOOPBACK_CLIENT, WAYLAND_DEBUG="client")
        client.wait_window()
        client.wait_for(lambda: (1200, 820) in page_sizes(site), "the site at the window's size")
        compositor.command(f"[con_id={client.window}]", "resize", "set", "600", "400")
        client.wait_for(lambda: page_sizes(site)[-1] == (980, 640),
                        "the page to shrink to its minimum of 980 x 640")
        assert min(w for w, _ in page_sizes(site)) == 980 and \
            min(h for _, h in page_sizes(site)) == 640, page_sizes(site)
        content = compositor.view(client.window).content
        assert (content.width, content.height) == (980, 640), content
        assert minimum_sizes(client) == {(980, 640)}
        client.assert_alive()
    finally:
        site.stop()


def window_geometry(client) -> tuple[int, int] | None:
    """The size of the window, title bar included and shadows excluded, as the client last told
    the compositor."""
    found = re.findall(r"xdg_surface@\d+\.set_window_geometry\(-?\d+, -?\d+, (\d+), (\d+)\)",
                       client.output())
    return (int(found[-1][0]), int(found[-1][1])) if found else None


def test_the_page_keeps_its_minimum_size_under_client_side_decorations(weston_profile, weston):
    """Weston leaves the title bar to the client: the window's minimum is the page's 980 x 640
    with the title bar on top, as tall as the window draws it."""
    site = FakeSite(pages={"/": SIZE_PAGE})
    try:
        client = weston_profile.launch(LOOPBACK_CLIENT, WAYLAND_DEBUG="client")
        client.wait_for(lambda: (1200, 820) in page_sizes(site), "the site at the window's size")
        width, height = client.wait_for(lambda: window_geometry(client), "the window's geometry")
        title_bar = height - 820
        assert width == 1200 and title_bar > 20, (width, height)
        assert minimum_sizes(client) == {(980, 640 + title_bar)}, minimum_sizes(client)
        client.assert_alive()
    finally:
        site.stop()
