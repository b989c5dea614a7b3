"""Where the window's views may go, whoever asks: a dropped file or link is offered to the page and
never navigates the window; the local page never enters the site's view; mail and telephone links
open with the default handler, one per press, and the site stays; other schemes are refused
without an error page. Uses the loopback test build."""

from __future__ import annotations

import contextlib
import html
import subprocess
import time
from pathlib import Path

import pytest

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from desktop_stubs import opened_urls, register_url_handler
from fake_site import ORIGIN
from test_site import shows_the_site

pytestmark = NEEDS_LOOPBACK_CLIENT
HERE = Path(__file__).resolve().parent
SOURCE_TITLE = "yf drag source"

REPORT = """<script>
function report(step, extra) {
  return fetch("/report?" + new URLSearchParams(Object.assign(
      { step: step, href: location.href, history: String(history.length) }, extra || {})),
      { cache: "no-store" });
}
report("loaded");
</script>"""


def drop_page(handles: bool) -> str:
    """Green from edge to edge (test_site.shows_the_site); taking drops or not."""
    return """<!doctype html><html><head><meta charset="utf-8"></head>
<body style="background:#2a9d3a;margin:0;height:100vh">""" + REPORT + """<script>
var handles = """ + ("true" if handles else "false") + """;
addEventListener("dragover", function (e) { if (handles) e.preventDefault(); });
addEventListener("drop", function (e) {
  e.preventDefault();
  var names = Array.prototype.map.call(e.dataTransfer.files, function (f) { return f.name; });
  report("dropped", { uris: e.dataTransfer.getData("text/uri-list"), files: names.join("/") });
});
</script></body></html>"""


def links_page(addresses: list[str], extra: str = "") -> str:
    """One link per address, stacked, each a band of the same height across the page."""
    height = 100 / len(addresses)
    links = "".join(f'<a href="{html.escape(a)}" style="display:block;height:{height}vh"></a>'
                    for a in addresses)
    return ("<!doctype html><html><head><meta charset=\"utf-8\"></head>"
            "<body style=\"background:#2a9d3a;margin:0\">" + links + REPORT + extra +
            "</body></html>")


def loaded(site) -> list[dict]:
    return [r for r in site.snapshot()[1] if r.get("step") == "loaded"]


def drops(site) -> list[dict]:
    return [r for r in site.snapshot()[1] if r.get("step") == "dropped"]


def band_centre(display, client, index: int, count: int) -> tuple[int, int]:
    g = display.geometry(client.window)
    return int(g.x + g.width / 2), int(g.y + g.height * (index + 0.5) / count)


def still_on_the_site(display, client, site, loads: int):
    """Nothing loaded since, and the window shows the site's page, not an error page."""
    time.sleep(1.5)   # a navigation, an error page or a second open would have had its time
    assert len(loaded(site)) == loads, loaded(site)
    assert shows_the_site(display, client), "the window left the site's page"
    client.assert_alive()


@contextlib.contextmanager
def drag_source(display, addresses: list[str]):
    proc = subprocess.Popen(["/usr/bin/python3", str(HERE / "drag_source.py"), SOURCE_TITLE,
                             *addresses], env=display.env_for_clients, stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    try:
        assert proc.stdout.readline().strip() == b"ready", "the drag source did not start"
        window = display.wait_for(
            lambda: next((w for w in display.client_windows() if w.title == SOURCE_TITLE), None),
            "the drag source's window")

        def placed():   # where the window manager has put it, once it stays there
            before = display.geometry(window.id)
            time.sleep(0.3)
            after = display.geometry(window.id)
            return after if (before.x, before.y) == (after.x, after.y) else None
        yield display.wait_for(placed, "the drag source's window to be placed")
    finally:
        proc.terminate()
        proc.wait(timeout=10)


def drag(display, source, x: int, y: int):
    """Presses on the source, moves in steps (past the drag threshold) and releases over x, y."""
    sx, sy = (int(v) for v in source.centre)
    display.out("xdotool", "mousemove", "--sync", str(sx), str(sy), check=True)
    display.out("xdotool", "mousedown", "1", check=True)
    steps = 12
    for i in range(1, steps + 1):
        display.out("xdotool", "mousemove", str(sx + (x - sx) * i // steps),
                    str(sy + (y - sy) * i // steps), check=True)
        time.sleep(0.05)
    for dx in (1, 0):   # the target learns what is dragged while the pointer moves over it
        time.sleep(0.3)
        display.out("xdotool", "mousemove", str(x + dx), str(y), check=True)
    time.sleep(0.3)
    display.out("xdotool", "mouseup", "1", check=True)


def dropped_addresses(profile) -> dict[str, str]:
    page = profile.home / "notes.html"
    page.write_text("<script>document.title = 'ran'</script><p>notes</p>")
    return {"a file": page.as_uri(), "the local page": "yfapp://localhost/index.html",
            "a link": ORIGIN + "/elsewhere"}


@pytest.mark.parametrize("handles", [False, True], ids=["page ignores drops", "page takes drops"])
def test_a_drop_is_the_pages_and_never_navigates_the_window(site, profile, display, handles):
    site.pages["/"] = drop_page(handles)
    client = profile.start(LOOPBACK_CLIENT)
    site.wait_report(client, "loaded")
    for what, address in dropped_addresses(profile).items():
        loads, offered = len(loaded(site)), len(drops(site))
        with drag_source(display, [address]) as source:
            drag(display, source, *band_centre(display, client, 0, 1))
            if handles:
                got = client.wait_for(lambda: drops(site)[offered:], f"the page to get {what}")
                # A link reaches it as its address. (The engine gives a page no file from a
                # drag of a file's address alone, sandbox or not.)
                if not address.startswith("file:"):
                    assert got[0]["uris"].strip() == address, got
            else:
                client.wait_for(lambda: "refused to go to " + address in client.output(),
                                f"the window to refuse to go to {what}")
        still_on_the_site(display, client, site, loads)


@pytest.mark.parametrize("address", ["mailto:admin@example.test", "tel:+861012345678"])
def test_mail_and_telephone_links_open_outside_once_per_press_and_the_site_stays(
        site, profile, display, address):
    opened_log = register_url_handler(profile)
    # A click on the link also clicks it again from the page's script, five times: one open.
    again = ("<script>var link = document.querySelector('a'); var more = 5;"
             "link.addEventListener('click', function () {"
             " while (more-- > 0) link.cloneNode().click(); });</script>")
    site.pages["/"] = links_page([address], again)
    client = profile.start(LOOPBACK_CLIENT)
    site.wait_report(client, "loaded")
    loads = len(loaded(site))

    display.click(*band_centre(display, client, 0, 1))
    client.wait_for(lambda: opened_urls(opened_log), "the link to reach the default handler")
    still_on_the_site(display, client, site, loads)
    assert opened_urls(opened_log) == [address]

    display.click(*band_centre(display, client, 0, 1))   # the next press opens it again
    client.wait_for(lambda: len(opened_urls(opened_log)) == 2, "the second press's open")
    still_on_the_site(display, client, site, loads)
    assert "The URL can't be shown" not in client.output()


def test_schemes_the_client_does_not_serve_are_refused_without_an_error_page(
        site, profile, display):
    addresses = ["view-source:" + ORIGIN + "/", "about:gpu", "ssh://example.test/",
                 "smb://example.test/share", "apt:hello",
                 "resource:///org/webkitgtk/inspector/UserInterface/Main.html"]
    opened_log = register_url_handler(profile)
    site.pages["/"] = links_page(addresses)
    client = profile.start(LOOPBACK_CLIENT)
    site.wait_report(client, "loaded")
    loads = len(loaded(site))
    for index, address in enumerate(addresses):
        display.click(*band_centre(display, client, index, len(addresses)))
        client.wait_for(lambda: "refused to go to " + address in client.output(),
                        f"the window to refuse {address}")
        still_on_the_site(display, client, site, loads)
    assert opened_urls(opened_log) == []
