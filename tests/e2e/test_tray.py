"""The tray icon and its two-item menu: in the XEmbed tray host (trayer), registered with a
notification-area host's watcher while one is on the session bus, and made only while a host
can show it."""

import json
import re
import signal
import subprocess
import time
from pathlib import Path

import dbus
import pytest

from conftest import (BUILD_DIR, TRAYER, assert_brought_forward, behind, new_profile,
                      other_windows, spawn_helper, stop_helper, virtual_display)
from harness import LOCAL, Harness
from image import near
from test_builtin_commands import TEST_PAGES_CLIENT_NAME, run_round

MENU_TEXTS = ["显示主窗口", "退出"]


def icon_of(display, client):
    icons = client.wait_for(lambda: display.tray_icons(client.pid), "the tray icon in trayer")
    assert len(icons) == 1, f"expected one tray icon, got {icons}"
    return icons[0]


def open_menu(display, client, button=1, repeat=1):
    display.park_pointer()
    # A click that reaches the icon while the tray host is still taking it in is lost, as it is
    # for a person, who then looks for the icon again (the host may have moved it meanwhile, as
    # another program's icon left) and clicks again; one that opens nothing twice more is a fault.
    for attempt in range(3):
        cx, cy = icon_of(display, client).geometry.centre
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
    """status_notifier_watcher.py on the display's session bus: a panel's host of tray items, or
    (`host=False`) a watcher whose host has not registered yet."""

    def __init__(self, display, logdir: Path, host: bool = True):
        self.log = logdir / "status-notifier-items.jsonl"
        self.log.write_text("")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", str(Path(__file__).parent / "status_notifier_watcher.py"),
             str(self.log), *([] if host else ["--no-host"])], env=display.env_for_clients,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(logdir / "watcher.err", "wb"), start_new_session=True)
        if self.proc.stdout.readline().decode().strip() != "ready":
            raise RuntimeError("the watcher did not start: " + (logdir / "watcher.err").read_text())

    def entries(self):
        entries = [json.loads(line) for line in self.log.read_text().splitlines() if line]
        errors = [e for e in entries if "error" in e]
        assert not errors, errors
        return entries

    def item_of(self, pid: int):
        return next((e for e in self.entries() if e.get("pid") == pid), None)

    def host_registers(self):
        self.proc.send_signal(signal.SIGUSR1)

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


UNAVAILABLE = "the tray is unavailable"


@pytest.fixture(scope="module")
def display_without_tray(tmp_path_factory):
    """A screen of its own with a plain window manager and nothing to show a tray icon: no
    XEmbed tray, and no notification-area host on its session bus until a test starts one."""
    with virtual_display(tmp_path_factory.mktemp("display-without-tray"), xembed_tray=False) as x:
        yield x


@pytest.fixture
def other_window_without_tray(display_without_tray):
    with other_windows(display_without_tray) as open_window:
        yield open_window


@pytest.fixture
def bare_profile(display_without_tray):
    with new_profile(display_without_tray) as p:
        yield p


def session_bus(display):
    return dbus.bus.BusConnection(display.env_for_clients["DBUS_SESSION_BUS_ADDRESS"])


def exported_items(display, pid: int) -> list[str]:
    """The StatusNotifier item objects that process `pid` offers on the session bus, found as a
    host finds them: by introspecting its connections."""
    bus = session_bus(display)
    bus_daemon = bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus")
    found = []
    for name in bus_daemon.ListNames(dbus_interface="org.freedesktop.DBus"):
        if not name.startswith(":"):
            continue
        try:
            if bus_daemon.GetConnectionUnixProcessID(name,
                                                     dbus_interface="org.freedesktop.DBus") != pid:
                continue
            found += [f"{name}{path}" for path in item_paths(bus, name, "/")]
        except dbus.DBusException:
            continue   # a connection that went meanwhile
    bus.close()
    return found


def item_paths(bus, name: str, path: str) -> list[str]:
    xml = bus.get_object(name, path).Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
    found = [path] if 'interface name="org.kde.StatusNotifierItem"' in xml else []
    for child in re.findall(r'<node name="([^"]+)"', xml):
        found += item_paths(bus, name, path.rstrip("/") + "/" + child)
    return found


def xembed_icons(display, pid: int) -> list[int]:
    """The XEmbed icons that process `pid` has made (windows that wait to be embedded in a tray,
    marked by their _XEMBED_INFO), embedded or not."""
    windows = [w.id for w in display.tree() if display.window_pid(w.id) == pid]
    return [w for w in windows if "_XEMBED_INFO(" in display.prop(w, "_XEMBED_INFO")]


def choose_by_host(display, item, text):
    """Chooses a menu item as a panel does when the user clicks it: the dbusmenu event."""
    bus = session_bus(display)
    menu = bus.get_object(item["service"], item["menu_path"])
    menu.Event(dbus.Int32(item["ids"][item["menu"].index(text)]), "clicked",
               dbus.Int32(0, variant_level=1), dbus.UInt32(0),
               dbus_interface="com.canonical.dbusmenu")
    bus.close()


def said_unavailable(client) -> int:
    return client.output().count(UNAVAILABLE)


def test_without_any_host_no_icon_is_made_and_the_client_works(bare_profile,
                                                                display_without_tray):
    """Vanilla GNOME or a plain window manager: nothing to show an icon, so the client makes
    none, neither a StatusNotifier item nor an XEmbed icon, says so once and works."""
    display = display_without_tray
    client = bare_profile.start()
    client.wait_painted()
    client.wait_for(lambda: said_unavailable(client), "the line that the tray is unavailable")
    assert exported_items(display, client.pid) == []
    assert xembed_icons(display, client.pid) == []
    bare_profile.second_launch()   # the instance answers as ever
    display.close(client.window)
    assert client.wait_exit() == 0, client.output()
    assert said_unavailable(client) == 1, client.output()


def test_a_host_that_starts_later_gets_the_icon_whose_menu_works(bare_profile,
                                                                 display_without_tray,
                                                                 other_window_without_tray):
    """The panel starts after the client (a session's usual order): the item registers then,
    its menu brings the window forward and quits; the panel first runs its watcher with no host
    registered, which shows nothing, so the item waits for the host."""
    display = display_without_tray
    client = bare_profile.start()
    client.wait_for(lambda: said_unavailable(client), "the line that the tray is unavailable")
    watcher = Watcher(display, bare_profile.root, host=False)
    try:
        # The client has asked the watcher once it has been told that the watcher is there; a
        # second launch's hand-off goes through the same loop after that.
        bare_profile.second_launch()
        assert watcher.entries() == [] and exported_items(display, client.pid) == []
        watcher.host_registers()
        item = client.wait_for(lambda: watcher.item_of(client.pid),
                               "the tray item to register with the host", timeout=10)
        assert item["menu"] == MENU_TEXTS and item["title"] == "曜帆社区", item
        before = display.geometry(client.window)
        other = behind(display, client, other_window_without_tray)
        choose_by_host(display, item, "显示主窗口")
        assert_brought_forward(display, client, other, before)
        choose_by_host(display, item, "退出")
        assert client.wait_exit() == 0, client.output()
    finally:
        watcher.stop()
    assert said_unavailable(client) == 1, client.output()


def test_when_the_host_goes_the_icon_goes_and_the_client_runs_on(bare_profile,
                                                                 display_without_tray):
    """The panel quits: what the icon held is released, the client runs on, and a panel that
    starts again gets the icon again."""
    display = display_without_tray
    watcher = Watcher(display, bare_profile.root)
    try:
        client = bare_profile.start()
        client.wait_for(lambda: watcher.item_of(client.pid), "the tray item to register")
        assert len(exported_items(display, client.pid)) == 1
    finally:
        watcher.stop()
    client.wait_for(lambda: exported_items(display, client.pid) == [] and
                    xembed_icons(display, client.pid) == [], "the icon to be released",
                    timeout=10)
    client.wait_for(lambda: said_unavailable(client), "the line that the tray is unavailable")
    client.wait_painted()
    again = Watcher(display, bare_profile.root)
    try:
        item = client.wait_for(lambda: again.item_of(client.pid),
                               "the tray item to register with the new host", timeout=10)
        assert item["menu"] == MENU_TEXTS, item
    finally:
        again.stop()
    client.assert_alive()
    assert said_unavailable(client) == 1, client.output()
    assert "CRITICAL" not in client.output(), client.output()


def test_an_xembed_tray_that_starts_later_gets_the_icon_and_its_end_releases_it(
        bare_profile, display_without_tray):
    """The legacy tray of a plain desktop: a tray that starts after the client announces itself
    on the root window and gets the icon, whose menu opens; when it ends, the icon goes."""
    display = display_without_tray
    client = bare_profile.start()
    client.wait_for(lambda: said_unavailable(client), "the line that the tray is unavailable")
    tray = spawn_helper(TRAYER, display.env_for_clients, bare_profile.root / "trayer.log")
    try:
        display.wait_for(lambda: display.tray_panel() is not None, "trayer's panel")
        menu = open_menu(display, client)
        assert display.screenshot(menu.id).text() == MENU_TEXTS
        display.keys("Escape")
        menu_closed(display, client)
    finally:
        stop_helper(tray)
    client.wait_for(lambda: xembed_icons(display, client.pid) == [], "the icon to be released",
                    timeout=10)
    assert said_unavailable(client) == 1, client.output()
    client.assert_alive()


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


def test_pages_tray_icons_answer_without_a_host_and_show_when_one_starts(
        bare_profile, display_without_tray, harness):
    """A page's icon made while nothing can show it answers as documented and keeps what the
    page sets; the host that starts later shows it so, beside the application's own."""
    display = display_without_tray
    harness.set_plan(go=LOCAL + "rounds.html", round=0, calls=[])
    client = bare_profile.launch(BUILD_DIR / TEST_PAGES_CLIENT_NAME)
    client.wait_window()
    got = run_round(client, harness, 1, [
        ["tray|new", {"id": "page-tray", "tooltip": "页面图标"}],
        ["tray|set_tooltip", {"rid": 1, "tooltip": "页面图标二"}],
        ["tray|get_by_id", {"id": "page-tray"}],
    ])
    assert [r.get("value") for r in got["results"]] == [{"rid": 1, "id": "page-tray"}, None, 1], \
        got["results"]
    client.wait_for(lambda: said_unavailable(client), "the line that the tray is unavailable")
    assert exported_items(display, client.pid) == []
    assert xembed_icons(display, client.pid) == []
    watcher = Watcher(display, bare_profile.root)
    try:
        def titles():
            entries = [e for e in watcher.entries() if e.get("pid") == client.pid]
            return sorted(e["title"] for e in entries) if len(entries) == 2 else None
        assert client.wait_for(titles, "both tray items to register", timeout=10) == \
            ["曜帆社区", "页面图标二"]
    finally:
        watcher.stop()
    client.wait_for(lambda: exported_items(display, client.pid) == [] and
                    xembed_icons(display, client.pid) == [], "both icons to be released",
                    timeout=10)
    client.assert_alive()
