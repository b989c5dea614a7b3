"""Coming back when the community site is lost: the landing page takes the engine's error page's
place and, once the site answers, hands over to the page the user was trying to reach. Uses the
test build whose landing page probes a site on 127.0.0.1:47611."""

import time

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from fake_site import ORIGIN
from page import banner_text, landing_page_features
from test_site import shows_the_site

pytestmark = NEEDS_LOOPBACK_CLIENT


def on_the_site(site, client):
    """Starts the client and waits until the site's first page has tried to go back."""
    loaded = site.wait_report(client, "loaded")[0]
    assert loaded["history"] == "1", loaded
    site.wait_report(client, "stayed")
    return loaded


def follow_the_link(display, client):
    geometry = display.geometry(client.window)
    x, y = geometry.centre
    display.click(int(x), int(y))


def loads_of(site, href):
    _, reports = site.snapshot()
    return [r for r in reports if r.get("step") == "loaded" and r["href"] == href]


def test_a_lost_site_shows_the_landing_page_and_returns_to_the_page_clicked(site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    on_the_site(site, client)
    site.stop()
    follow_the_link(display, client)

    def offline_banner():
        shot = display.screenshot(client.window)
        if not landing_page_features(shot).painted:
            return None
        lines = banner_text(shot)
        return lines if any("现在没有网络" in line for line in lines) else None
    lines = client.wait_for(offline_banner, "the landing page with its offline banner", timeout=30)
    assert any("上次连接" in line for line in lines), lines

    site.start()
    target = ORIGIN + "/topic/7?from=home"
    found = client.wait_for(lambda: loads_of(site, target), "the clicked page after the site came back")
    assert found[0]["history"] == "1", found
    client.wait_for(lambda: shows_the_site(display, client), "the site to show in the window")
    requests, _ = site.snapshot()
    assert any("offline_probe" in r["query"] for r in requests), "no probe before the hand-over"
    client.assert_alive()


def probes(site):
    return [r for r in site.snapshot()[0] if "offline_probe" in r["query"]]


def test_error_statuses_stay_and_a_foreign_address_leads_to_the_site_root(site, profile, display):
    site.link = "/broken"
    client = profile.start(LOOPBACK_CLIENT)
    on_the_site(site, client)
    probes_before = len(probes(site))

    # An HTTP 500 is the site's answer: the window stays on it, and nothing probes the site.
    site.link = "http://127.0.0.1:47619/elsewhere"   # the 500 page links off the site
    follow_the_link(display, client)
    broken = client.wait_for(lambda: loads_of(site, ORIGIN + "/broken"), "the 500 page")
    assert broken[0]["history"] == "2", broken
    time.sleep(3)   # long enough for a landing page to have probed
    assert len(probes(site)) == probes_before
    assert shows_the_site(display, client)

    # A link off the site that cannot be reached: the landing page, which refuses to hand over
    # to another origin and goes to the site's root instead.
    follow_the_link(display, client)
    root = client.wait_for(lambda: loads_of(site, ORIGIN + "/")[1:], "the site's root again")
    assert root[0]["history"] == "1", root
    assert len(probes(site)) > probes_before
    client.assert_alive()
