"""The client against the simulated engine (tests/windows/simulated_engine.cpp), installed into the
private Wine prefix where the WebView2 Runtime lives: registration per machine and the runtime's
folder layout. The engine records what the adapter does; after the landing page it plays a fixed
script of what pages do, or the commands of the test.

The client is the production one built with its site on loopback (`yaofan-community-loopback-site`),
so that what its connection at launch finds is the test's to decide: nothing listens there unless a
test does, and the site is unreachable. Concurrent runs of these tests on one machine share that
port: a test that listens holds its lock alone, every start of the client holds it shared."""

from __future__ import annotations

import contextlib
import fcntl
import json
import shutil
import socket
import tempfile
import time
from pathlib import Path
from urllib.parse import quote

import pytest

from conftest import BUILD, REPO, SCREEN, TITLE, WAIT, scaled, wait_for

CLIENT = BUILD / "yaofan-community-loopback-site.exe"
SITE_PORT = 47619  # YF_WINDOWS_TEST_SITE_ORIGIN
SITE = f"http://127.0.0.1:{SITE_PORT}"  # the site the client's landing page hands over to

MISSING = "Could not find the WebView2 Runtime."
GUID = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
CLIENTS = rf"HKLM\SOFTWARE\Microsoft\EdgeUpdate\Clients\{GUID}"
CLIENT_STATE = rf"HKLM\SOFTWARE\Microsoft\EdgeUpdate\ClientState\{GUID}"
VERSION = "120.0.2210.91"
ENGINE = BUILD / "simulated-engine" / "EmbeddedBrowserWebView.dll"
LANDING = "http://yfapp.localhost/index.html"
FILTER = "filter http://yfapp.localhost/* 0"  # every resource context
ALL_SOURCES = 0xFFFFFFFF  # documents of any origin, shared and service workers
FAULT = "fault: "
REMOTE = "https://remote.example/page.html"


@contextlib.contextmanager
def site_port(exclusive: bool):
    """The loopback site's port, shared by the starts of the client, or held alone by a listener."""
    with open(Path(tempfile.gettempdir()) / f"yf-wine-site-{SITE_PORT}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX if exclusive else fcntl.LOCK_SH)
        try:
            yield
        finally:
            fcntl.flock(lock, fcntl.LOCK_UN)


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
        with site_port(exclusive=False):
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
    assert "setting dev_tools 0" in setup  # a build without the inspector
    assert f"{FILTER} sources={ALL_SOURCES}" in setup
    assert any(line.endswith(" bridge") and line.startswith("script ") for line in setup)
    assert any(line.startswith("bounds ") for line in setup)

    # The landing page, from the page store with its headers; a path without a file.
    served = {line.split()[1]: line for line in lines if line.startswith("resource ")}
    landing = served[LANDING]
    assert landing.startswith(f"resource {LANDING} 200 OK headers=")
    assert "Content-Type: text/html" in landing
    body = Path(f"{engine_log}.body{landing.rsplit('body=', 1)[1]}").read_bytes()
    # The page as committed, with the site it hands over to packed in.
    page = (REPO / "ui" / "index.html").read_bytes()
    assert body == page.replace(b'const SITE = "https://bbs.yaofan.com"', f'const SITE = "{SITE}"'.encode())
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
    # A call without its document's token is refused with the core's text.
    assert answers[4] == {"id": 4, "document": None, "ok": False,
                          "error": "malformed call: 'document' must be a string of 1 to 64 bytes"}

    expected = [
        f"frame navigation {LANDING} allowed",
        f"permission {LANDING} 4 state=2",
        "new window https://example.com/ by_user=0 handled=1",
        "new window javascript:alert(1) by_user=0 handled=1",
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
    with installed_runtime(wine, ENGINE), environment(wine, YF_SIMULATED_ENGINE_HOLD=windows_path(hold)), \
            site_port(exclusive=False):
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


# --- Pages the test plays through the simulated engine's commands -------------------------------

ENVIRONMENT = "environment runtime_type=0 "


def lost_site(address: str, failed: int, crashed: bool = False, cert: bool = False) -> str:
    landing = f"{LANDING}?return={quote(address, safe='')}&failed={failed}"
    return landing + ("&crashed=1" if crashed else "") + ("&cert=1" if cert else "")


class ScriptedEngine:
    """The client on the simulated engine, which plays the commands the test sends it."""

    def __init__(self, wine, log: Path, folder: Path):
        self.wine, self.log, self.commands = wine, log, folder / "commands"
        self.client = None
        self.expected_faults: list[str] = []  # faults of the engine that a test provokes

    def faults(self) -> list[str]:
        return [line for line in self.lines() if line.startswith(FAULT)]

    def start(self):
        """Starts the client with its site unreachable, and waits for the landing page."""
        with site_port(exclusive=False):
            self.client = self.wine.start_program(CLIENT)
            self.wait_for_line(f"completed {LANDING} success")
        return self

    def stop(self):
        """Ends the client as a user does, by closing its window, before its runtime is taken
        away; the engine takes its census of references as its library is unloaded."""
        if self.client and self.client.running():
            self.wine.probe("close", TITLE)
            assert self.client.wait() == 0
        if self.client:
            wait_for(lambda: any(line.startswith("census: ") for line in self.lines()),
                     "the simulated engine's census of references")

    def lines(self) -> list[str]:
        return log_lines(self.log)

    def wait_for_line(self, line: str, after: int = 0) -> int:
        """The index of `line` in the record, at or after `after`, once it is there."""
        def find():
            lines = self.lines()
            return next((i for i in range(after, len(lines)) if lines[i] == line), None)
        found = wait_for(lambda: find() is not None and [find()], f"the engine to record {line!r}")
        return found[0]

    def send(self, *commands: str) -> list[str]:
        """Plays `commands` and returns what the engine recorded meanwhile: whatever the adapter
        did in answer, up to the end of the commands."""
        start = len(self.lines())
        pending = self.commands.with_suffix(".pending")
        pending.write_text("\n".join(commands) + "\n", encoding="utf-8")
        pending.replace(self.commands)
        end = self.wait_for_line("commands done", start)
        return self.lines()[start:end]


@pytest.fixture
def unstarted(fresh, engine_log, tmp_path):
    """The client on the simulated engine, for the test to start."""
    commands = tmp_path / "commands"
    with installed_runtime(fresh, ENGINE), \
            environment(fresh, YF_SIMULATED_ENGINE_COMMANDS=windows_path(commands)):
        engine = ScriptedEngine(fresh, engine_log, tmp_path)
        try:
            yield engine
        finally:
            engine.stop()
        # What the engine counts as the adapter's fault fails any test that did not ask for it:
        # a local request gone to the network, a reference left or released once too often.
        assert engine.faults() == engine.expected_faults
        assert "census: 0 objects left" in engine.lines()


@pytest.fixture
def scripted(unstarted):
    return unstarted.start()


def navigations_by_adapter(lines: list[str]) -> list[str]:
    return [line[len("navigate "):] for line in lines if line.startswith("navigate ")]


def landings_opened(lines: list[str]) -> list[str]:
    """The landing pages the adapter opened (not the site, which it loads for a hand-over)."""
    return [address for address in navigations_by_adapter(lines) if address.startswith(LANDING)]


def answers_in(lines: list[str]) -> dict:
    posts = [json.loads(line[len("post "):]) for line in lines if line.startswith("post ")]
    return {post["id"]: post for post in posts if "id" in post}


def shown_views(lines: list[str]) -> list[int]:
    """The numbers of the views the main window showed, in turn (1 for the first made)."""
    return [int(line.split()[1]) for line in lines if line.startswith("view ") and
            line.endswith(" shown")]


def hand_over_to_the_site(scripted):
    """The landing page hands over: the site's own view shows."""
    scripted.send(f"navigate {SITE}/")
    wait_for(lambda: shown_views(scripted.lines()) == [1, 2], "the site's view shown")


def test_the_landing_page_hands_over_to_the_sites_own_view_as_a_remote_page(scripted):
    call = json.dumps({"id": 1, "document": "site-doc", "command": "app|version"})
    before = shown_views(scripted.lines())
    played = scripted.send(f"navigate {SITE}/", f"message {SITE}/ {call}",
                           f"navigate {LANDING}")
    # The landing page's navigation is cancelled in its view and loads in the site's view (made
    # beneath once the landing page had loaded), each event in a turn of its own, in the real
    # order; then the site's view shows and the landing view goes.
    events = [f"navigate {SITE}/", f"navigation {SITE}/ cancelled", f"navigation {SITE}/ allowed",
              f"resource {SITE}/ unfiltered", f"content loading {SITE}/", "visible 0", "visible 1",
              f"source changed {SITE}/", "history changed", f"dom content loaded {SITE}/",
              f"completed {SITE}/ success"]
    assert [line for line in played if line in events] == events, played
    assert navigations_by_adapter(played) == [f"{SITE}/"]  # in the site's view; the site stays
    assert "close" in played
    assert before == [1] and shown_views(scripted.lines()) == [1, 2]
    assert scripted.lines().count("controller made") == 2
    assert answers_in(played)[1] == {"id": 1, "document": "site-doc", "ok": False,
                                     "error": "Command app|version not allowed by ACL"}
    # From the site, the local origin is closed.
    assert f"navigation {LANDING} cancelled" in played
    assert scripted.client.running()


@contextlib.contextmanager
def listening_site():
    """The site's port on loopback accepting connections; the simulated engine plays its pages."""
    with site_port(exclusive=True), socket.create_server(("127.0.0.1", SITE_PORT)):
        yield


def test_a_launch_with_the_site_reachable_shows_the_site_and_never_makes_a_landing_view(unstarted):
    wine = unstarted.wine
    with listening_site():
        unstarted.client = wine.start_program(CLIENT)
        unstarted.wait_for_line(f"completed {SITE}/ success")
    wine.visible_window(cls="yf-app-window")
    wait_for(lambda: shown_views(unstarted.lines()) == [1], "the site's view to show")
    lines = unstarted.lines()
    assert navigations_by_adapter(lines) == [f"{SITE}/"]
    assert lines.count("controller made") == 1
    # Made unseen, shown once its page committed.
    assert lines.index("visible 0") < lines.index(f"content loading {SITE}/") < lines.index(
        "visible 1")
    # The site lost: the landing page comes, in a view of its own in place of the site's.
    played = unstarted.send(f"fail {SITE}/t/1 12")
    assert landings_opened(played) == [lost_site(f"{SITE}/t/1", 1)]
    assert "close" in played
    wait_for(lambda: shown_views(unstarted.lines()) == [1, 2], "the landing view to show")


RECORD_SUCCESS = ('execute try { localStorage.setItem("yfbbs.offline.lastOk", String(Date.now())); }'
                  ' catch (e) {}')


def test_a_site_that_accepts_the_connection_but_is_slow_shows_over_the_landing_page_at_its_commit(
        unstarted, tmp_path):
    wine = unstarted.wine
    hold = tmp_path / "release"
    with environment(wine, YF_SIMULATED_ENGINE_HOLD=windows_path(hold)), listening_site():
        unstarted.client = wine.start_program(CLIENT)
        # The site's view is asked for first; its page does not commit within the wait (no
        # controller comes while the engine holds them), so the landing view is asked for too.
        wait_for(lambda: unstarted.lines().count("controller for a hidden window") == 2,
                 "the site's view and then the landing view to be asked for")
        hold.write_text("go")
        unstarted.wait_for_line(f"completed {SITE}/ success")
        # The landing view, then the site's (numbered as their controllers came).
        wait_for(lambda: len(set(shown_views(unstarted.lines()))) == 2, "two views to show in turn")
    lines = unstarted.lines()
    assert len(shown_views(lines)) == 2
    last_shown = max(i for i, line in enumerate(lines) if line.endswith(" shown"))
    assert lines.index(f"content loading {SITE}/") < last_shown
    assert sorted(navigations_by_adapter(lines)) == sorted([f"{SITE}/", LANDING])
    # The landing page goes on unseen beneath the site, which it tells it got through.
    assert lines.index(RECORD_SUCCESS) > lines.index(f"content loading {SITE}/")
    assert "close" not in lines


def test_a_launch_whose_site_certificate_is_refused_tells_the_landing_page(unstarted):
    wine = unstarted.wine
    # The connection at launch gets through; the engine refuses the certificate (expired).
    with listening_site(), environment(wine, YF_SIMULATED_ENGINE_FAILED_LOAD=f"{SITE}/ 2"):
        unstarted.client = wine.start_program(CLIENT)
        unstarted.wait_for_line(f"completed {LANDING}?cert=1 success")
    lines = unstarted.lines()
    assert navigations_by_adapter(lines) == [f"{SITE}/", f"{LANDING}?cert=1"]
    assert lines.index(f"completed {SITE}/ failed status=2") < lines.index(
        f"navigate {LANDING}?cert=1")
    # The site's view goes; the landing view, made in its place, is the one shown.
    wait_for(lambda: shown_views(unstarted.lines()) == [2], "the landing view to show")


def test_a_message_past_the_bridges_bound_is_refused_and_the_next_call_is_answered(scripted):
    # 24 Mi characters of arguments: past the bound before a single character is converted.
    oversized = json.dumps({"id": 7, "document": "local-doc", "command": "app|version",
                            "args": {"text": "x" * (24 * 1024 * 1024)}})
    call = json.dumps({"id": 8, "document": "local-doc", "command": "app|version"})
    answers = answers_in(scripted.send(f"message {LANDING} {oversized}",
                                       f"message {LANDING} {call}"))
    assert answers[None] == {"id": None, "document": None, "ok": False,
                             "error": "malformed call: larger than 8388608 characters"}
    assert 7 not in answers
    assert answers[8]["value"] == "0.1.1"
    assert scripted.client.running()


@pytest.mark.parametrize("status, lost, cert", [
    pytest.param(6, True, False, id="server unreachable"),
    pytest.param(7, True, False, id="timeout"),
    pytest.param(8, True, False, id="invalid server response"),
    pytest.param(10, True, False, id="connection reset"),
    pytest.param(11, True, False, id="disconnected"),
    pytest.param(12, True, False, id="cannot connect"),
    pytest.param(13, True, False, id="host name not resolved"),
    # The site's certificate refused: the landing page is told so.
    pytest.param(1, True, True, id="certificate for another name"),
    pytest.param(2, True, True, id="certificate expired"),
    pytest.param(4, True, True, id="certificate revoked"),
    pytest.param(5, True, True, id="certificate invalid"),
    # The client's certificate, not the site's.
    pytest.param(3, True, False, id="client certificate with errors"),
    pytest.param(14, False, False, id="operation cancelled"),
    pytest.param(9, False, False, id="connection aborted"),
    pytest.param(0, False, False, id="unknown"),
    pytest.param(16, False, False, id="unexpected error"),
    pytest.param(17, False, False, id="credentials required"),
])
def test_a_main_frame_load_of_the_site_that_fails_for_a_network_reason_brings_the_landing_page(
        scripted, status, lost, cert):
    scripted.send(f"navigate {SITE}/")
    played = scripted.send(f"fail {SITE}/t/1 {status}")
    expected = [lost_site(f"{SITE}/t/1", 1, cert=cert)] if lost else []
    assert navigations_by_adapter(played) == expected
    # A fresh landing view in place of the site's; for anything else the site's view stays.
    assert ("close" in played) == lost


def test_failures_in_a_row_count_up_until_a_page_of_the_site_loads(scripted):
    def lost_then_landing(*commands):
        """Plays `commands`, the last of them a lost site, and waits for the landing page."""
        start = len(scripted.lines())
        opened = landings_opened(scripted.send(*commands))
        if opened:
            scripted.wait_for_line(f"completed {opened[-1]} success", start)
        return opened

    thread = f"{SITE}/t/1"
    # The hand-over fails; the landing page comes back, retries the address, fails again.
    for failed in (1, 2, 3):
        assert lost_then_landing(f"fail {thread} 12") == [lost_site(thread, failed)]
    # The site answers: the count starts again.
    assert lost_then_landing(f"navigate {thread}", f"fail {SITE}/t/2 13") == [
        lost_site(f"{SITE}/t/2", 1)]
    # An error page of the server that did load is the site answering: not lost, and a reset.
    assert lost_then_landing(f"fail-loaded {SITE}/t/3 0", f"fail {SITE}/t/4 12") == [
        lost_site(f"{SITE}/t/4", 1)]
    # A page off the site failing while the landing page shows is not the site's.
    assert lost_then_landing("fail https://elsewhere.example/ 12") == []


@pytest.mark.parametrize("kind, environment_made", [
    pytest.param(1, False, id="renderer exited"),
    pytest.param(0, True, id="browser process exited"),
])
def test_an_engine_process_that_ends_brings_a_fresh_landing_view_back_to_the_site(
        scripted, kind, environment_made):
    thread = f"{SITE}/t/1"
    scripted.send(f"navigate {thread}")
    start = len(scripted.lines())
    scripted.send(f"process-failed {kind}")
    landing = lost_site(thread, 0)
    scripted.wait_for_line(f"completed {landing} success", start)
    after = scripted.lines()[start:]
    assert navigations_by_adapter(after) == [landing]
    made = after[:after.index(f"navigate {landing}")]
    # The site's view goes, letting go of the adapter's handlers; a new one has the landing page.
    assert "close" in made and "handlers released" in made
    assert "controller for a visible window" in made
    assert any(line.startswith(ENVIRONMENT) for line in made) == environment_made
    if environment_made:
        # Made once the old browser process has gone, never refused for its profile in use.
        assert made.index("browser process exited") < next(
            i for i, line in enumerate(made) if line.startswith(ENVIRONMENT))
        assert not any(line.startswith("environment refused") for line in after)
    # The new web view is set up as the first was, before its first page.
    assert "setting zoom_control 0" in made and f"{FILTER} sources={ALL_SOURCES}" in made
    assert any(line.endswith(" bridge") for line in made)
    # The new landing page works: a local call is answered.
    call = json.dumps({"id": 5, "document": "fresh-doc", "command": "app|version"})
    played = scripted.send(f"message {landing} {call}")
    assert answers_in(played)[5]["value"] == "0.1.1"
    assert scripted.client.running()


QUESTION = "页面没有响应"
ASK_AFTER = 10  # UnresponsivePage::kAskAfter


def hang_until_asked(scripted) -> float:
    """Reports the page unresponsive every two seconds, as the engine repeats its report while
    the page hangs, until the question shows; how long that took. No report ends the page."""
    started = time.monotonic()
    while not any(w["visible"] for w in scripted.wine.windows(title=QUESTION)):
        played = scripted.send("process-failed 2")
        assert "close" not in played and navigations_by_adapter(played) == [], played
        assert time.monotonic() - started < 60, "no question about the hung page"
        time.sleep(2)
    return time.monotonic() - started


def test_a_hung_page_is_asked_about_and_ended_only_on_the_users_word(scripted):
    thread = f"{SITE}/t/1"
    scripted.send(f"navigate {thread}")
    assert hang_until_asked(scripted) >= ASK_AFTER - 1
    start = len(scripted.lines())
    scripted.wine.probe("press", QUESTION, "重新加载")
    # Ended now: a new controller in the same environment, the landing page back to the thread.
    landing = lost_site(thread, 0)
    scripted.wait_for_line(f"completed {landing} success", start)
    after = scripted.lines()[start:]
    made = after[:after.index(f"navigate {landing}")]
    assert "close" in made and "controller for a visible window" in made
    assert not any(line.startswith(ENVIRONMENT) for line in made)
    assert "the user chose to load it again" in scripted.client.stderr_text()


def test_waiting_keeps_the_hung_page_and_its_reports_do_not_end_it(scripted):
    scripted.send(f"navigate {SITE}/t/1")
    hang_until_asked(scripted)
    start = len(scripted.lines())
    scripted.wine.probe("press", QUESTION, "等待")
    wait_for(lambda: not any(w["visible"] for w in scripted.wine.windows(title=QUESTION)),
             "the question to close")
    for _ in range(2):
        scripted.send("process-failed 2")
    after = scripted.lines()[start:]
    assert "close" not in after and navigations_by_adapter(after) == []
    assert not any(w["visible"] for w in scripted.wine.windows(title=QUESTION))


def test_a_helper_process_of_the_engine_that_ends_leaves_the_page(scripted):
    scripted.send(f"navigate {SITE}/t/1")
    start = len(scripted.lines())
    for kind in (3, 6):  # a frame's renderer, the GPU process
        assert navigations_by_adapter(scripted.send(f"process-failed {kind}")) == []
    assert "close" not in scripted.lines()[start:]


def test_the_third_engine_end_within_a_minute_keeps_the_landing_page_with_crashed(scripted):
    thread = f"{SITE}/t/1"
    scripted.send(f"navigate {thread}")
    expected = [lost_site(thread, 0), lost_site(thread, 0), lost_site(thread, 0, crashed=True)]
    for landing in expected:
        start = len(scripted.lines())
        played = scripted.send("process-failed 1")
        assert navigations_by_adapter(played) == [landing]
        scripted.wait_for_line(f"completed {landing} success", start)


def test_a_browser_process_that_ends_three_times_within_a_minute_ends_the_program(scripted):
    scripted.send(f"navigate {SITE}/t/1")
    for _ in range(2):
        start = len(scripted.lines())
        scripted.send("process-failed 0")
        scripted.wait_for_line(f"completed {lost_site(SITE + '/t/1', 0)} success", start)
    scripted.send("process-failed 0")
    reason = "the WebView2 Runtime's browser process ended three times within a minute"
    # The program has no console: the user is told why in a dialog before it ends.
    assert_fatal_dialog_then_101(scripted, reason)
    assert f"yaofan-community: {reason}" in scripted.client.stderr_text()


def assert_fatal_dialog_then_101(scripted, reason: str):
    wine = scripted.wine
    dialog = wine.visible_window(cls="#32770")
    shown = " ".join(texts(dialog))
    assert "网页引擎无法继续工作" in shown and reason in shown, shown
    assert scripted.client.running()  # it waits for the user
    wine.probe("press", TITLE, "Close")
    assert scripted.client.wait() == 101


@pytest.fixture
def opened_by_system(fresh, tmp_path):
    """Wine's default handler for web addresses, winebrowser, runs a recorder of the test."""
    record = tmp_path / "opened.txt"
    recorder = tmp_path / "record-open"
    recorder.write_text(f'#!/bin/sh\nprintf "%s\\n" "$@" >> "{record}"\n', encoding="utf-8")
    recorder.chmod(0o755)
    key = r"HKCU\Software\Wine\WineBrowser"
    fresh.reg_add(key, "Browsers", "REG_SZ", str(recorder))
    try:
        yield record
    finally:
        fresh.reg_delete(key)


SENTINEL = "https://example.com/sentinel"


def test_the_recorder_of_the_system_handler_records_what_the_system_opens(fresh, opened_by_system):
    fresh.run("start", SENTINEL)
    wait_for(lambda: opened_by_system.exists() and SENTINEL in opened_by_system.read_text(),
             "the system's handler to record the address")


REFUSED = "yaofan-community: refused to open {}: a user's gesture opens one link at most"


def click_on_the_page(wine):
    """A real click into the page: the window covers the middle of the screen with it."""
    wine.x("xdotool", "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 2), "click", "1")


def recorded(record: Path) -> list[str]:
    return record.read_text().split() if record.exists() else []


def open_the_sentinel(scripted, record: Path):
    """A press whose page opens the sentinel: what the system's handler was to open before it has
    been recorded by then, in the order asked for."""
    scripted.send(f"on-press 1 new-window {SENTINEL}")
    click_on_the_page(scripted.wine)
    wait_for(lambda: SENTINEL in recorded(record), "the system's handler to open the sentinel")


@pytest.mark.parametrize("address, pressed, opened", [
    pytest.param("https://example.com/a?b=1", True, True, id="https by the user"),
    pytest.param("http://example.com/plain", True, True, id="http by the user"),
    pytest.param("https://example.com/popup", False, False, id="https by a script"),
    pytest.param("javascript:alert(1)", True, False, id="script address by the user"),
    pytest.param("file:///C:/windows/win.ini", True, False, id="file by the user"),
])
def test_a_new_window_opens_with_the_systems_handler_only_for_a_users_click_on_a_web_link(
        scripted, opened_by_system, address, pressed, opened):
    start = len(scripted.lines())
    if pressed:
        scripted.send(f"on-press 1 new-window {address}")
        click_on_the_page(scripted.wine)
    else:
        scripted.send(f"new-window {address}")
    scripted.wait_for_line(f"new window {address} by_user={int(pressed)} handled=1", start)
    open_the_sentinel(scripted, opened_by_system)
    if opened:
        wait_for(lambda: address in recorded(opened_by_system), "the address to be opened")
    assert set(recorded(opened_by_system)) == ({address, SENTINEL} if opened else {SENTINEL})


FIRST, SECOND = "https://example.com/first", "https://example.com/second"
ACTIVATION_LIFESPAN = 5.0  # seconds: how long the engine takes a page's requests for the user's


def test_one_click_whose_page_asks_for_two_windows_opens_one(scripted, opened_by_system):
    scripted.send(f"on-press 1 new-window {FIRST}", f"on-press 1 new-window {SECOND}")
    start = len(scripted.lines())
    click_on_the_page(scripted.wine)
    # The engine marks both as the user's: the press is the host's to count.
    scripted.wait_for_line(f"new window {FIRST} by_user=1 handled=1", start)
    scripted.wait_for_line(f"new window {SECOND} by_user=1 handled=1", start)
    open_the_sentinel(scripted, opened_by_system)
    wait_for(lambda: FIRST in recorded(opened_by_system), "the first address to be opened")
    assert set(recorded(opened_by_system)) == {FIRST, SENTINEL}
    assert REFUSED.format(SECOND) in scripted.client.stderr_text()


@pytest.mark.parametrize("press", [
    pytest.param(click_on_the_page, id="a click"),
    # With no click first: the site's page has the keys the landing page had.
    pytest.param(lambda wine: wine.x("xdotool", "key", "a"), id="a key"),
])
def test_a_press_on_the_sites_page_after_the_hand_over_opens_its_link(
        scripted, opened_by_system, press):
    """The press goes to the view shown: the site's own, once the landing page has handed over."""
    wine = scripted.wine
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["foreground"], "the window in front")
    hand_over_to_the_site(scripted)
    scripted.send(f"on-press 1 new-window {FIRST}")
    start = len(scripted.lines())
    press(wine)
    scripted.wait_for_line(f"new window {FIRST} by_user=1 handled=1", start)
    wait_for(lambda: FIRST in recorded(opened_by_system), "the site's link to be opened")
    assert REFUSED.format(FIRST) not in scripted.client.stderr_text()


@pytest.mark.parametrize("press_first", [
    pytest.param(False, id="no press at all"),
    # The press's turn is still there, but a script asks long after it: not the user's.
    pytest.param(True, id="a press whose user activation has run out"),
])
def test_a_request_that_no_press_started_opens_nothing_and_says_so(
        scripted, opened_by_system, press_first):
    if press_first:
        start = len(scripted.lines())
        click_on_the_page(scripted.wine)
        scripted.wait_for_line("press button", start)
        time.sleep(ACTIVATION_LIFESPAN + 0.5)
    start = len(scripted.lines())
    scripted.send(f"new-window {FIRST}")
    scripted.wait_for_line(f"new window {FIRST} by_user=0 handled=1", start)
    assert REFUSED.format(FIRST) in scripted.client.stderr_text()
    open_the_sentinel(scripted, opened_by_system)
    assert recorded(opened_by_system) == [SENTINEL]


def test_a_click_on_another_programs_window_does_not_count(scripted, opened_by_system):
    wine = scripted.wine
    other = wine.start_program(Path("C:/windows/notepad.exe"), name="notepad")
    wait_for(lambda: not wine.visible_window(cls="yf-app-window")["foreground"],
             "another program's window in front")
    # Side by side: the other program at the top left, the window's page at the bottom right.
    wine.probe("move", NOTEPAD, "0", "0")
    wine.probe("move", TITLE, str(SCREEN[0] // 2), str(SCREEN[1] // 2))
    x, y, width, height = wine.visible_window(NOTEPAD)["outer"]
    beside = (min(x + width // 2, SCREEN[0] // 2 - 20), min(y + height // 2, SCREEN[1] // 2 - 20))
    scripted.send(f"on-press 1 new-window {FIRST}")
    start = len(scripted.lines())
    wine.x("xdotool", "mousemove", str(SCREEN[0] * 3 // 4), str(SCREEN[1] * 7 // 8), "click", "1")
    scripted.wait_for_line(f"new window {FIRST} by_user=1 handled=1", start)
    wine.x("xdotool", "mousemove", *map(str, beside), "click", "1")
    # Still within the page's user activation: the engine marks the request as the user's.
    played = scripted.send(f"new-window {SECOND}")
    assert f"new window {SECOND} by_user=1 handled=1" in played
    assert REFUSED.format(SECOND) in scripted.client.stderr_text()
    wait_for(lambda: FIRST in recorded(opened_by_system), "the first address to be opened")
    assert SECOND not in recorded(opened_by_system)
    other.proc.kill()


@pytest.mark.parametrize("key, counts", [
    pytest.param("Return", True, id="Enter"),
    pytest.param("a", True, id="a letter"),
    pytest.param("Escape", False, id="Esc"),
    pytest.param("shift", False, id="a modifier alone"),
])
def test_a_key_press_on_the_page_counts_but_esc_or_a_modifier_alone_does_not(
        scripted, opened_by_system, key, counts):
    wine = scripted.wine
    scripted.send(f"on-press 1 new-window {FIRST}", f"on-press 2 new-window {SECOND}")
    start = len(scripted.lines())
    click_on_the_page(wine)  # its turn goes to the first request; the page has the keys
    scripted.wait_for_line(f"new window {FIRST} by_user=1 handled=1", start)
    wine.x("xdotool", "key", key)
    # Still within the click's user activation, if the key gave the page none of its own: the
    # engine marks the request as the user's either way.
    scripted.wait_for_line(f"new window {SECOND} by_user=1 handled=1", start)
    if counts:
        wait_for(lambda: SECOND in recorded(opened_by_system), "the second address to be opened")
    else:
        assert REFUSED.format(SECOND) in scripted.client.stderr_text()
    open_the_sentinel(scripted, opened_by_system)
    wait_for(lambda: FIRST in recorded(opened_by_system), "the first address to be opened")
    assert set(recorded(opened_by_system)) == {FIRST, SENTINEL} | ({SECOND} if counts else set())


def test_a_reply_to_a_document_that_has_navigated_away_is_dropped(scripted):
    wine = scripted.wine
    ask = json.dumps({"id": 7, "document": "landing-doc", "command": "dialog|message",
                      "args": {"message": "m", "title": "later-reply"}})
    scripted.send(f"message {LANDING} {ask}")
    wine.visible_window(title="later-reply")
    # The page goes while the message box waits; then the user answers.
    start = len(scripted.lines())
    scripted.send(f"navigate {SITE}/")
    wine.probe("press", "later-reply", "确定")
    wait_for(lambda: not wine.windows(title="later-reply"), "the message box to close")
    # Anything the answer did is recorded before the engine takes the next commands.
    sentinel = json.dumps({"id": 8, "document": "site-doc", "command": "app|version"})
    scripted.send(f"message {SITE}/ {sentinel}")
    after = answers_in(scripted.lines()[start:])
    assert 8 in after and 7 not in after
    assert not any('"id":7' in line.replace(" ", "") for line in scripted.lines()
                   if line.startswith("post "))


# --- The local origin fails closed ---------------------------------------------------------------

LOCAL_FILE = "http://yfapp.localhost/index.html"


@pytest.mark.parametrize("source", ["document", "frame", "foreign-frame", "shared-worker",
                                    "service-worker"])
def test_requests_for_the_local_origin_from_every_source_are_served_locally(scripted, source):
    played = scripted.send(f"request {LOCAL_FILE} {source}")
    assert any(line.startswith(f"resource {LOCAL_FILE} from {source} 200 OK ") for line in played), played


@pytest.mark.parametrize("refused, answer", [
    pytest.param(1, "500 Internal Server Error headers= body=", id="the page store's answer refused"),
    pytest.param(2, None, id="the error answer refused too"),
])
def test_a_local_request_whose_answer_cannot_be_built_gets_an_error_of_our_own(
        scripted, refused, answer):
    played = scripted.send(f"refuse-responses {refused}", f"request {LOCAL_FILE} document")
    served = [line for line in played if line.startswith(f"resource {LOCAL_FILE} ")]
    if answer:
        assert len(served) == 1 and served[0].startswith(f"resource {LOCAL_FILE} from document {answer}")
    else:
        # Nothing the adapter can still do: it says so, and the engine counts the fault.
        assert served == [f"resource {LOCAL_FILE} from document unanswered"]
        scripted.expected_faults = [f"{FAULT}a local request went to the network: {LOCAL_FILE}"]
        wait_for(lambda: f"cannot answer a request for {LOCAL_FILE}" in scripted.client.stderr_text(),
                 "the adapter to say why the request is unanswered")
    # The next request is served from the page store again.
    again = scripted.send(f"request {LOCAL_FILE} document")
    assert any(" 200 OK " in line for line in again if line.startswith("resource "))


def test_an_older_runtime_gets_the_older_filter_which_leaves_frames_of_other_origins_and_workers_out(
        fresh, engine_log, tmp_path):
    commands = tmp_path / "commands"
    with installed_runtime(fresh, ENGINE), environment(
            fresh, YF_SIMULATED_ENGINE_COMMANDS=windows_path(commands),
            YF_SIMULATED_ENGINE_OLD_RUNTIME="1"):
        engine = ScriptedEngine(fresh, engine_log, tmp_path).start()
        try:
            assert FILTER in engine.lines()  # the older call, without source kinds
            played = engine.send(*(f"request {LOCAL_FILE} {source}" for source in
                                   ("document", "frame", "foreign-frame", "shared-worker")))
        finally:
            engine.stop()
    assert f"resource {LOCAL_FILE} from document 200 OK" in " ".join(played)
    assert f"resource {LOCAL_FILE} from frame 200 OK" in " ".join(played)
    for source in ("foreign-frame", "shared-worker"):
        assert f"resource {LOCAL_FILE} from {source} unfiltered" in played


def test_no_page_takes_the_window_to_the_local_origin_not_even_from_a_local_page(scripted):
    # A frame of another origin under the landing page navigates the top: the engine names no
    # initiator, so no page's top-level navigation gets in.
    played = scripted.send(f"navigate {LANDING}?from=frame")
    assert f"navigation {LANDING}?from=frame cancelled" in played


def test_the_adapters_own_navigation_allows_itself_alone_and_nothing_once_replaced(scripted):
    thread = f"{SITE}/t/1"
    landing = lost_site(thread, 1)
    scripted.send(f"navigate {SITE}/", "hold-navigations")
    played = scripted.send(f"fail {thread} 12")
    assert navigations_by_adapter(played) == [landing]
    # While the adapter's navigation waits, the page tries the local origin: not its own.
    played = scripted.send(f"navigate {LANDING}?return=https%3A%2F%2Fevil.example")
    assert f"navigation {LANDING}?return=https%3A%2F%2Fevil.example cancelled" in played
    # A page's navigation that goes ahead (off the site: the site's would load in its own view)
    # replaces it; after that its very target is closed as well.
    played = scripted.send(f"navigate {REMOTE}", f"navigate {landing}", "release-navigations")
    assert f"navigation {landing} replaced" in played
    assert f"navigation {landing} cancelled" in played
    assert f"completed {landing} success" not in played


def test_the_adapters_own_navigation_that_waited_loads(scripted):
    thread = f"{SITE}/t/1"
    scripted.send(f"navigate {SITE}/", "hold-navigations", f"fail {thread} 12")
    played = scripted.send("release-navigations")
    assert f"navigation {lost_site(thread, 1)} allowed" in played
    assert f"completed {lost_site(thread, 1)} success" in played


# --- Replies reach only the document that asked ----------------------------------------------------

def test_a_message_the_landing_page_posts_on_its_way_out_is_not_taken_for_the_next_page(scripted):
    call = json.dumps({"id": 9, "document": "landing-doc", "command": "app|version"})
    # A page off the site replaces the landing page in its view (the site would load in its own).
    played = scripted.send(f"message-then-navigate {REMOTE} {call}")
    # The engine delivers it after the next document has committed, naming the landing page.
    assert played.index(f"message from {LANDING} {call}") > played.index(f"content loading {REMOTE}")
    assert 9 not in answers_in(played)
    wait_for(lambda: "a page message is dropped: its document is no longer shown"
             in scripted.client.stderr_text(), "the adapter to say that it dropped the message")
    # The remote page's own call still gets its refusal.
    site_call = json.dumps({"id": 10, "document": "remote-doc", "command": "app|version"})
    answers = answers_in(scripted.send(f"message {REMOTE} {site_call}"))
    assert answers[10]["error"] == "Command app|version not allowed by ACL"


# --- The window's duties towards the web view ---------------------------------------------------

FOCUS = "move focus 0"  # COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
NOTEPAD = "Untitled - Notepad"


def lines_after(scripted, start: int) -> list[str]:
    return scripted.lines()[start:]


def wait_for_record(scripted, line: str, start: int):
    wait_for(lambda: line in lines_after(scripted, start), f"the engine to record {line!r}")


def behind_another_window(scripted):
    """Another program's window takes the foreground; returns it and where the record stands."""
    wine = scripted.wine
    # Clear of Wine's notification area, an ordinary X window at the screen's top left, which the
    # window covers once shown (probe coordinates are at 96 dots per inch).
    wine.probe("move", TITLE, "0", "100")
    other = wine.start_program(Path("C:/windows/notepad.exe"), name="notepad")
    wait_for(lambda: not wine.visible_window(cls="yf-app-window")["foreground"],
             "another window to take the foreground")
    # Out of the way of the notification area's icons, in the screen's corner.
    wine.probe("move", NOTEPAD, str(SCREEN[0] - 200), str(SCREEN[1] - 200))
    return other, len(scripted.lines())


def activate_by_the_user(scripted):
    scripted.wine.probe("foreground", TITLE)


def activate_from_the_tray(scripted):
    from test_wine import open_menu
    open_menu(scripted.wine, 3)
    scripted.wine.x("xdotool", "key", "Down", "Return")  # 显示主窗口


def activate_by_a_second_launch(scripted):
    assert scripted.wine.start_program(CLIENT, "x", name="second").wait() == 0


@pytest.mark.parametrize("activate", [
    pytest.param(activate_by_the_user, id="the user switches back"),
    pytest.param(activate_from_the_tray, id="the tray's show"),
    pytest.param(activate_by_a_second_launch, id="a second launch"),
])
def test_the_page_gets_the_keyboard_whenever_the_window_gets_the_focus(scripted, activate):
    wine = scripted.wine
    # At start: the window comes up in front, with the page focused.
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["foreground"], "the window in front")
    wait_for_record(scripted, FOCUS, 0)
    other, start = behind_another_window(scripted)
    activate(scripted)
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["foreground"],
             "the window in front again")
    wait_for_record(scripted, FOCUS, start)
    other.proc.kill()


def test_moves_minimise_and_restore_reach_the_web_view(scripted):
    wine = scripted.wine
    before = wine.visible_window(cls="yf-app-window")["outer"]
    start = len(scripted.lines())
    wine.probe("move", TITLE, "10", "20")
    wait_for(lambda: wine.visible_window(cls="yf-app-window")["outer"] != before, "the move")
    wait_for_record(scripted, "parent moved", start)

    start = len(scripted.lines())
    wine.probe("minimise", TITLE)
    wait_for_record(scripted, "visible 0", start)
    assert "visible 1" not in lines_after(scripted, start)

    start = len(scripted.lines())
    wine.probe("restore", TITLE)
    wait_for_record(scripted, "visible 1", start)
    # Restored and active again: the page has the keys once more.
    wait_for_record(scripted, FOCUS, start)


THEME_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize"
LIGHT, DARK = "background 255 f3f5f9", "background 255 0a0a0b"


@pytest.mark.parametrize("apps_use_light, first, then", [
    pytest.param("0", DARK, LIGHT, id="dark, then light"),
    pytest.param("1", LIGHT, DARK, id="light, then dark"),
])
def test_the_background_follows_the_systems_colour_mode_from_before_the_first_page(
        unstarted, apps_use_light, first, then):
    wine = unstarted.wine
    wine.reg_add(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", apps_use_light)
    try:
        scripted = unstarted.start()
        lines = scripted.lines()
        first_navigation = lines.index(f"navigate {LANDING}")
        assert first in lines[:first_navigation]
        assert then not in lines
        # The user switches the mode; the system tells the windows.
        start = len(scripted.lines())
        wine.reg_add(THEME_KEY, "AppsUseLightTheme", "REG_DWORD", "1" if apps_use_light == "0" else "0")
        wine.probe("setting-change", "ImmersiveColorSet")
        wait_for_record(scripted, then, start)
        # Another setting's change leaves it.
        start = len(scripted.lines())
        wine.probe("setting-change", "intl")
        scripted.send(f"navigate {SITE}/")
        assert not any(line.startswith("background ") for line in lines_after(scripted, start))
    finally:
        wine.reg_delete(THEME_KEY)


def test_a_fullscreen_element_fills_the_monitor_without_a_frame_and_leaving_restores_the_window(
        scripted):
    wine = scripted.wine
    before = wine.visible_window(cls="yf-app-window")
    assert before["caption"]
    scripted.send("fullscreen 1")
    full = wait_for(lambda: (w := wine.visible_window(cls="yf-app-window"))["outer"] ==
                    [0, 0, *SCREEN] and w, "the window to fill the monitor")
    assert not full["caption"] and full["client"] == list(SCREEN)
    scripted.send("fullscreen 0")
    back = wait_for(lambda: (w := wine.visible_window(cls="yf-app-window"))["caption"] and w,
                    "the frame to come back")
    assert back["outer"] == before["outer"] and back["client"] == before["client"]


def call(scripted, number: int, command: str, args: dict | None = None):
    message = json.dumps({"id": number, "document": "landing-doc", "command": command,
                          "args": args or {}})
    answer = answers_in(scripted.send(f"message {LANDING} {message}"))[number]
    assert answer["ok"], answer
    return answer.get("value")


# The default menu's items by their command numbers, in the order they are drawn: 文件's 退出 (1),
# then 编辑's 撤销, 重做, a separator (none), 剪切, 复制, 粘贴, 全选.
EDIT_ITEMS = {"剪切": 4, "复制": 5, "粘贴": 6, "全选": 7}


def choose_from_the_edit_menu(wine, item: str):
    wine.probe("command", TITLE, str(EDIT_ITEMS[item]))


def test_the_menu_bars_editing_items_act_on_the_page(scripted):
    wine = scripted.wine
    menu, _ = call(scripted, 1, "menu|create_default")
    call(scripted, 2, "menu|set_as_window_menu", {"rid": menu})
    cases = [
        ("复制", 'execute document.execCommand("copy")'),
        ("剪切", 'execute document.execCommand("cut")'),
        ("全选", 'execute document.execCommand("selectAll")'),
    ]
    for item, expected in cases:
        start = len(scripted.lines())
        choose_from_the_edit_menu(wine, item)
        wait_for_record(scripted, expected, start)
    # Paste types the clipboard's text in, exactly, whatever it holds.
    text = 'a "quoted" \\ line\n第二行 </script>'
    wine.probe("clipboard", text)
    start = len(scripted.lines())
    choose_from_the_edit_menu(wine, "粘贴")
    wait_for_record(scripted, 'execute document.execCommand("insertText", false, '
                    + json.dumps(text, ensure_ascii=False) + ")", start)
    assert "did not carry out" not in scripted.client.stderr_text()


def test_an_engine_end_returns_to_the_address_the_page_moved_to_inside_its_document(scripted):
    scripted.send(f"navigate {SITE}/t/1")
    scripted.send(f"same-document {SITE}/t/1?page=2")
    start = len(scripted.lines())
    played = scripted.send("process-failed 1")
    assert navigations_by_adapter(played) == [lost_site(f"{SITE}/t/1?page=2", 0)]
    scripted.wait_for_line(f"completed {lost_site(SITE + '/t/1?page=2', 0)} success", start)


NEW_VERSION = "121.0.2277.83"


def test_a_runtime_updated_meanwhile_is_looked_up_again_when_the_next_environment_is_made(
        scripted):
    wine = scripted.wine
    drive_c = wine.prefix / "drive_c"
    application = drive_c / "Program Files (x86)" / "Microsoft" / "EdgeWebView" / "Application"
    new_library = application / NEW_VERSION / "EBWebView" / "x64"
    new_library.mkdir(parents=True)
    try:
        # The update installs the new version, registers it and removes the one in use.
        shutil.copy(ENGINE, new_library / "EmbeddedBrowserWebView.dll")
        reg(wine, "add", CLIENTS, "/v", "pv", "/t", "REG_SZ", "/d", NEW_VERSION)
        reg(wine, "add", CLIENT_STATE, "/v", "EBWebView", "/t", "REG_SZ", "/d",
            r"C:\Program Files (x86)\Microsoft\EdgeWebView\Application" + "\\" + NEW_VERSION)
        shutil.rmtree(application / VERSION)
        scripted.send(f"navigate {SITE}/t/1")
        start = len(scripted.lines())
        scripted.send("process-failed 0")
        landing = lost_site(f"{SITE}/t/1", 0)
        scripted.wait_for_line(f"completed {landing} success", start)
        after = lines_after(scripted, start)
        libraries = [line for line in after if line.startswith("library ")]
        assert len(libraries) == 2 and VERSION in libraries[0] and NEW_VERSION in libraries[1]
        assert "environment refused: this version of the runtime is no longer installed" in after
        assert "no longer installed" in scripted.client.stderr_text()
        assert scripted.client.running()
    finally:
        scripted.stop()
        shutil.rmtree(application / NEW_VERSION, ignore_errors=True)


def test_a_runtime_removed_meanwhile_ends_the_program_with_a_dialog_saying_why(scripted):
    wine = scripted.wine
    application = wine.prefix / "drive_c" / "Program Files (x86)" / "Microsoft" / "EdgeWebView"
    wine.run("reg", "delete", CLIENTS, "/f", "/reg:32", check=False)
    wine.run("reg", "delete", CLIENT_STATE, "/f", "/reg:32", check=False)
    shutil.rmtree(application / "Application" / VERSION)
    scripted.send("process-failed 0")
    assert_fatal_dialog_then_101(scripted, MISSING)
    assert "cannot be found again" in scripted.client.stderr_text()


def test_a_redirect_of_a_pages_navigation_into_the_local_origin_is_cancelled(scripted):
    scripted.send(f"navigate {SITE}/")
    played = scripted.send(f"redirect {SITE}/go {LANDING}")
    assert f"navigation {SITE}/go allowed" in played
    assert f"navigation {LANDING} redirected cancelled" in played
    assert f"completed {LANDING} failed status=14" in played
    assert "content loading" not in " ".join(played)


# --- Popup windows: what a page opens by script from a user's press ------------------------------

PROVIDER = "https://id.example/authorize?client=site"
POPUP_CLASS = "yf-popup-window"
# The page that opens them: the landing page's view. (After the hand-over a press on the site's
# view does not count yet, for a link's external open either: a fault being looked into.)
OPENER = LANDING
POPUP_REFUSED_WITHOUT_PRESS = ("a page opens a window only from a user's click or key press, "
                               "one per press")


def popup_windows(wine) -> list[dict]:
    return [w for w in wine.probe("windows-of-class", POPUP_CLASS) if w["visible"]]


def wait_for_popups(wine, count: int) -> list[dict]:
    def shown():
        found = popup_windows(wine)
        return [found] if len(found) == count else None
    return wait_for(shown, f"{count} popup windows")[0]


def centre(rect: list[int]) -> tuple[float, float]:
    return rect[0] + rect[2] / 2, rect[1] + rect[3] / 2


# Where a real click reaches the main window's page while popups are open (centred over it).
BESIDE_THE_POPUPS = (120, SCREEN[1] - 120)


def on_a_press(scripted, command: str, at: tuple[int, int] | None = None) -> int:
    """The page (the main window's, or with "popup N" the n-th popup's) does `command` on its next
    press, which a real click then makes: at the middle of the screen (the main window's page, or
    the popup on top there) or at `at`. Returns where the record stood before the click."""
    words = command.split()
    scripted.send(" ".join(words[:2] + ["on-press", "1"] + words[2:]) if words[0] == "popup"
                  else f"on-press 1 {command}")
    start = len(scripted.lines())
    x, y = at or (SCREEN[0] // 2, SCREEN[1] // 2)
    scripted.wine.x("xdotool", "mousemove", str(x), str(y), "click", "1")
    return start


def open_popup(scripted, address: str = PROVIDER, features: str = "400x300") -> list[str]:
    start = on_a_press(scripted, f"new-window {address} {features}")
    end = scripted.wait_for_line(f"completed {address} success", start)
    return scripted.lines()[start:end + 1]


def hand_back_and_close(scripted, opener: str, provider: str):
    """The provider's page in the first popup hands its result to its opener's page and closes
    its window; the client runs on."""
    result = json.dumps({"code": "abc", "state": "xyz"})
    played = scripted.send(f"popup 1 post-to-opener {result}")
    assert f"the page {opener} got a message from {provider} {result}" in played
    scripted.send("popup 1 close-window")
    wait_for_popups(scripted.wine, 0)
    assert scripted.client.running()


def test_a_press_that_calls_window_open_opens_one_popup_that_keeps_its_opener(scripted):
    wine = scripted.wine
    played = open_popup(scripted)
    # The engine's answer came with the new web view, set up before it was handed over, and
    # only then did the engine navigate it (any other order is a fault of the engine's record).
    opened = played.index(f"popup 1 opened for {PROVIDER} by {OPENER}")
    assert played.index(f"new window {PROVIDER} by_user=1 handled=1") < opened
    assert "setting web_message 0" in played[:opened]
    assert played.index(f"navigation {PROVIDER} allowed") > opened
    assert not any(line.startswith("script ") for line in played)  # no page script, no bridge

    main = wine.visible_window(cls="yf-app-window")
    [popup] = wait_for_popups(wine, 1)
    assert popup["owner"] == main["handle"]
    assert popup["client"] == scaled([400, 300])
    assert all(abs(a - b) <= 2 for a, b in zip(centre(popup["outer"]), centre(main["outer"])))
    assert popup["title"] == "id.example"  # the page has no title of its own yet

    scripted.send("popup 1 title 登录")
    wait_for(lambda: popup_windows(wine)[0]["title"] == "id.example — 登录", "the page's title")
    scripted.send("popup 1 navigate https://id.example/consent")
    wait_for(lambda: popup_windows(wine)[0]["title"] == "id.example", "the next page's address")

    hand_back_and_close(scripted, opener=OPENER, provider="https://id.example/consent")
    assert main["handle"] == wine.visible_window(cls="yf-app-window")["handle"]


def test_a_sign_in_popup_from_the_sites_page_hands_its_result_back_and_leaves_one_window(scripted):
    """The member's sign-in: the site's page, once the landing page has handed over, opens the
    provider from a click; the provider's answer reaches the site's page and its window goes."""
    wine = scripted.wine
    hand_over_to_the_site(scripted)
    played = open_popup(scripted)
    assert f"popup 1 opened for {PROVIDER} by {SITE}/" in played
    wait_for_popups(wine, 1)
    hand_back_and_close(scripted, opener=f"{SITE}/", provider=PROVIDER)


@pytest.mark.parametrize("address, pressed, refusal", [
    pytest.param(PROVIDER, False, POPUP_REFUSED_WITHOUT_PRESS, id="without a press"),
    pytest.param(LANDING, True, "the client's own pages open in no popup",
                 id="for the local origin"),
])
def test_a_popup_without_a_press_or_for_the_local_origin_is_refused_with_a_line(
        scripted, address, pressed, refusal):
    if pressed:
        start = on_a_press(scripted, f"new-window {address} 400x300")
    else:
        start = len(scripted.lines())
        scripted.send(f"new-window {address} 400x300")
    scripted.wait_for_line(f"window.open of {address} returns null", start)
    assert not any(line.startswith("popup ") for line in scripted.lines()[start:])
    assert not popup_windows(scripted.wine)
    stderr = scripted.client.stderr_text()
    assert f"refused to open a window on {address}: {refusal}" in stderr, stderr


def test_one_press_whose_page_asks_for_two_popups_opens_one(scripted):
    second = "https://second.example/"
    scripted.send(f"on-press 1 new-window {PROVIDER} 400x300",
                  f"on-press 1 new-window {second} 400x300")
    start = len(scripted.lines())
    scripted.wine.x("xdotool", "mousemove", str(SCREEN[0] // 2), str(SCREEN[1] // 2), "click", "1")
    scripted.wait_for_line(f"window.open of {second} returns null", start)
    # The engine marks both as the user's: the press is the host's to count.
    assert f"new window {second} by_user=1 handled=1" in scripted.lines()[start:]
    assert len(wait_for_popups(scripted.wine, 1)) == 1
    assert (f"refused to open a window on {second}: {POPUP_REFUSED_WITHOUT_PRESS}"
            in scripted.client.stderr_text())


def test_a_popups_page_never_reaches_the_local_origin(scripted):
    open_popup(scripted)
    played = scripted.send(f"popup 1 navigate {LANDING}", f"popup 1 frame-navigate {LANDING}",
                           f"popup 1 request {LANDING} document")
    assert f"navigation {LANDING} cancelled" in played
    assert f"frame navigation {LANDING} cancelled" in played
    # Answered with an error of our own, never served, and never left to the network.
    assert f"resource {LANDING} from document 500 Internal Server Error headers= body=" in " ".join(
        played)
    assert "refused to load " + LANDING in scripted.client.stderr_text()


def test_a_link_for_a_new_window_in_a_popup_goes_to_the_system(scripted, opened_by_system):
    open_popup(scripted)
    wait_for_popups(scripted.wine, 1)
    on_a_press(scripted, f"popup 1 new-window {SENTINEL}")  # the popup is on top there
    wait_for(lambda: SENTINEL in recorded(opened_by_system), "the system's handler to open it")
    assert len(popup_windows(scripted.wine)) == 1


def test_at_most_three_popups_are_open_and_one_the_user_closes_makes_room(scripted):
    wine = scripted.wine
    open_popup(scripted)
    wait_for_popups(wine, 1)
    # A popup's own popups go by the same rule, on its own presses, and count against the same
    # limit.
    start = on_a_press(scripted, "popup 1 new-window https://bank.example/confirm popup")
    scripted.wait_for_line("popup 2 opened for https://bank.example/confirm by " + PROVIDER, start)
    for number, address in [(3, "https://share.example/"), (None, "https://fourth.example/")]:
        start = on_a_press(scripted, f"new-window {address} 300x200", at=BESIDE_THE_POPUPS)
        scripted.wait_for_line(f"popup {number} opened for {address} by {OPENER}" if number else
                               f"window.open of {address} returns null", start)
    shown = wait_for_popups(wine, 3)
    assert ("refused to open a window on https://fourth.example/: 3 popup windows are open "
            "already") in scripted.client.stderr_text()
    # Without a size the popup gets the default one, within the screen.
    bank = next(w for w in shown if w["title"] == "bank.example")
    assert bank["outer"][2] == scaled([520])[0]
    assert bank["outer"][3] == min(scaled([640])[0], SCREEN[1])

    wine.probe("close", "share.example")  # the user closes one
    wait_for_popups(wine, 2)
    start = on_a_press(scripted, "new-window https://fourth.example/ 300x200", at=BESIDE_THE_POPUPS)
    scripted.wait_for_line(f"popup 4 opened for https://fourth.example/ by {OPENER}", start)
    wait_for_popups(wine, 3)


def test_quitting_with_popups_open_ends_with_0_and_lets_go_of_every_web_view(scripted):
    open_popup(scripted)
    wait_for_popups(scripted.wine, 1)
    scripted.stop()  # closes the main window; asserts the status 0 and the engine's census
    assert not popup_windows(scripted.wine)


# --- The origin bar: which site is on screen -----------------------------------------------------

BAR_HEIGHT = 30  # logical pixels


def shown_texts(wine) -> list[tuple[str, str]]:
    main = wine.visible_window(cls="yf-app-window")
    return [(t["class"], t["text"]) for t in main["texts"] if t["visible"]]


def last_bounds(lines: list[str]) -> list[int]:
    return [int(n) for n in [line for line in lines if line.startswith("bounds ")][-1].split()[1]
            .split("x")]


@pytest.mark.parametrize("page, origin, security", [
    pytest.param("https://id.example/login", "https://id.example", "安全连接", id="https"),
    pytest.param("http://plain.example:8080/a", "http://plain.example:8080", "连接不安全",
                 id="http"),
])
def test_a_foreign_page_shows_the_origin_bar_whose_button_leads_back_to_the_site(
        scripted, page, origin, security):
    wine = scripted.wine
    scripted.send(f"navigate {SITE}/t/1")
    assert shown_texts(wine) == []  # on the site: no bar
    full = last_bounds(scripted.lines())
    played = scripted.send(f"navigate {page}")
    wait_for(lambda: shown_texts(wine) == [("Static", f"{security}  {origin}"),
                                           ("Button", "返回社区")], "the origin bar")
    # The page's area makes room for the bar.
    wait_for(lambda: last_bounds(scripted.lines()) == [full[0], full[1] - scaled([BAR_HEIGHT])[0]],
             "the page below the bar")
    assert navigations_by_adapter(played) == []

    start = len(scripted.lines())
    wine.probe("press", TITLE, "返回社区")
    scripted.wait_for_line(f"completed {SITE}/t/1 success", start)
    assert navigations_by_adapter(lines_after(scripted, start)) == [f"{SITE}/t/1"]
    wait_for(lambda: shown_texts(wine) == [], "the bar to go on the site")
    wait_for(lambda: last_bounds(scripted.lines()) == full, "the page's full area again")
