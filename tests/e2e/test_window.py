"""The main window: how it opens, what it shows, its size limits, closing it, and a start
without any display."""

import os
import re

import pytest

from conftest import APP_ID, TITLE
from page import banner_text, landing_page_features


@pytest.fixture(scope="module")
def client(module_profile):
    """One first instance, shared by the read-only checks of this module."""
    c = module_profile.start()
    c.wait_painted()
    return c


def test_window_opens_titled_at_its_size_and_centred(client, display):
    wins = [w for w in display.client_windows() if w.pid == client.pid]
    assert [w.title for w in wins] == [TITLE], "exactly one managed window, titled 曜帆社区"
    g = display.geometry(client.window)
    assert (g.width, g.height) == (1200, 820)
    sw, sh = display.screen_size()
    cx, cy = g.centre
    # The window manager's frame (title bar) shifts the inner window a little off centre.
    assert abs(cx - sw / 2) <= 30 and abs(cy - sh / 2) <= 30, f"window at {g} is not centred"
    assert client.alive()


def test_window_declares_its_minimum_and_no_maximum_size(client, display):
    hints = display.prop(client.window, "WM_NORMAL_HINTS")
    assert re.search(r"minimum size: 980 by 640", hints), hints
    assert "maximum size" not in hints, hints


def test_landing_page_is_painted(client, display):
    shot = display.screenshot(client.window)
    look = landing_page_features(shot)
    assert look.painted, f"window does not show the landing page: {look}"
    assert shot.distinct_colours() > 200, "a blank or flat window"
    lines = banner_text(shot)
    # A fresh profile has never reached the site: offline banner, no last-connected time.
    assert lines and "现在没有网络" in lines[0], lines
    assert not any("上次连接" in line for line in lines), lines
    if os.environ.get("YF_E2E_SCREENSHOT"):   # e.g. docs/client-window.png
        shot.save(os.environ["YF_E2E_SCREENSHOT"])


def test_profile_lives_in_the_data_and_cache_folders(client, module_profile):
    data = module_profile.data / APP_ID
    assert data.is_dir() and any(data.iterdir()), "no web-view profile under $XDG_DATA_HOME"
    # Nothing of the web view's own default places is used instead.
    for stray in (module_profile.data / "yaofan-community", module_profile.data / "webkitgtk",
                  module_profile.cache / "webkitgtk", module_profile.cache / "yaofan-community"):
        assert not stray.exists(), f"web-view data in {stray}"


@pytest.mark.parametrize("asked, expected", [
    ((600, 400), (980, 640)),      # far below the minimum: held at it
    ((900, 700), (980, 700)),      # only the width below it
    ((1300, 600), (1300, 640)),    # only the height below it
    ((1500, 940), (1500, 940)),    # larger than at start: no upper limit
])
def test_resizing_is_held_at_the_minimum(profile, display, asked, expected):
    client = profile.start()
    display.resize(client.window, *asked)
    display.wait_for(
        lambda: (lambda g: (g.width, g.height) == expected)(display.geometry(client.window)),
        f"the window to settle at {expected}", timeout=15)
    assert client.alive()


@pytest.mark.parametrize("args", [(), ("--no-such-option", "https://example.invalid/", "")])
def test_closing_the_window_ends_the_process_with_0(profile, display, args):
    client = profile.launch(args=args)   # arguments of a first instance have no effect
    client.wait_window()
    display.close(client.window)
    assert client.wait_exit() == 0, client.output()
    assert not [w for w in display.client_windows() if w.pid == client.pid]
    assert not display.tray_icons(client.pid), "tray icon left behind"


def test_without_a_display_startup_fails_with_101(profile):
    client = profile.launch(DISPLAY=None, WAYLAND_DISPLAY=None)
    assert client.wait_exit() == 101, client.output()
    assert client.output().strip(), "no message on the standard error stream"
