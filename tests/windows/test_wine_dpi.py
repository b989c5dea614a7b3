"""The main window at the display density of its monitor, under Wine.

The process is per-monitor aware, so its window's logical sizes (1200 x 820, at least 980 x 640)
become physical pixels at the monitor's density, and the window queries answer in physical
pixels with the real scale factor. Wine gives every monitor the prefix's one density (LogPixels),
read when a program starts; each row of the table starts its programs at that density. Wine
reports every process as per-monitor aware, with or without the manifest, so what the manifest
declares is checked in the file (test_executable.py), and Wine never changes a running window's
density: the density-change message is sent by the probe itself, in its own process.
"""

import json

import pytest

from conftest import BLANK_CLIENT, SCREEN, SERVICES, TITLE, scaled, wait_for

DENSITIES = [pytest.param(96, id="100 %"), pytest.param(120, id="125 %"),
             pytest.param(144, id="150 %"), pytest.param(192, id="200 %")]


@pytest.mark.parametrize("dpi", DENSITIES)
def test_the_main_window_opens_and_keeps_its_minimum_in_logical_pixels(fresh, dpi):
    wine = fresh
    with wine.density(dpi):
        client = wine.start_program(BLANK_CLIENT)
        window = wine.visible_window(cls="yf-app-window")
    assert window["client"] == scaled([1200, 820], dpi)
    # Centred on the screen (no taskbar: the work area is the screen), even where it does not
    # fit: never shrunk or moved onto it.
    x, y, width, height = window["outer"]
    assert width > window["client"][0] and height > window["client"][1]
    assert abs(x + width / 2 - SCREEN[0] / 2) <= 1 and abs(y + height / 2 - SCREEN[1] / 2) <= 1

    def client_size():
        return wine.visible_window(cls="yf-app-window")["client"]

    wine.probe("resize", TITLE, "400", "300")
    assert wait_for(lambda: client_size() != window["client"] and client_size(),
                    "the window to shrink", timeout=20) == scaled([980, 640], dpi)
    wine.probe("close", TITLE)
    assert client.wait() == 0


@pytest.mark.parametrize("dpi", DENSITIES)
def test_window_queries_answer_physical_pixels_and_the_real_scale_factor(wine, dpi):
    with wine.density(dpi):
        done = wine.run(str(SERVICES), "window", check=False)
    assert done.returncode == 0, done.stderr[-500:]
    opened, moved = [json.loads(line) for line in done.stdout.decode().splitlines()]
    # What window|scale_factor and the monitor queries answer.
    assert opened["scale_factor"] == opened["monitor_scale_factor"] == dpi / 96
    assert opened["inner"] == opened["bounds"] == scaled([1200, 820], dpi)
    # The suggested rectangle of a density change is taken as it is, and the web view follows
    # the new client area.
    x, y = opened["outer_position"]
    assert moved["outer_position"] == [x - 37, y - 23]
    assert moved["outer"] == [opened["outer"][0] - 8, opened["outer"][1] - 6]
    assert moved["bounds"] == moved["inner"] == [opened["inner"][0] - 8, opened["inner"][1] - 6]
