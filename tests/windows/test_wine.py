"""The Windows executable under Wine: the missing-engine path, the main window, the tray icon
and its menu, and the second-launch hand-off.

No web-view engine runs under Wine. The production executable therefore always ends in its
missing-engine path; the window, tray and hand-off tests run the same program linked with the
blank engine of the tests (yaofan-community-blank.exe), which shows no page. Wine grants every
foreground request, so the foreground-lock fallback of activation is tested in the core's unit
tests (BringToForeground) instead.
"""

import json
import subprocess
from pathlib import Path

import pytest

from conftest import BLANK_CLIENT, CLIENT, RECEIVER, TITLE, scaled, wait_for

MISSING = "Could not find the WebView2 Runtime."
OTHER_ACCOUNT = ("You may have it installed on another user account, but it is not available "
                 "for this one.")
RUNTIME_KEY = r"SOFTWARE\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
MENU_TEXTS = ["显示主窗口", "退出"]


def texts(window):
    return [t["text"] for t in window["texts"]]


def windows_path(path: Path) -> str:
    """The path as a Windows program under Wine sees it."""
    return "Z:" + str(path).replace("/", "\\")


def receiving_window_present(wine) -> bool:
    return wine.probe("copydata", "1", "")["found"]


def start_running_client(wine):
    client = wine.start_program(BLANK_CLIENT)
    wine.visible_window(cls="yf-app-window")
    # The instance receives hand-offs once its receiving window exists; it comes before the
    # main window, but wait for it explicitly rather than rely on that.
    wait_for(lambda: receiving_window_present(wine), "the receiving window")
    return client


# --- the missing-engine path of the production executable ---------------------------------


def test_missing_runtime_shows_the_task_dialog_hands_off_meanwhile_and_ends_with_101(fresh, tmp_path):
    wine = fresh
    first = wine.start_program(CLIENT, "--ignored-by-the-first-instance")
    dialog = wine.visible_window(cls="#32770")
    shown = " ".join(texts(dialog))
    assert MISSING in shown
    assert "Make sure the WebView2 Runtime is installed, or download it from" in shown
    assert "download page" in shown
    assert OTHER_ACCOUNT in shown

    # The first instance waits in the dialog, and still takes a second launch's hand-off.
    second = wine.start_program(CLIENT, "x", cwd=tmp_path, name="second")
    assert second.wait() == 0
    assert not wine.windows(cls="yf-app-window") or all(
        not w["visible"] for w in wine.windows(cls="yf-app-window"))
    assert first.running()

    wine.probe("press", TITLE, "Close")
    assert first.wait() == 101
    lines = first.stderr_text().strip().splitlines()
    assert lines == [f"yaofan-community: Failed to setup app: {MISSING}"]


@pytest.mark.parametrize("root, view, source", [
    pytest.param("HKLM", "/reg:32", "per machine", id="per machine"),
    pytest.param("HKCU", "/reg:64", "per user", id="per user"),
])
def test_a_registered_runtime_is_found_and_its_unusable_registration_reported(
        fresh, root, view, source):
    wine = fresh
    key = rf"{root}\{RUNTIME_KEY}"
    wine.run("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", "120.0.2210.91", "/f", view)
    try:
        # Registered, but without the folder of its version: the user's remedy is to reinstall.
        client = wine.start_program(CLIENT)
        assert MISSING in " ".join(texts(wine.visible_window(cls="#32770")))
        wine.probe("press", TITLE, "Close")
        assert client.wait() == 101
        lines = client.stderr_text().strip().splitlines()
        assert lines == [f"yaofan-community: Failed to setup app: the WebView2 Runtime is "
                         f"registered ({source}), but its registration names no folder"]
    finally:
        wine.run("reg", "delete", key, "/f", view, check=False)


def test_an_uninstalled_runtimes_leftover_key_counts_as_missing(fresh):
    wine = fresh
    key = rf"HKCU\{RUNTIME_KEY}"
    wine.run("reg", "add", key, "/v", "pv", "/t", "REG_SZ", "/d", "0.0.0.0", "/f")
    try:
        client = wine.start_program(CLIENT)
        assert MISSING in " ".join(texts(wine.visible_window(cls="#32770")))
        wine.probe("press", TITLE, "Close")
        assert client.wait() == 101
    finally:
        wine.reg_delete(key)


# --- second-launch hand-off ------------------------------------------------------------------


def test_a_second_launch_sends_its_folder_and_arguments_exactly(fresh, tmp_path):
    wine = fresh
    receiver = wine.start_program(RECEIVER, "3", name="receiver")
    wait_for(lambda: any('"ready"' in line for line in receiver.stdout_lines()),
             "the receiver to listen")
    folder = tmp_path / "曜帆 folder, ünïcödé"
    folder.mkdir()
    args = ["x", "", "曜帆社区 with spaces", "a|b", "Ünïcödé", ""]
    second = wine.start_program(CLIENT, *args, cwd=folder, name="second")
    assert second.wait() == 0

    # The legacy format is still understood; formats the program does not know are answered
    # and ignored.
    legacy = ("C:\\w|p|x".encode() + b"\0|z").hex()  # the text ends at the first NUL
    assert wine.probe("copydata", "1542", legacy) == {"found": True, "sent": True, "answer": 1}
    assert wine.probe("copydata", "7", "6869") == {"found": True, "sent": True, "answer": 1}
    assert receiver.wait() == 0

    received = [json.loads(line) for line in receiver.stdout_lines()[1:]]
    handoff, legacy_handoff, unknown = received
    assert handoff["format"] == 1543
    assert handoff["cwd"] == windows_path(folder)
    assert handoff["args"][0].lower().endswith("yaofan-community.exe")
    assert handoff["args"][1:] == args
    assert legacy_handoff == {"format": 1542, "cwd": "C:\\w", "args": ["p", "x"]}
    assert unknown == {"format": 7}


def test_a_second_launch_activates_the_running_window_and_exits_0(fresh, tmp_path):
    wine = fresh
    client = start_running_client(wine)
    notepad = wine.start_program(Path("C:/windows/notepad.exe"), name="notepad")
    wait_for(lambda: not wine.visible_window(cls="yf-app-window")["foreground"],
             "another window to take the foreground")

    second = wine.start_program(CLIENT, "x", cwd=tmp_path, name="second")
    assert second.wait() == 0
    window = wait_for(lambda: (w := wine.visible_window(cls="yf-app-window"))["foreground"] and w,
                      "the running window to come to the foreground")
    assert window["client"] == scaled([1200, 820])
    assert len([w for w in wine.windows(cls="yf-app-window") if w["visible"]]) == 1
    assert client.running()
    notepad.proc.kill()


def test_a_minimised_window_stays_minimised_on_a_second_launch(fresh, tmp_path):
    wine = fresh
    client = start_running_client(wine)
    wine.probe("minimise", TITLE)
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["minimised"], "the minimised window")
    assert wine.start_program(CLIENT, cwd=tmp_path, name="second").wait() == 0
    assert wine.visible_window(cls="yf-app-window")["minimised"]
    assert client.running()


def test_without_a_receiving_window_a_launch_runs_as_an_independent_instance(fresh):
    wine = fresh
    holder = wine.start_program(Path(str(RECEIVER.parent / "wine_probe.exe")), "hold-mutex", "60",
                                name="holder")
    wait_for(lambda: any('"held":true' in line for line in holder.stdout_lines()),
             "the mutex to be held")
    independent = wine.start_program(BLANK_CLIENT, name="independent")
    window = wine.visible_window(cls="yf-app-window")
    assert window["client"] == scaled([1200, 820])
    # It receives no hand-offs: it made no receiving window.
    assert not receiving_window_present(wine)
    wine.probe("close", TITLE)
    assert independent.wait() == 0


# --- main window --------------------------------------------------------------------------------


def test_the_main_window_opens_centred_with_its_size_icon_and_minimum(fresh):
    wine = fresh
    client = start_running_client(wine)
    window = wine.visible_window(cls="yf-app-window")
    assert window["client"] == scaled([1200, 820])
    # The application icon reaches the screen's window list, at the system's icon sizes (at the
    # doubled text size of these tests: 64 and 32 pixels).
    x_window = wine.x("xdotool", "search", "--name", f"^{TITLE}$").stdout.split()[0]
    icons = wine.x("xprop", "-id", x_window, "_NET_WM_ICON").stdout.decode()
    assert "Icon (64 x 64)" in icons and "Icon (32 x 32)" in icons
    x, y, width, height = window["outer"]
    # Centred on the screen's work area (the whole 1600 x 1000 screen here: no taskbar), and not
    # shrunk to fit it at this density.
    assert abs(x + width / 2 - 800) <= 1 and abs(y + height / 2 - 500) <= 1

    def client_size():
        return wine.visible_window(cls="yf-app-window")["client"]

    # The window's own thread carries a resize out: wait until the size has changed. (Growing is
    # not tried: the window is larger than the screen already.)
    wine.probe("resize", TITLE, "400", "300")
    assert wait_for(lambda: client_size() != scaled([1200, 820]) and client_size(),
                    "the window to shrink", timeout=20) == scaled([980, 640])

    wine.probe("close", TITLE)
    assert client.wait() == 0  # closing the window ends the program, tray icon or not


# --- tray icon and menu -------------------------------------------------------------------------


def tray_icon_position(wine):
    """Centre of the first icon in Wine's own notification area (no tray host on the screen)."""
    tray = wait_for(lambda: [w for w in wine.windows("Wine System Tray") if w["visible"]],
                    "the notification area to show an icon")[0]
    x, y, _, _ = tray["outer"]
    border_x = (tray["outer"][2] - tray["client"][0]) // 2
    border_y = tray["outer"][3] - tray["client"][1] - border_x
    icon = tray["client"][1]
    return x + border_x + icon // 2, y + border_y + icon // 2


def open_menu(wine, button):
    x, y = tray_icon_position(wine)
    wine.x("xdotool", "mousemove", str(x), str(y), "click", str(button))
    return wait_for(lambda: [w for w in wine.probe("windows", "") if w["class"] == "#32768"
                             and w["visible"]], "the tray menu to open", timeout=15)[0]


def menu_texts(wine, menu, shot: Path):
    x, y, width, height = menu["outer"]
    wine.screenshot(shot, f"{width}x{height}+{x}+{y}")
    wine.x("convert", str(shot), "-scale", "200%", "-colorspace", "gray", str(shot))
    read = subprocess.run(["tesseract", str(shot), "-", "-l", "chi_sim", "--psm", "6"],
                          capture_output=True, check=True, text=True).stdout
    return [line.replace(" ", "") for line in read.splitlines() if line.strip()]


@pytest.mark.parametrize("button", [pytest.param(1, id="left click"),
                                    pytest.param(3, id="right click")])
def test_a_click_on_the_tray_icon_opens_the_two_item_menu(fresh, tmp_path, button):
    wine = fresh
    client = start_running_client(wine)
    menu = open_menu(wine, button)
    assert menu_texts(wine, menu, tmp_path / "menu.png") == MENU_TEXTS
    wine.x("xdotool", "key", "Escape")  # dismissed without a choice: nothing happens
    wait_for(lambda: not [w for w in wine.probe("windows", "") if w["class"] == "#32768"
                          and w["visible"]], "the menu to close")
    assert client.running()
    assert not wine.visible_window(cls="yf-app-window")["minimised"]


def test_show_keeps_a_minimised_window_minimised_and_quit_ends_with_0(fresh):
    wine = fresh
    client = start_running_client(wine)
    wine.probe("minimise", TITLE)
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["minimised"], "the minimised window")
    open_menu(wine, 3)
    wine.x("xdotool", "key", "Down", "Return")  # 显示主窗口
    wait_for(lambda: not [w for w in wine.probe("windows", "") if w["class"] == "#32768"
                          and w["visible"]], "the menu to close")
    assert wine.visible_window(cls="yf-app-window")["minimised"]

    open_menu(wine, 1)
    wine.x("xdotool", "key", "Down", "Down", "Return")  # 退出
    assert client.wait() == 0
    wait_for(lambda: not [w for w in wine.windows("Wine System Tray") if w["visible"]],
             "the icon to leave the notification area")
    # The next launch is a first instance again.
    start_running_client(wine)
