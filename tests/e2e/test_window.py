"""The main window: how it opens, what it shows, its size limits, closing it, and a start
without any display."""

import os
import re
import signal

import pytest

from conftest import APP_ID, REPO, TITLE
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
    client.assert_alive()


def test_window_declares_its_minimum_and_no_maximum_size(client, display):
    hints = display.prop(client.window, "WM_NORMAL_HINTS")
    assert re.search(r"minimum size: 980 by 640", hints), hints
    assert "maximum size" not in hints, hints


def test_window_carries_its_icon_at_every_size(client, display):
    """Taskbars and switchers at 2x pick a sharp image instead of scaling up one of 64 px."""
    icons = display.prop(client.window, "_NET_WM_ICON")
    sizes = [(int(w), int(h)) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", icons)]
    assert sizes == [(n, n) for n in (16, 24, 32, 48, 64, 128)], sizes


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
    p = module_profile
    # The engine's network process makes its cookie store once it has started, which may come
    # after the landing page paints.
    client.wait_for(lambda: (p.data / APP_ID / "cookies.sqlite").is_file(),
                    "a cookie store in the profile", timeout=30)
    assert (p.cache / APP_ID).is_dir(), "no cache folder for the profile"
    # The web view keeps nothing anywhere else in the user's folders.
    assert sorted(x.name for x in p.data.iterdir()) == [APP_ID]
    assert sorted(x.name for x in p.cache.iterdir()) == [APP_ID]
    assert list(p.home.iterdir()) == []
    # Only the spell checker's folder of personal word lists, which every program that checks
    # spelling shares, with no word in them yet.
    assert [x.name for x in p.config.iterdir()] == ["enchant"]
    assert [f.name for f in (p.config / "enchant").iterdir() if f.stat().st_size] == []
    # The site's login cookies are nobody else's business.
    for folder in (p.data / APP_ID, p.cache / APP_ID):
        assert folder.stat().st_mode & 0o777 == 0o700, f"{folder} is readable by others"


def test_an_existing_profile_open_to_others_is_made_private(profile):
    for folder in (profile.data / APP_ID, profile.cache / APP_ID):
        folder.mkdir()
        os.chmod(folder, 0o755)
    client = profile.start()
    for folder in (profile.data / APP_ID, profile.cache / APP_ID):
        client.wait_for(lambda: folder.stat().st_mode & 0o777 == 0o700, f"{folder} to be 0700")


def test_window_class_matches_the_desktop_entry(client, display):
    """Desktops group a window with its launcher and icon by the window's class."""
    entry = (REPO / "shell" / "linux" / f"{APP_ID}.desktop").read_text()
    startup_class = re.search(r"^StartupWMClass=(.+)$", entry, re.M).group(1)
    assert display.wm_class(client.window) == (APP_ID, startup_class)


@pytest.mark.parametrize("asked, expected", [
    pytest.param((600, 400), (980, 640), id="both below the minimum"),
    pytest.param((900, 700), (980, 700), id="width below"),
    pytest.param((1300, 600), (1300, 640), id="height below"),
    pytest.param((1500, 940), (1500, 940), id="larger than at start"),
])
def test_resizing_is_held_at_the_minimum(profile, display, asked, expected):
    client = profile.start()
    display.resize(client.window, *asked)
    client.wait_for(
        lambda: (lambda g: (g.width, g.height) == expected)(display.geometry(client.window)),
        f"the window to settle at {expected}", timeout=15)


@pytest.mark.parametrize("args", [
    pytest.param((), id="no arguments"),
    pytest.param(("--no-such-option", "https://example.invalid/", ""), id="ignored arguments"),
])
def test_closing_the_window_ends_the_process_with_0(profile, display, args):
    client = profile.launch(args=args)   # arguments of a first instance have no effect
    client.wait_window()
    display.close(client.window)
    assert client.wait_exit() == 0, client.output()
    assert not [w for w in display.client_windows() if w.pid == client.pid]
    assert not display.tray_icons(client.pid), "tray icon left behind"


def test_without_a_display_startup_fails_with_101(profile):
    client = profile.launch(DISPLAY=None, WAYLAND_DISPLAY=None, GDK_BACKEND=None)
    assert client.wait_exit() == 101, client.output()
    assert client.output().strip(), "no message on the standard error stream"


@pytest.mark.parametrize("signum", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP],
                         ids=["SIGTERM", "SIGINT", "SIGHUP"])
def test_session_signals_end_the_client_like_quit(profile, display, signum):
    """Logout (SIGTERM), a closed terminal (SIGHUP) and Ctrl+C (SIGINT) end the client through
    its normal exit: status 0, no socket, no tray image and no tray icon left behind."""
    client = profile.start()
    client.wait_for(lambda: display.tray_icons(client.pid), "the tray icon")
    images = profile.runtime / f"{APP_ID}-icons"
    assert list(images.iterdir()), "no tray image in the runtime folder"
    os.kill(client.pid, signum)
    assert client.wait_exit() == 0, client.output()
    assert not profile.socket_path.exists(), "socket left behind"
    assert not list(images.iterdir()), "tray image left behind"
    display.wait_for(lambda: not display.tray_icons(client.pid), "the icon to leave the tray")
    profile.launch().wait_window()   # and the next launch is a first instance
