"""Downloads from a remote page and what a remote page may not do without the user: files land
in the user's Downloads folder under safe, unique names; nothing starts without a gesture, and
one gesture starts one thing; a page's endless dialogs can be stopped. Uses the client built
with the test pages: the loopback harness sends its window to the download site below."""

from __future__ import annotations

import os
import re
import signal
import subprocess
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

import pytest

from conftest import BUILD_DIR
from desktop_stubs import DesktopServices, opened_urls, register_url_handler
from harness import Harness

TEST_PAGES_CLIENT = BUILD_DIR / "yaofan-community-test-pages"
REFUSED_DOWNLOAD = "refused a download that no user's gesture started"
REFUSED_OPEN = "a user's gesture opens one link at most"


def payload(name: str, size: int) -> bytes:
    """Bytes that differ for each name, so a file shows which download wrote it."""
    seed = name.encode()
    return (seed * (size // max(len(seed), 1) + 1))[:size]


# Pages of the download site; each fills the window with what the test clicks.
PAGES = {
    # Top half: an attachment; bottom half: a same-origin link with a download name.
    "two-links": """
<a id="top" href="/file?name=%E6%8A%A5%E5%91%8A.pdf&size=70000"
   style="display:block;height:50vh;background:#264">attachment</a>
<a id="bottom" href="/file?inline=1&name=b.bin&size=50000" download="报告.pdf"
   style="display:block;height:50vh;background:#462">download link</a>""",
    "one-link": """
<a href="{href}" style="display:block;height:100vh;background:#264">one</a>""",
    # Without any gesture: a hidden frame on an attachment, a script's click on a download link
    # and a script's navigation to an attachment. With one click on the top half, five
    # downloads asked for; on the bottom half, five external opens.
    "no-gesture": """
<iframe src="/file?name=thesis.odt&size=10" style="display:none"></iframe>
<a id="dl" href="/file?inline=1&name=x.bin&size=10" download="thesis.odt"></a>
<button id="downloads" style="display:block;width:100vw;height:50vh">downloads</button>
<button id="opens" style="display:block;width:100vw;height:50vh">opens</button>
<script>
setTimeout(() => document.getElementById("dl").click(), 0);
setTimeout(() => { location.href = "/file?name=thesis.odt&size=11"; }, 200);
function clickLinks(make) {
  for (let i = 0; i < 5; i++) {
    const a = document.createElement("a");
    make(a, i);
    document.body.appendChild(a);
    a.click();
  }
}
document.getElementById("downloads").onclick = () => clickLinks((a, i) => {
  a.href = "/file?inline=1&name=burst.bin&size=" + (20 + i);
  a.download = "burst.bin";
});
document.getElementById("opens").onclick = () => clickLinks((a, i) => {
  a.href = "https://example.org/burst/" + i;
  a.target = "_blank";
});
</script>""",
    # One alert of 15 MB.
    "huge-alert": """
<script>
setTimeout(() => { alert("长".repeat(5000000)); fetch("/ready?answered"); }, 300);
</script>""",
    # An alert loop, reporting how far it got.
    "alerts": """
<script>
setTimeout(() => {
  for (let i = 1; i <= 60; i++) {
    alert("第 " + i + " 次");
    if (i % 20 == 0) fetch("/ready?alerts=" + i);
  }
}, 300);
</script>""",
}


class DownloadSite:
    """A loopback site of its own port: pages, attachments with given names and sizes, and a
    download that the server cuts off halfway."""

    def __init__(self):
        self.requests: list[str] = []
        self._lock = threading.Lock()
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _head(self, status, kind, length, extra=()):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(length))
                self.send_header("Cache-Control", "no-store")
                for name, value in extra:
                    self.send_header(name, value)
                self.end_headers()

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                with site._lock:
                    site.requests.append(self.path)
                if url.path.startswith("/page/"):
                    body = PAGES[url.path[len("/page/"):]].replace("{href}", query.get("href", ""))
                    body = ('<!doctype html><html><head><meta charset="utf-8"></head>'
                            '<body style="margin:0">' + body +
                            '<script>fetch("/ready")</script></body></html>').encode()
                    self._head(200, "text/html; charset=utf-8", len(body))
                    self.wfile.write(body)
                elif url.path == "/file":
                    name, size = query["name"], int(query["size"])
                    body = payload(name, size)
                    extra = [] if query.get("inline") else [
                        ("Content-Disposition",
                         "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe=""))]
                    self._head(200, "application/octet-stream", len(body), extra)
                    self.wfile.write(body)
                elif url.path == "/slow":
                    # A download that runs until the client goes away.
                    self._head(200, "application/octet-stream", 1 << 30,
                               [("Content-Disposition", 'attachment; filename="slow.iso"')])
                    try:
                        for _ in range(2400):
                            self.wfile.write(b"s" * 4096)
                            self.wfile.flush()
                            time.sleep(0.05)
                    except OSError:
                        pass
                    self.close_connection = True
                elif url.path == "/flood":
                    # As fast as the client takes it: the engine's network process is busy
                    # writing, with data still in flight, when the window closes.
                    self._head(200, "application/octet-stream", 1 << 34,
                               [("Content-Disposition", 'attachment; filename="flood.iso"')])
                    chunk = b"f" * (1 << 20)
                    try:
                        for _ in range(1 << 14):
                            self.wfile.write(chunk)
                    except OSError:
                        pass
                    self.close_connection = True
                elif url.path == "/cut":
                    # Promises a megabyte, sends a little, and closes the connection.
                    self._head(200, "application/octet-stream", 1 << 20,
                               [("Content-Disposition", 'attachment; filename="cut.zip"')])
                    self.wfile.write(payload("cut.zip", 4096))
                    self.wfile.flush()
                    self.close_connection = True
                else:
                    self._head(200, "text/plain", 2)
                    self.wfile.write(b"ok")

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.origin = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def seen(self, prefix: str) -> list[str]:
        with self._lock:
            return [r for r in self.requests if r.startswith(prefix)]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


@pytest.fixture(scope="module")
def downloads_site():
    s = DownloadSite()
    yield s
    s.stop()


@pytest.fixture(scope="module")
def desktop(display):
    services = DesktopServices(display.env_for_clients, display.logdir)
    yield services
    services.stop()


def open_page(profile, harness, site, page, **query):
    if not TEST_PAGES_CLIENT.exists():
        pytest.fail(f"{TEST_PAGES_CLIENT} is not built (configure with YF_TEST_PAGES_DIR)")
    ready_before = len(site.seen("/ready"))
    address = f"{site.origin}/page/{page}"
    if query:
        address += "?" + urllib.parse.urlencode(query)
    harness.set_plan(go=address)
    client = profile.launch(TEST_PAGES_CLIENT)
    client.wait_window()
    client.wait_for(lambda: len(site.seen("/ready")) > ready_before, f"the page {page}")
    return client


def click(display, client, fraction_of_height=0.5):
    g = display.geometry(client.window)
    display.click(int(g.x + g.width / 2), int(g.y + g.height * fraction_of_height))


def files(folder: Path) -> dict[str, bytes | None]:
    """Every entry of the folder, hidden ones included: name -> bytes (None for a folder)."""
    return {p.name: (None if p.is_dir() else p.read_bytes()) for p in folder.iterdir()}


def notices(desktop, summary):
    return [c for c in desktop.calls("Notify") if c["summary"] == summary]


def refusals(client, text):
    return client.output().count(text)


def test_downloads_land_in_the_downloads_folder_under_new_names(profile, harness, downloads_site,
                                                                 display, desktop):
    folder = profile.home / "Downloads"   # no Downloads folder is set up: this one is made
    folder.mkdir()
    (folder / "报告.pdf").write_bytes(b"the user's own")
    (folder / "报告 (1).pdf").mkdir()   # an empty folder of the next name stays too
    done_before = len(notices(desktop, "下载完成"))
    client = open_page(profile, harness, downloads_site, "two-links")

    click(display, client, 0.25)   # the attachment
    client.wait_for(lambda: "报告 (2).pdf" in files(folder), "the attachment")
    click(display, client, 0.75)   # the link with a download name
    client.wait_for(lambda: "报告 (3).pdf" in files(folder), "the download link")
    client.wait_for(lambda: len(notices(desktop, "下载完成")) >= done_before + 2,
                    "the notices of both downloads")

    assert files(folder) == {
        "报告.pdf": b"the user's own",
        "报告 (1).pdf": None,
        "报告 (2).pdf": payload("报告.pdf", 70000),
        "报告 (3).pdf": payload("b.bin", 50000),
    }
    for name in ("报告 (2).pdf", "报告 (3).pdf"):
        assert os.stat(folder / name).st_mode & 0o111 == 0, name
    done = notices(desktop, "下载完成")[-2:]
    assert [n["body"] for n in done] == ["报告 (2).pdf", "报告 (3).pdf"]
    assert all(n["actions"] == ["reveal", "在文件夹中显示"] for n in done)

    # The notice's action shows the file in the file manager.
    subprocess.run(["dbus-send", "--session", "--type=method_call",
                    "--dest=org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                    "com.yaofan.test.Notifications.InvokeAction", f"uint32:{done[-1]['id']}",
                    "string:reveal"], env=display.env_for_clients, check=True)
    shown = desktop.wait_calls("ShowItems")[-1]
    assert [urllib.parse.unquote(urllib.parse.urlsplit(u).path) for u in shown["uris"]] == \
        [str(folder / "报告 (3).pdf")]
    assert refusals(client, REFUSED_DOWNLOAD) == 0


def test_a_hostile_name_stays_in_the_folder_and_is_not_executable(profile, harness,
                                                                   downloads_site, display):
    (profile.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/下载"\n')
    folder = profile.home / "下载"
    home_before = set(p.name for p in profile.home.iterdir())
    name = "../../.bashrc\u202e\u0001hs.run"
    client = open_page(profile, harness, downloads_site, "one-link",
                       href="/file?" + urllib.parse.urlencode({"name": name, "size": 3000}))
    click(display, client)
    # Renamed from its hidden partial file once complete.
    client.wait_for(lambda: folder.is_dir() and any(not n.startswith(".") for n in files(folder)),
                    "the download")

    got = files(folder)
    assert len(got) == 1, got
    (saved, data), = got.items()
    assert data == payload(name, 3000)
    assert not saved.startswith(".") and "/" not in saved and "\u202e" not in saved
    assert re.fullmatch(r"[^\x00-\x1f]+", saved), saved
    assert os.stat(folder / saved).st_mode & 0o111 == 0
    assert set(p.name for p in profile.home.iterdir()) == home_before | {"下载"}


def test_nothing_downloads_or_opens_without_a_gesture_and_one_gesture_starts_one(
        profile, harness, downloads_site, display):
    opened_log = register_url_handler(profile)
    folder = profile.home / "Downloads"
    folder.mkdir()
    (folder / "thesis.odt").write_bytes(b"the user's thesis")
    client = open_page(profile, harness, downloads_site, "no-gesture")
    # The frame, the script's click and the script's navigation.
    client.wait_for(lambda: refusals(client, REFUSED_DOWNLOAD) >= 3, "three refusals")
    assert files(folder) == {"thesis.odt": b"the user's thesis"}

    # Each of the five navigations of one frame cancels the one before; one download at most.
    click(display, client, 0.25)
    client.wait_for(lambda: "burst.bin" in files(folder), "the one download of the click")
    click(display, client, 0.75)
    client.wait_for(lambda: refusals(client, REFUSED_OPEN) >= 4, "four refused opens")
    client.wait_for(lambda: opened_urls(opened_log), "the one open of the click")
    assert opened_urls(opened_log) == ["https://example.org/burst/0"]
    assert refusals(client, REFUSED_OPEN) == 4
    got = files(folder)
    assert sorted(got) == ["burst.bin", "thesis.odt"]
    assert got["thesis.odt"] == b"the user's thesis"
    assert got["burst.bin"] in [payload("burst.bin", 20 + i) for i in range(5)]


def test_a_download_cut_off_by_the_server_leaves_nothing_and_is_announced(
        profile, harness, downloads_site, display, desktop):
    folder = profile.home / "Downloads"
    failed_before = len(notices(desktop, "下载失败"))
    client = open_page(profile, harness, downloads_site, "one-link", href="/cut")
    click(display, client)
    client.wait_for(lambda: len(notices(desktop, "下载失败")) > failed_before,
                    "the notice of the failure")
    assert notices(desktop, "下载失败")[-1]["body"] == "cut.zip：网络连接中断"
    assert files(folder) == {}   # made for the download, and nothing left in it
    assert not notices(desktop, "下载完成") or all(
        n["body"] != "cut.zip" for n in notices(desktop, "下载完成"))


def running(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def network_process(client) -> int:
    """The engine's network process among the client's descendants."""
    children: dict[int, list[int]] = {}
    names: dict[int, str] = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        names[int(entry)] = stat[stat.index("(") + 1:stat.rindex(")")]
        children.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
    todo = [client.pid]
    while todo:
        for child in children.get(todo.pop(), []):
            if names[child].startswith("WebKitNetworkPr"):   # the kernel cuts names at 15
                return child
            todo.append(child)
    raise AssertionError("no network process of the engine")


@pytest.mark.parametrize("href, stalled", [
    pytest.param("/slow", 0, id="a trickling download"),
    pytest.param("/flood", 0, id="a flooding download"),
    # A network process slow to handle the cancel, as on a loaded machine: the client waits.
    pytest.param("/flood", 0.5, id="the engine busy for half a second"),
    # One that does not handle it within the client's bound: the client removes the files.
    pytest.param("/flood", 4, id="the engine stuck past the bound"),
])
def test_closing_the_window_during_a_download_leaves_nothing(profile, harness, downloads_site,
                                                             display, href, stalled):
    folder = profile.home / "Downloads"
    client = open_page(profile, harness, downloads_site, "one-link", href=href)
    click(display, client)

    def written():
        return folder.is_dir() and any(p.stat().st_size > 0 for p in folder.iterdir()
                                       if p.name.startswith("."))
    client.wait_for(written, "the download's first data")
    network = network_process(client)
    if stalled:
        os.kill(network, signal.SIGSTOP)
    try:
        display.close(client.window)
        time.sleep(stalled)
        if stalled and stalled < 2:
            assert client.alive(), "the client did not wait for the engine to end the download"
        if stalled > 2:
            assert client.wait_exit() == 0
            assert sorted(p.name for p in folder.iterdir()) == []
            assert "the engine did not end 1 cancelled download(s) within 2000 ms" in \
                client.output()
    finally:
        os.kill(network, signal.SIGCONT)
    assert client.wait_exit() == 0
    # Whatever the network process does once it runs again, it leaves nothing either.
    client.x.wait_for(lambda: not running(network), "the network process to end", timeout=10)
    assert sorted(p.name for p in folder.iterdir()) == []


def test_a_pages_endless_alerts_can_be_stopped(profile, harness, downloads_site, display):
    client = open_page(profile, harness, downloads_site, "alerts")

    def boxes():
        return [w.id for w in display.client_windows()
                if w.pid == client.pid and w.id != client.window]

    def box_or_answer():
        """The box with the way out once it shows; until then, Enter answers the engine's own
        dialog in the page (a press before a dialog shows goes to the page and is lost)."""
        found = next(iter(boxes()), None)
        if found is None:
            display.activate(client.window)
            display.keys("Return")
        return found

    box = client.wait_for(box_or_answer, "the box with the way out")
    client.wait_for(lambda: display.activate(box) or display.active_window() == box,
                    "the box to be active")
    display.keys("alt+s", "Return")
    client.wait_for(lambda: downloads_site.seen("/ready?alerts=60"), "the loop to run out")
    assert boxes() == []
    client.assert_alive()


def test_a_huge_alert_comes_cut_in_a_box(profile, harness, downloads_site, display):
    client = open_page(profile, harness, downloads_site, "huge-alert")
    box = client.wait_for(lambda: next((w.id for w in display.client_windows()
                                        if w.pid == client.pid and w.id != client.window), None),
                          "the box of the alert")
    client.wait_for(lambda: display.activate(box) or display.active_window() == box,
                    "the box to be active")
    display.keys("Return")
    client.wait_for(lambda: downloads_site.seen("/ready?answered"), "the page to go on")
    client.assert_alive()
