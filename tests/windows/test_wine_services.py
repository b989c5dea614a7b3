"""The Windows layer's desktop services under Wine: message boxes, file pickers, balloon
notifications and image decoding, and launches racing for the instance.

No web page runs under Wine, so the services are driven as the built-in commands drive them: by
the services probe (services_probe.exe), a shown window that owns the dialogs and calls the
layer's own service classes, answering in JSON lines. The dialogs are answered as a user would,
by pressing their buttons.
"""

import json
import struct
import subprocess
import zlib
from pathlib import Path

import pytest

from conftest import BLANK_CLIENT, PROBE, RECEIVER, SERVICES, wait_for
from test_wine import receiving_window_present, texts, windows_path

OWNER = "服务探针"
QUESTION = "要保存更改吗？"


def answers(process) -> list[dict]:
    return [json.loads(line) for line in process.stdout_lines() if line.startswith("{")]


def answer(process, key: str) -> dict:
    return wait_for(lambda: next((a for a in answers(process) if key in a), None),
                    f"the probe's {key!r}")


def services(wine, *args):
    return wine.start_program(SERVICES, *args, name="services")


def buttons(window) -> list[str]:
    return [t["text"].replace("&", "") for t in window["texts"] if t["class"] == "Button"]


def png(width: int, height: int, rows: list[bytes]) -> bytes:
    """An 8-bit RGBA PNG of the given rows (each width * 4 bytes)."""
    def chunk(kind: bytes, data: bytes) -> bytes:
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    pixels = zlib.compress(b"".join(b"\0" + row for row in rows))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", pixels) +
            chunk(b"IEND", b""))


# --- message boxes ------------------------------------------------------------------------------


@pytest.mark.parametrize("kind, press, ok", [
    pytest.param("ok_cancel", "确定", True, id="OK of two"),
    pytest.param("ok_cancel", "取消", False, id="Cancel of two"),
    pytest.param("ok", "确定", True, id="OK alone"),
])
def test_a_message_box_is_modal_to_its_owner_and_answers_the_button_pressed(fresh, kind, press,
                                                                              ok):
    wine = fresh
    probe = services(wine, "message", "warning", kind, "保存")
    owner = answer(probe, "owner")["owner"]
    box = wine.visible_window("保存")
    assert box["owner"] == owner
    assert QUESTION in texts(box)
    assert buttons(box) == (["取消", "确定"] if kind == "ok_cancel" else ["确定"])
    # Modal: its owner takes no input while it shows.
    assert [w["enabled"] for w in wine.windows(OWNER)] == [False]

    wine.probe("press", "保存", press)
    assert probe.wait() == 0
    assert answer(probe, "ok") == {"ok": ok}


# --- file pickers -------------------------------------------------------------------------------


@pytest.mark.parametrize("mode", ["open", "save"])
def test_a_cancelled_picker_answers_null(fresh, tmp_path, mode):
    wine = fresh
    probe = services(wine, mode, "0" if mode == "open" else windows_path(tmp_path / "笔记.txt"),
                     "选择文件")
    owner = answer(probe, "owner")["owner"]
    assert wine.visible_window("选择文件")["owner"] == owner
    wine.probe("press", "选择文件", "Cancel")
    assert probe.wait() == 0
    assert answer(probe, "chosen") == {"chosen": None}


@pytest.mark.parametrize("multiple, names", [
    pytest.param("0", ["头像.png"], id="one file"),
    pytest.param("1", ["一.png", "二 张.png"], id="several files"),
])
def test_an_open_picker_answers_the_chosen_files(fresh, tmp_path, multiple, names):
    wine = fresh
    for name in names:
        (tmp_path / name).write_bytes(png(1, 1, [b"\xff\0\0\xff"]))
    probe = services(wine, "open", multiple, "选择文件", windows_path(tmp_path))
    wine.visible_window("选择文件")
    # The picker opens in the suggested folder: the names alone choose its files.
    typed = names[0] if len(names) == 1 else " ".join(f'"{name}"' for name in names)
    wine.probe("type", "选择文件", typed)
    wine.probe("press", "选择文件", "Open")
    assert probe.wait() == 0
    assert answer(probe, "chosen") == {"chosen": [windows_path(tmp_path / n) for n in names]}


def test_a_save_picker_suggests_the_default_name_and_answers_the_path(fresh, tmp_path):
    wine = fresh
    suggested = tmp_path / "笔记.txt"
    probe = services(wine, "save", windows_path(suggested), "保存为")
    picker = wine.visible_window("保存为")
    assert "笔记.txt" in texts(picker)
    wine.probe("press", "保存为", "Save")
    assert probe.wait() == 0
    assert answer(probe, "chosen") == {"chosen": [windows_path(suggested)]}


# --- notifications ------------------------------------------------------------------------------


def visible_balloons(wine):
    return [w for w in wine.probe("windows", "") if w["class"] == "tooltips_class32"
            and w["visible"]]


def balloon_text(wine, balloon, shot: Path) -> str:
    x, y, width, height = balloon["outer"]
    wine.screenshot(shot, f"{width}x{height}+{x}+{y}")
    wine.x("convert", str(shot), "-scale", "200%", "-colorspace", "gray", str(shot))
    read = subprocess.run(["tesseract", str(shot), "-", "-l", "chi_sim", "--psm", "6"],
                          capture_output=True, check=True, text=True).stdout
    return read.replace(" ", "")


def test_a_notification_reaches_the_notification_area_and_closes_when_clicked(fresh):
    wine = fresh
    probe = services(wine, "notify", "新消息", "你有一条新回复")
    assert answer(probe, "id") == {"id": 1}
    wait_for(lambda: visible_balloons(wine), "the balloon to show")
    # Wine reports no balloon events to the icon; they are told to its window as the system
    # tells them.
    told = wine.probe("balloon", "click")
    assert told == {"told": "click"}, (told, probe.running(), probe.stdout_lines(),
                                       probe.stderr_text()[-500:])
    assert answer(probe, "closed") == {"closed": 1}
    assert probe.wait() == 0


@pytest.mark.xfail(reason="Wine draws the balloon's Chinese text in a face that the prefix's CJK "
                          "font link does not reach on some machines: empty boxes, nothing to read",
                   strict=False)
def test_a_notification_balloon_shows_its_text(fresh, tmp_path):
    wine = fresh
    services(wine, "notify", "新消息", "你有一条新回复")
    balloon = wait_for(lambda: visible_balloons(wine), "the balloon to show")[0]
    assert "你有一条新回复" in balloon_text(wine, balloon, tmp_path / "balloon.png")


def test_a_replaced_notification_counts_as_closed_and_a_removed_one_goes(fresh):
    wine = fresh
    probe = services(wine, "notify", "一", "第一条", "二", "第二条")
    answer(probe, "removed")
    assert answers(probe) == [{"id": 1}, {"closed": 1}, {"id": 2}, {"removed": 2}]
    wait_for(lambda: not visible_balloons(wine), "the removed balloon to go")
    assert probe.running()


def test_a_notification_with_actions_is_refused(fresh):
    wine = fresh
    probe = services(wine, "notify", "新消息", "你有一条新回复", "reply")
    assert probe.wait() == 0
    assert answers(probe) == [{"error": "notifications on Windows cannot carry actions"}]
    assert not visible_balloons(wine)


# --- images -------------------------------------------------------------------------------------


def test_an_image_file_is_decoded_to_rgba(fresh, tmp_path):
    wine = fresh
    image = tmp_path / "图.png"
    image.write_bytes(png(2, 2, [b"\xff\0\0\xff" + b"\0\0\0\0", b"\0\0\0\0" + b"\0\x80\xff\x40"]))
    probe = services(wine, "decode", windows_path(image))
    assert probe.wait() == 0
    assert answers(probe) == [{"width": 2, "height": 2, "first": [255, 0, 0, 255],
                               "last": [0, 128, 255, 64]}]


@pytest.mark.parametrize("name, content, error", [
    pytest.param("text.png", b"no image at all", "the image could not be decoded",
                 id="not an image"),
    pytest.param("wide.png", png(20000, 1, [bytes(80000)]),
                 "the image is larger than 16384 pixels on a side", id="too wide"),
    pytest.param("folder", "folder", "is not a regular file", id="a folder"),
    pytest.param("missing.png", None, "cannot read the image file", id="no such file"),
])
def test_a_bad_image_file_is_refused_with_a_clear_error(fresh, tmp_path, name, content, error):
    path = tmp_path / name
    if content == "folder":
        path.mkdir()
    elif content is not None:
        path.write_bytes(content)
    probe = services(fresh, "decode", windows_path(path))
    assert probe.wait() == 0
    [refused] = answers(probe)
    assert error in refused["error"]


def test_a_relative_image_path_is_refused(fresh):
    probe = services(fresh, "decode", "图.png")
    assert probe.wait() == 0
    assert answers(probe) == [{"error": "the image path must be absolute"}]


# --- launches racing for the instance ---------------------------------------------------------


def test_a_launch_waiting_while_the_instance_ends_becomes_the_instance(fresh):
    wine = fresh
    holder = wine.start_program(PROBE, "hold-mutex", "60", name="holder")
    wait_for(lambda: any('"held":true' in line for line in holder.stdout_lines()),
             "the mutex to be held")
    launch = services(wine, "claim")
    answer(launch, "waiting")
    holder.proc.kill()
    holder.wait()
    assert answer(launch, "claimed") == {"claimed": True}
    assert launch.wait() == 0


def test_a_launch_whose_receiver_dies_during_the_hand_off_takes_its_place(fresh, tmp_path):
    wine = fresh
    receiver = wine.start_program(RECEIVER, "die", name="receiver")
    wait_for(lambda: any('"ready"' in line for line in receiver.stdout_lines()),
             "the receiver to listen")
    client = wine.start_program(BLANK_CLIENT, "x", cwd=tmp_path)
    assert receiver.wait() != 0
    assert '{"dying":true}' in receiver.stdout_lines()
    wine.visible_window(cls="yf-app-window")
    wait_for(lambda: receiving_window_present(wine), "the new instance's receiving window")
    assert client.running()


def test_menu_items_show_no_shortcut_beside_their_text(fresh):
    # The page has the keyboard and the engine keeps the keys it is given: a shortcut shown beside
    # an item would not choose it.
    probe = services(fresh, "menu")
    assert probe.wait() == 0
    assert answer(probe, "texts")["texts"] == ["文件", "保存"]
