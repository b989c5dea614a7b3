"""The tray icon and its two-item menu: in the XEmbed tray host (trayer), and registered with a
notification-area host's watcher while one is on the session bus."""

import json
import subprocess
import time
from pathlib import Path

import pytest

from conftest import assert_brought_forward, behind
from image import near

MENU_TEXTS = ["显示主窗口", "退出"]


def icon_of(display, client):
    icons = client.wait_for(lambda: display.tray_icons(client.pid), "the tray icon in trayer")
    assert len(icons) == 1, f"expected one tray icon, got {icons}"
    return icons[0]


def open_menu(display, client, button=1, repeat=1):
    display.park_pointer()
    icon = icon_of(display, client)
    cx, cy = icon.geometry.centre
    # A click that reaches the icon while the tray host is still taking it in is lost, as it is
    # for a person, who then clicks again; one that opens nothing twice more is a fault.
    for attempt in range(3):
        display.click(int(cx), int(cy), button=button, repeat=repeat)
        try:
            menus = client.wait_for(lambda: display.popup_menus(client.pid),
                                    "the tray menu to open", timeout=10)
            break
        except AssertionError:
            if attempt == 2:
                raise
    assert len(menus) == 1, menus
    return menus[0]


def menu_closed(display, client):
    display.wait_for(lambda: not display.popup_menus(client.pid), "the tray menu to close",
                     timeout=15)


SELECTED = near("#3584e4", 12)   # the theme's highlight of the selected menu item


def selected_item(display, menu) -> int | None:
    """Index of the highlighted item, from where the highlight lies in the menu."""
    shot = display.screenshot(menu.id)
    box = shot.bbox(SELECTED)
    if box is None:
        return None
    return int((box[1] + box[3] / 2) * len(MENU_TEXTS) / shot.height)


# GTK takes a button release within this long of the menu opening for the end of the click that
# opened it, and chooses nothing.
MENU_RELEASE_GUARD = 0.5


def click_item(display, client, menu, item):
    """Chooses a menu item with the pointer: onto the item until it is highlighted, then a
    click once the menu has been open longer than GTK's guard."""
    g = menu.geometry
    row = MENU_TEXTS.index(item)
    x, y = g.x + g.width // 2, g.y + (2 * row + 1) * g.height // (2 * len(MENU_TEXTS))
    display.out("xdotool", "mousemove", "--sync", str(x), str(y), check=True)
    client.wait_for(lambda: selected_item(display, menu) == row, f"{item} to be highlighted",
                    timeout=15)
    time.sleep(MENU_RELEASE_GUARD + 0.2)
    display.click(x, y)


def choose(display, client, item):
    """Chooses a menu item with the keyboard: arrow keys until it is highlighted, then Return."""
    menu = open_menu(display, client)
    target = MENU_TEXTS.index(item)

    def on_target():
        row = selected_item(display, menu)
        if row == target:
            return True
        display.keys("Up" if row is not None and row > target else "Down")
        return False
    client.wait_for(on_target, f"{item} to be highlighted", timeout=15)
    display.keys("Return")
    menu_closed(display, client)


@pytest.fixture(scope="module")
def tray_client(module_profile):
    return module_profile.start()


DOUBLE_CLICK_CLOSES = pytest.mark.xfail(
    strict=True, reason="known fault: the second click of a double click closes the menu again")


@pytest.mark.parametrize("button, repeat", [
    pytest.param(1, 1, id="left click"),
    pytest.param(3, 1, id="right click"),
    pytest.param(1, 2, id="double click", marks=DOUBLE_CLICK_CLOSES),
])
def test_click_opens_the_two_item_menu(tray_client, display, other_window, button, repeat):
    client = tray_client
    other = behind(display, client, other_window)
    menu = open_menu(display, client, button=button, repeat=repeat)
    lines = display.screenshot(menu.id).text()
    assert lines == MENU_TEXTS, f"menu reads {lines}"
    display.keys("Escape")   # dismissed without a choice: nothing happens
    menu_closed(display, client)
    client.assert_alive()
    assert display.active_window() == other, "opening the menu activated the main window"


def test_choosing_the_items_with_the_pointer(tray_client, display, other_window):
    """"显示主窗口" sits above "退出": clicking the upper half of the menu activates."""
    client = tray_client
    before = display.geometry(client.window)
    other = behind(display, client, other_window)
    click_item(display, client, open_menu(display, client), "显示主窗口")
    menu_closed(display, client)
    assert_brought_forward(display, client, other, before)
    client.assert_alive()


def test_show_brings_the_window_forward(tray_client, display, other_window):
    client = tray_client
    before = display.geometry(client.window)
    other = behind(display, client, other_window)
    choose(display, client, "显示主窗口")
    assert_brought_forward(display, client, other, before)


def test_show_leaves_a_minimised_window_minimised(profile, display):
    client = profile.start()
    display.minimise(client.window)
    client.wait_for(lambda: display.is_minimised(client.window), "the window to be minimised")
    choose(display, client, "显示主窗口")
    time.sleep(1.5)   # let the window manager apply anything that activation asked for
    assert display.is_minimised(client.window), "activation restored a minimised window"
    client.assert_alive()


@pytest.mark.parametrize("by", ["keyboard", "pointer"])
def test_quit_ends_with_0_and_the_next_launch_is_first(profile, display, by):
    client = profile.start()
    icon_of(display, client)
    if by == "keyboard":
        choose(display, client, "退出")
    else:
        click_item(display, client, open_menu(display, client), "退出")
    assert client.wait_exit() == 0, client.output()
    display.wait_for(lambda: not display.tray_icons(client.pid), "the icon to leave the tray")
    again = profile.launch()
    again.wait_window()
    icon_of(display, again)
    again.assert_alive()


class Watcher:
    """status_notifier_watcher.py on the display's session bus: a panel's host of tray items."""

    def __init__(self, display, logdir: Path):
        self.log = logdir / "status-notifier-items.jsonl"
        self.log.write_text("")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", str(Path(__file__).parent / "status_notifier_watcher.py"),
             str(self.log)], env=display.env_for_clients, stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=open(logdir / "watcher.err", "wb"),
            start_new_session=True)
        if self.proc.stdout.readline().decode().strip() != "ready":
            raise RuntimeError("the watcher did not start: " + (logdir / "watcher.err").read_text())

    def item_of(self, pid: int):
        entries = [json.loads(line) for line in self.log.read_text().splitlines() if line]
        errors = [e for e in entries if "error" in e]
        assert not errors, errors
        return next((e for e in entries if e.get("pid") == pid), None)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


def test_with_a_host_the_item_registers_and_without_one_the_icon_falls_back(profile, display):
    """With a notification-area host the icon is the host's to show: the item registers with
    its menu and no XEmbed icon is made. When the host goes (the panel quits), the XEmbed icon
    appears in trayer, made only then, and its menu opens."""
    watcher = Watcher(display, profile.root)
    try:
        client = profile.start()
        item = client.wait_for(lambda: watcher.item_of(client.pid),
                               "the tray item to register with the host")
        assert item["menu"] == MENU_TEXTS, item
        assert item["icon"], item
        assert item["title"] == "曜帆社区", item
        time.sleep(1)   # far longer than the indicator's 100 ms before it would fall back
        assert display.tray_icons(client.pid) == [], "an XEmbed icon beside the host's item"
    finally:
        watcher.stop()
    menu = open_menu(display, client)
    assert display.screenshot(menu.id).text() == MENU_TEXTS
    display.keys("Escape")
    menu_closed(display, client)
    client.assert_alive()
