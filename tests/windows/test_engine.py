"""The production executable against the simulated engine (tests/windows/simulated_engine.cpp),
installed into the private Wine prefix where the WebView2 Runtime lives: registration per machine
and the runtime's folder layout. The engine records what the adapter does; after the landing page
it plays a fixed script of what pages do."""

from __future__ import annotations

import contextlib
import json
import shutil
from pathlib import Path

import pytest

from conftest import BUILD, CLIENT, REPO, TITLE, wait_for

MISSING = "Could not find the WebView2 Runtime."
GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENTS = rf"HKLM\SOFTWARE\Microsoft\EdgeUpdate\Clients\{GUID}"
CLIENT_STATE = rf"HKLM\SOFTWARE\Microsoft\EdgeUpdate\ClientState\{GUID}"
VERSION = "120.0.2210.91"
ENGINE = BUILD / "simulated-engine" / "EmbeddedBrowserWebView.dll"
LANDING = "http://yfapp.localhost/index.html"
REMOTE = "https://remote.example/page.html"


def reg(wine, *args):
    # Per-machine registrations live in the 32-bit view of the registry.
    wine.run("reg", *args, "/reg:32", "/f")


@contextlib.contextmanager
def installed_runtime(wine, library: Path | None, record_folder: bool = True):
    """Registers a runtime per machine; `library` becomes its client library (None: none)."""
    drive_c = wine.prefix / "drive_c"
    version_folder = drive_c / "Program Files (x86)" / "Microsoft" / "EdgeWebView" / "Application" / VERSION
    library_folder = version_folder / "EBWebView" / "x64"
    library_folder.mkdir(parents=True, exist_ok=True)
    if library:
        shutil.copy(library, library_folder / "EmbeddedBrowserWebView.dll")
    reg(wine, "add", CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", VERSION)
    if record_folder:
        windows_folder = r"C:\Program Files (x86)\Microsoft\EdgeWebView\Application" + "\\" + VERSION
        reg(wine, "add", CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ", "/d", windows_folder)
    try:
        yield
    finally:
        wine.run("reg", "delete", CLIENTS, "/f", "/reg:32", check=False)
        wine.run("reg", "delete", CLIENT_STATE, "/f", "/reg:32", check=False)
        shutil.rmtree(version_folder, ignore_errors=True)


@contextlib.contextmanager
def environment(wine, **variables):
    saved = dict(wine.env)
    wine.env.update(variables)
    try:
        yield
    finally:
        wine.env.clear()
        wine.env.update(saved)


def windows_path(path: Path) -> str:
    return "Z:" + str(path).replace("/", "\\")


def texts(window):
    return [t["text"] for t in window["texts"]]


@pytest.fixture
def engine_log(fresh, tmp_path):
    log = tmp_path / "engine.log"
    with environment(fresh, YF_SIMULATED_ENGINE_LOG=windows_path(log)):
        yield log


def log_lines(log: Path) -> list[str]:
    return log.read_text(encoding="utf-8").splitlines() if log.exists() else []


def run_to_the_end_of_the_script(wine, log: Path) -> list[str]:
    wait_for(lambda: "done" in log_lines(log), "the simulated engine's script to end")
    return log_lines(log)


@pytest.mark.parametrize("library, record_folder, reason", [
    pytest.param(None, True, "cannot load the WebView2 Runtime's library", id="no library"),
    pytest.param("version.dll", True, "has no CreateWebViewEnvironmentWithOptionsInternal",
                 id="library without the export"),
])
def test_a_broken_runtime_shows_the_task_dialog_and_ends_with_101_saying_why(
        fresh, library, record_folder, reason):
    wine = fresh
    source = wine.prefix / "drive_c" / "windows" / "system32" / library if library else None
    with installed_runtime(wine, source, record_folder):
        client = wine.start_program(CLIENT)
        assert MISSING in " ".join(texts(wine.visible_window(cls="#32770")))
        wine.probe("press", TITLE, "Close")
        assert client.wait() == 101
        lines = client.stderr_text().strip().splitlines()
        assert len(lines) == 1 and reason in lines[0], lines


def test_pages_against_the_simulated_engine(fresh, engine_log):
    wine = fresh
    with installed_runtime(wine, ENGINE):
        client = wine.start_program(CLIENT)
        lines = run_to_the_end_of_the_script(wine, engine_log)
        wine.visible_window(cls="yf-app-window")
        assert client.running()

    # The environment: an installed runtime, the profile under the local application data.
    assert lines[0].startswith("environment runtime_type=0 profile=C:\\")
    assert lines[0].endswith("\\AppData\\Local\\com.yaofan.community"), lines[0]
    # The web view is made for the window while it is hidden, and set up before the first page.
    first_navigation = lines.index(f"navigate {LANDING}")
    setup = lines[:first_navigation]
    assert "controller for a hidden window" in setup
    assert "setting zoom_control 0" in setup
    assert "filter http://yfapp.localhost/* 0" in setup
    assert any(line.endswith(" bridge") and line.startswith("script ") for line in setup)
    assert any(line.startswith("bounds ") for line in setup)

    # The landing page, from the page store with its headers; a path without a file.
    served = {line.split()[1]: line for line in lines if line.startswith("resource ")}
    landing = served[LANDING]
    assert landing.startswith(f"resource {LANDING} 200 OK headers=")
    assert "Content-Type: text/html" in landing
    body = Path(f"{engine_log}.body{landing.rsplit('body=', 1)[1]}").read_bytes()
    assert body == (REPO / "ui" / "index.html").read_bytes()
    # A path without a file gets the store's fallback, the landing page, as on Linux.
    missing = served["http://yfapp.localhost/no-such-file.txt"]
    assert missing.startswith("resource http://yfapp.localhost/no-such-file.txt 200 OK "), missing
    assert Path(f"{engine_log}.body{missing.rsplit('body=', 1)[1]}").read_bytes() == body

    posts = [line[len("post "):] for line in lines if line.startswith("post ")]
    answers = {json.loads(p)["id"]: json.loads(p) for p in posts}
    # A remote source is refused with the exact text; a local one is answered.
    assert answers[1] == {"id": 1, "document": "remote-doc", "ok": False,
                          "error": "Command app|version not allowed by ACL"}
    assert answers[2] == {"id": 2, "document": "local-doc", "ok": True, "value": "0.1.1"}
    assert answers[3]["ok"] is False and answers[3]["error"] == "Command no|such not found"
    assert answers[4]["error"] == "malformed call"

    expected = [
        f"frame navigation {LANDING} allowed",
        f"permission {LANDING} 4 state=2",
        "new window https://example.com/ by_user=0 handled=1",
        "new window javascript:alert(1) by_user=1 handled=1",
        f"navigation {REMOTE} allowed",
        f"permission {REMOTE} 4 state=2",
        f"frame navigation {LANDING} cancelled",
        f"navigation {LANDING} cancelled",
    ]
    played = [line for line in lines if line.split(" ", 1)[0] in
              ("frame", "permission", "new", "navigation")][1:]  # after the landing page's own
    assert played == expected


def test_a_second_launch_during_the_web_views_creation_is_handled_once_the_window_is_there(
        fresh, engine_log, tmp_path):
    wine = fresh
    hold = tmp_path / "release"
    with installed_runtime(wine, ENGINE), environment(wine, YF_SIMULATED_ENGINE_HOLD=windows_path(hold)):
        first = wine.start_program(CLIENT)
        wait_for(lambda: "controller for a hidden window" in log_lines(engine_log),
                 "the web view's creation to begin")
        second = wine.start_program(CLIENT, "x", cwd=tmp_path, name="second")
        assert second.wait() == 0
        assert first.running()
        assert not any(w["visible"] for w in wine.windows(cls="yf-app-window"))

        hold.write_text("go")
        wine.visible_window(cls="yf-app-window")
        wait_for(lambda: "done" in log_lines(engine_log), "the landing page")
        assert first.running()
