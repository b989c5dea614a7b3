"""When the engine's web process of the window ends (killed here, as a crash or the engine's memory
limit ends it): the landing page comes back by itself and returns to where the user was; when the
ends repeat, it stays and says so instead of looping. Uses the loopback test build."""

from __future__ import annotations

import os
import signal
import time

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from fake_site import ORIGIN
from page import banner_text, landing_page_features
from test_lost_site import follow_the_link, loads_of, on_the_site, probes
from test_site import shows_the_site

pytestmark = NEEDS_LOOPBACK_CLIENT


def web_processes(client) -> set[int]:
    """The engine's web processes among the client's descendants."""
    children: dict[int, list[int]] = {}
    names: dict[int, str] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append(int(entry))
        names[int(entry)] = name
    found, todo = set(), [client.pid]
    while todo:
        for child in children.get(todo.pop(), []):
            todo.append(child)
            if names[child].startswith("WebKitWebProces"):   # the kernel cuts names at 15
                found.add(child)
    return found


ENDED = "the engine process of the page shown ended"


def kill_engine(client, ended: set[int] = frozenset()) -> set[int]:
    """Kills every web process of the client not killed before, as the kernel's out-of-memory
    killer would, and waits until the client has noticed. The landing page's view is made before
    any other, so its process is among them."""
    noticed = client.output().count(ENDED)
    victims = client.wait_for(lambda: web_processes(client) - ended, "a web process to end")
    for pid in victims:
        os.kill(pid, signal.SIGKILL)
    client.wait_for(lambda: client.output().count(ENDED) > noticed, "the client to notice")
    return victims


def banner_lines(display, client):
    shot = display.screenshot(client.window)
    return banner_text(shot) if landing_page_features(shot).painted else None


def test_the_site_comes_back_where_the_user_was_after_its_engine_process_ends(
        site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    on_the_site(site, client)
    follow_the_link(display, client)
    target = ORIGIN + "/topic/7?from=home"
    client.wait_for(lambda: loads_of(site, target), "the clicked page")
    probes_before = len(probes(site))

    kill_engine(client)
    # A fresh landing page checks the site at once and goes back to the page the user was on.
    again = client.wait_for(lambda: loads_of(site, target)[1:], "the same page after the end")
    assert again[0]["history"] == "1", again
    assert len(probes(site)) > probes_before, "no landing page checked the site"
    client.wait_for(lambda: shows_the_site(display, client), "the site to show in the window")
    client.assert_alive()


def test_the_landing_page_comes_back_and_hands_over_when_the_site_does(site, profile, display):
    site.stop()
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_painted()
    ended = kill_engine(client)

    def fresh_landing_page():
        fresh = web_processes(client) - ended
        return fresh and banner_lines(display, client)
    lines = client.wait_for(fresh_landing_page, "the landing page in a new engine process")
    assert any("现在没有网络" in line for line in lines), lines

    site.start()
    client.wait_for(lambda: loads_of(site, ORIGIN + "/"), "the hand-over once the site is back")
    client.wait_for(lambda: shows_the_site(display, client), "the site to show in the window")
    client.assert_alive()


def test_repeated_ends_leave_the_landing_page_saying_so(site, profile, display):
    site.stop()
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_painted()
    ended: set[int] = set()
    times: list[float] = []
    # The rule counts the latest three ends within a minute. A loaded machine can take longer than
    # that for three fresh engine processes, so the ends go on, up to eight, until three fall
    # within 50 s.
    while len(times) < 3 or times[-1] - times[-3] > 50:
        assert len(times) < 8, f"no three engine ends within 50 s: {times}"
        ended |= kill_engine(client, ended)
        times.append(time.monotonic())
        # The engine aborts the client when a web process dies before it has reported itself to
        # it, so the next end comes once the fresh landing page shows.
        client.wait_for(lambda: web_processes(client) - ended
                        and landing_page_features(display.screenshot(client.window)).painted,
                        "the landing page in a fresh engine process")
        time.sleep(1)

    def says_so():
        lines = banner_lines(display, client)
        return lines if lines and any("意外关闭" in line for line in lines) else None
    client.wait_for(says_so, "the landing page telling that the page kept closing")

    # It stays: a site that answers again is not entered without the user.
    site.start()
    time.sleep(8)   # longer than the first retry of an offline landing page
    assert not probes(site) and not loads_of(site, ORIGIN + "/"), site.snapshot()
    assert says_so()
    client.assert_alive()


# Grows by 64 MiB every 125 ms, up to 3 GiB at most (so that a limit that does not act leaves the
# machine alone), reporting how far it got.
HOG_PAGE = """<!doctype html><html><body style="background:#2a9d3a"><script>
var kept = [], mib = 0;
var grow = setInterval(function () {
  if (mib >= 3072) { clearInterval(grow); return; }
  var block = new Uint8Array(64 << 20);
  for (var i = 0; i < block.length; i += 4096) block[i] = 1;   // touched, so really resident
  kept.push(block);
  mib += 64;
  fetch("/report?step=grown&mib=" + mib, { cache: "no-store" });
}, 125);
</script></body></html>"""


def test_a_runaway_page_is_ended_at_its_memory_limit_and_said_so(site, profile, display):
    site.pages["/"] = HOG_PAGE
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_for(lambda: "over its memory limit" in client.output(),
                    "the engine to end the page at its limit")
    assert "(crashed)" not in client.output(), client.output()
    grown = [int(r["mib"]) for r in site.snapshot()[1] if r.get("step") == "grown"]
    assert grown and max(grown) < 3072, "the page reached its own cap: no limit acted"
    client.wait_for(lambda: banner_lines(display, client), "the landing page after the end")
    client.assert_alive()
