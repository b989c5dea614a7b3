"""Hand-over from the landing page to the community site, and what the profile keeps across
restarts. Uses the test build whose landing page probes a site on 127.0.0.1:47611."""

import re
import time

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT, TITLE
from image import near
from page import banner_text
from fake_site import ORIGIN

SITE_GREEN = near("#2a9d3a", 4)   # the fake site's page background

pytestmark = NEEDS_LOOPBACK_CLIENT


def shows_the_site(display, client):
    shot = display.screenshot(client.window)
    return shot.count(SITE_GREEN) > shot.width * shot.height // 2


def test_hand_over_replaces_the_landing_page(site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    loaded = site.wait_report(client, "loaded")[0]
    requests, _ = site.snapshot()
    # When the site's page commits soon enough, the window shows it without ever making a landing
    # page; when not, the landing page probes the site first.
    probes = [r for r in requests if r["path"] == "/" and "offline_probe" in r["query"]]
    for probe in probes:
        assert re.fullmatch(r"\d{13}", probe["query"]["offline_probe"]), probe["raw"]
    assert loaded["href"] == ORIGIN + "/", loaded
    # location.replace: the site took the landing page's place in the history...
    assert loaded["history"] == "1", loaded
    # ...so going back leaves the window on the site.
    site.wait_report(client, "stayed")
    _, reports = site.snapshot()
    assert [r["step"] for r in reports].count("loaded") == 1, reports
    client.wait_for(lambda: shows_the_site(display, client), "the site to show in the window")
    assert [w.title for w in display.client_windows() if w.pid == client.pid] == [TITLE]
    client.assert_alive()


def test_cookies_and_storage_survive_a_restart(site, profile, display):
    first = profile.start(LOOPBACK_CLIENT)
    visit = site.wait_report(first, "loaded")[0]
    assert visit["storage"] == "" and "yf_js" not in visit["cookie"], visit
    site.wait_report(first, "stayed")   # the page has stored its values by now
    display.close(first.window)
    assert first.wait_exit() == 0, first.output()

    again = profile.start(LOOPBACK_CLIENT)
    revisit = site.wait_report(again, "loaded", count=2)[1]
    assert revisit["storage"] == "kept", revisit
    cookies = set(revisit["cookie"].split("; "))
    assert {"yf_js=kept", "yf_srv=kept"} <= cookies, revisit
    requests, _ = site.snapshot()
    page_loads = [r for r in requests if r["raw"] == "/"]
    assert len(page_loads) == 2, page_loads
    assert page_loads[0]["cookie"] == "", "a fresh profile sent cookies"
    assert "yf_srv=kept" in page_loads[1]["cookie"], page_loads[1]
    again.assert_alive()


def test_landing_page_remembers_the_last_success(site, profile, display):
    first = profile.start(LOOPBACK_CLIENT)
    site.wait_report(first, "loaded")
    # The user stays a moment on the site. The engine stores local storage on disk a little after
    # a page writes it; a write in the last instant before the client ends can be lost.
    time.sleep(1.5)
    display.close(first.window)
    assert first.wait_exit() == 0, first.output()
    site.stop()   # the site is gone now: the next start stays on the landing page

    again = profile.start(LOOPBACK_CLIENT)
    again.wait_painted()

    def last_connected():
        lines = banner_text(display.screenshot(again.window))
        return any("上次连接" in line and "刚刚" in line for line in lines) and lines
    lines = again.wait_for(last_connected, "the banner to tell when the site last answered",
                           timeout=30)
    assert "现在没有网络" in lines[0], lines
    # The record reaches the page through a script of its own, released as what it is.
    assert "G_IS_OBJECT" not in again.output(), again.output()
