"""The built-in command groups from a local test page of the client: one row per group reaching
native code (GTK, GDK, gdk-pixbuf, the XDG folders, the tray), checked against what the X server
and the tray host show. Uses the client built with the test pages and the loopback harness."""

from __future__ import annotations

import subprocess
from pathlib import Path

import pytest

from conftest import BUILD_DIR
from harness import LOCAL, Harness
from image import near

REPO = Path(__file__).resolve().parents[2]
TEST_PAGES_CLIENT_NAME = "yaofan-community-test-pages"
ICON = REPO / "shell" / "icons" / "png" / "32.png"


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


def run_round(client, harness, number, calls, events_expected=0):
    harness.set_plan(go=LOCAL + "rounds.html", round=number, calls=calls,
                     events_expected=events_expected)
    report = harness.wait_report(client, "rounds", round=number)
    assert [r["command"] for r in report["results"]] == [c[0] for c in calls]
    return report


def rgba_of(png: Path) -> list[int]:
    raw = subprocess.run(["convert", str(png), "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    return list(raw)


def test_each_group_reaches_native_code(profile, harness, display):
    binary = BUILD_DIR / TEST_PAGES_CLIENT_NAME
    if not binary.exists():
        pytest.fail(f"{binary} is not built (configure with YF_TEST_PAGES_DIR)")
    harness.set_plan(go=LOCAL + "rounds.html", round=0, calls=[])
    client = profile.launch(binary)
    window = client.wait_window()
    geometry = display.geometry(window)   # before the page maximises it

    calls = [
        ["app|version", None],
        ["path|resolve_directory", {"directory": "app_data", "path": "notes/a.txt"}],
        ["window|inner_size", None],
        ["window|set_size", {"width": 400, "height": 300}],
        ["webview|size", None],
        ["webview|toggle_inspector", None],
        ["event|listen", {"event": "ping"}],
        ["event|emit", {"event": "ping", "payload": {"n": 1}}],
        ["image|from_path", {"path": str(ICON)}],
        ["image|size", {"rid": 1}],
        ["image|rgba", {"rid": 1}],
        ["image|from_bytes", {"bytes": [1, 2, 3]}],
        ["resources|close", {"rid": 1}],
        ["image|size", {"rid": 1}],
        ["menu|new", {"kind": "item", "id": "hello", "text": "你好"}],
        ["menu|new", {"kind": "submenu", "text": "测试", "items": [2]}],
        ["menu|new", {"kind": "menu", "items": [3]}],
        ["menu|set_as_window_menu", {"rid": 4}],
        ["window|toggle_maximize", None],
        ["tray|new", {"id": "page-tray", "tooltip": "页面图标",
                      "icon": {"rgba": [255, 0, 0, 255] * 64, "width": 8, "height": 8}}],
    ]
    got = run_round(client, harness, 1, calls, events_expected=1)
    r = got["results"]

    def ok(i):
        assert r[i]["ok"], r[i]
        return r[i]["value"]

    def error(i):
        assert not r[i]["ok"], r[i]
        return r[i]["error"]

    assert ok(0) == "0.1.1"
    assert ok(1) == f"{profile.data}/com.yaofan.community/notes/a.txt"
    assert ok(2) == {"width": geometry.width, "height": geometry.height}
    assert error(3) == "Command window|set_size not allowed by ACL"
    assert ok(4) == ok(2)   # the web view fills the window while it has no menu bar
    assert error(5) == "the web inspector is not available in this build"
    assert isinstance(ok(6), int)
    assert ok(7) is None
    assert got["heard"] == [{"event": "ping", "payload": {"n": 1}}]
    assert ok(8) == 1
    assert ok(9) == {"width": 32, "height": 32}
    assert ok(10) == rgba_of(ICON)
    assert error(11).startswith("the image could not be decoded")
    assert ok(12) is None
    assert error(13) == "no native object has handle 1"
    assert ok(14) == [2, "hello"]
    assert ok(16)[0] == 4
    assert ok(17) is None
    assert ok(18) is None
    assert ok(19) == {"rid": 5, "id": "page-tray"}

    # The window manager maximises the window; the tray host shows the page's icon beside the
    # application's own.
    display.wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in display.prop(window, "_NET_WM_STATE"),
                     "the window to be maximised", timeout=20)
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 2, "the page's tray icon",
                    timeout=30)
    client.wait_for(lambda: any(display.screenshot(icon.id).count(near("#ff0000", 40)) > 16
                                for icon in display.tray_icons(client.pid)),
                    "the page's red icon in the tray", timeout=30)

    display.out("xdotool", "mousemove", "321", "654", check=True)
    got = run_round(client, harness, 2, [
        ["window|is_maximized", None],
        ["webview|position", None],
        ["menu|items", {"rid": 3}],
        ["tray|remove_by_id", {"id": "page-tray"}],
        ["window|toggle_maximize", None],
        ["window|cursor_position", None],
        ["window|available_monitors", None],
        ["window|current_monitor", None],
        ["window|title", None],
        ["window|scale_factor", None],
    ])
    r = got["results"]
    assert ok(0) is True
    position = ok(1)
    assert position["x"] == 0 and position["y"] > 0   # below the menu bar
    assert [(i["id"], i["text"]) for i in ok(2)] == [("hello", "你好")]
    assert ok(3) is None
    assert ok(5) == {"x": 321, "y": 654}
    width, height = display.screen_size()
    monitors = ok(6)
    assert len(monitors) == 1
    assert monitors[0]["position"] == {"x": 0, "y": 0}
    assert monitors[0]["size"] == {"width": width, "height": height}
    assert monitors[0]["scale_factor"] == 1
    assert ok(7) == monitors[0]
    assert ok(8) == "曜帆社区"
    assert ok(9) == 1
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 1, "the page's icon to go",
                    timeout=30)
    display.wait_for(
        lambda: "_NET_WM_STATE_MAXIMIZED_VERT" not in display.prop(window, "_NET_WM_STATE"),
        "the window to be restored", timeout=20)

    # A context menu in the window; the user's choice reaches the page that built it.
    r = run_round(client, harness, 3, [["menu|new", {"kind": "menu", "items": [2]}]])["results"]
    context_menu = ok(0)[0]
    r = run_round(client, harness, 4, [
        ["menu|popup", {"rid": context_menu, "at": {"x": 200, "y": 150}}]])["results"]
    assert ok(0) is None
    menus = client.wait_for(lambda: display.popup_menus(client.pid), "the context menu", timeout=15)
    assert len(menus) == 1
    origin = display.geometry(window)
    assert abs(menus[0].geometry.x - (origin.x + 200)) <= 4
    assert abs(menus[0].geometry.y - (origin.y + 150)) <= 4
    cx, cy = menus[0].geometry.centre
    display.click(int(cx), int(cy))
    got = run_round(client, harness, 5, [], events_expected=2)
    assert got["heard"][1:] == [{"event": "yf:menu", "payload": {"id": "hello"}}]


def test_a_page_that_leaves_releases_its_native_objects(profile, harness, display):
    harness.set_plan(go=LOCAL + "leaving.html", step="stay")
    client = profile.launch(BUILD_DIR / TEST_PAGES_CLIENT_NAME)
    client.wait_window()
    made = harness.wait_report(client, "leaving", step="made")["results"]
    assert all(r["ok"] for r in made), made
    tray, image = made[0]["value"]["rid"], made[1]["value"]
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 2, "the page's tray icon",
                    timeout=30)

    harness.set_plan(go=LOCAL + "leaving.html", step="leave", round=1, calls=[
        ["image|size", {"rid": image}],
        ["tray|set_tooltip", {"rid": tray, "tooltip": "still here?"}],
        ["resources|close", {"rid": tray}],
        ["tray|get_by_id", {"id": "left-behind"}],
    ])
    r = harness.wait_report(client, "rounds", round=1)["results"]
    assert [x.get("error") for x in r[:3]] == [
        f"no native object has handle {image}", f"no native object has handle {tray}",
        f"no native object has handle {tray}"]
    assert r[3] == {"command": "tray|get_by_id", "ok": True, "value": None}
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 1, "the left icon to go",
                    timeout=30)
