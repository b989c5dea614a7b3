"""The guard of the client's own process: a site page whose hidden frames make the engine grow
the client's process has its web process ended near the bound, and the window recovers as after a
crash; a long ordinary session on the site never trips it. Uses the loopback test build."""

from __future__ import annotations

import os
import re
import signal
import threading

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from fake_site import ORIGIN
from test_engine_end import ENDED, web_processes
from test_lost_site import loads_of, probes
from test_site import shows_the_site

pytestmark = NEEDS_LOOPBACK_CLIENT

MIB = 1 << 20
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
GUARD = re.compile(r"grow to (\d+) MiB of private memory, past its bound of (\d+) MiB")

# The page as an attack round found it: fifty hidden frames whose addresses change to
# about:blank#N in a timer. It runs away on its first visit in the profile only, so that the site
# it comes back to after the end is an ordinary page.
RUNAWAY_ONCE = """<!doctype html><html><body style="background:#2a9d3a;margin:0"><script>
function report(step) {
  return fetch("/report?step=" + step + "&href=" + encodeURIComponent(location.href),
               { cache: "no-store" });
}
if (localStorage.getItem("ran-away")) {
  report("loaded");
} else {
  localStorage.setItem("ran-away", "1");
  var frames = [];
  for (var i = 0; i < 50; i++) {
    var frame = document.createElement("iframe");
    frame.style.display = "none";
    document.body.appendChild(frame);
    frames.push(frame);
  }
  var n = 0;
  setInterval(function () {
    for (var i = 0; i < frames.length; i++) frames[i].src = "about:blank#" + (++n);
  }, 10);
  report("running");
}
</script></body></html>"""


# With the sanitizers the engine allocates through the sanitizer's allocator (its own allocator
# steps aside), which keeps what is freed in quarantine and gives it back to the system only when
# told to: so that what the engine releases when the page's process ends shows here too.
GIVING_BACK = "detect_leaks=0:quarantine_size_mb=32:allocator_release_to_os_interval_ms=500"


def private_memory(pid: int) -> int | None:
    """What the client's guard reads: resident memory backed by no file or shared memory."""
    try:
        with open(f"/proc/{pid}/statm") as f:
            fields = f.read().split()
    except OSError:
        return None
    return (int(fields[1]) - int(fields[2])) * PAGE_SIZE


class MemoryReadings:
    """Reads a process's private memory every 20 ms on a thread of its own, keeping the peak. A
    client past 2 GiB is killed, so that a guard that does not act leaves the machine alone."""

    SAFETY_STOP = 2 << 30

    def __init__(self, pid: int):
        self.pid = pid
        self.peak = 0
        self.latest = 0
        self._done = threading.Event()
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    def _read(self):
        while not self._done.wait(0.02):
            used = private_memory(self.pid)
            if used is None:
                return
            self.latest = used
            self.peak = max(self.peak, used)
            if used > self.SAFETY_STOP:
                os.killpg(self.pid, signal.SIGKILL)
                return

    def stop(self):
        self._done.set()
        self._thread.join()


def steps(site, step):
    return [r for r in site.snapshot()[1] if r.get("step") == step]


def test_a_page_that_grows_the_client_is_ended_near_its_bound_and_the_site_comes_back(
        site, profile, display):
    site.pages["/"] = RUNAWAY_ONCE
    client = profile.launch(LOOPBACK_CLIENT, ASAN_OPTIONS=GIVING_BACK)
    client.wait_window()
    readings = MemoryReadings(client.pid)
    try:
        client.wait_for(lambda: steps(site, "running"), "the runaway page to start")
        runaway = client.wait_for(lambda: web_processes(client), "the page's web process")
        client.wait_for(lambda: GUARD.search(client.output()), "the guard to end the page",
                        timeout=120)
        used, bound = (int(x) * MIB for x in GUARD.search(client.output()).groups())
        assert used > bound
        client.wait_for(lambda: ENDED in client.output(), "the window to recover")
        assert "(by the client: its page grew the client's own memory)" in client.output()

        # Its web process has gone, and with it what the engine had built for it here.
        client.wait_for(lambda: not runaway & web_processes(client), "the page's process to end")
        # A fresh landing page checks the site at once and goes back to it, where the page now
        # shows as an ordinary one.
        client.wait_for(lambda: probes(site), "the landing page to check the site")
        client.wait_for(lambda: loads_of(site, ORIGIN + "/"), "the site again")
        client.wait_for(lambda: shows_the_site(display, client), "the site to show in the window")
        client.wait_for(lambda: readings.latest < bound - 256 * MIB,
                        "the client's memory to go back down")
        client.assert_alive()
    finally:
        readings.stop()
    # Past its bound by no more than what a page adds between two readings of the guard.
    assert readings.peak < bound + 128 * MIB, (readings.peak // MIB, bound // MIB)
    assert client.output().count(ENDED) == 1, client.output()


# An ordinary session, fast: each page scrolls itself down a long thread of posts, changes its
# address in place twice (as a site's own navigation does), then goes on to the next page.
SESSION_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>topic</title></head>
<body style="background:#2a9d3a;margin:0"><script>
var page = Number(new URLSearchParams(location.search).get("n") || 0);
for (var i = 0; i < 200; i++) {
  var post = document.createElement("p");
  post.textContent = "帖子 " + page + " / " + i + " 今天的热门话题：春季骑行路线、周末摄影小组。";
  post.style.height = "40px";
  document.body.appendChild(post);
}
var y = 0;
var scroll = setInterval(function () {
  window.scrollTo(0, y += 400);
  if (y < document.body.scrollHeight) return;
  clearInterval(scroll);
  history.pushState({}, "", "/topic?n=" + page + "&read=1");
  history.replaceState({}, "", "/topic?n=" + page + "&read=2");
  fetch("/report?step=read&n=" + page, { cache: "no-store" }).then(function () {
    location.href = "/topic?n=" + (page + 1);
  });
}, 5);
</script></body></html>"""
SESSION_PAGES = 300


def test_a_long_ordinary_session_does_not_trip_the_guard(site, profile, display):
    site.pages["/"] = SESSION_PAGE
    site.pages["/topic"] = SESSION_PAGE
    client = profile.launch(LOOPBACK_CLIENT, ASAN_OPTIONS=GIVING_BACK)
    client.wait_window()
    readings = MemoryReadings(client.pid)
    try:
        client.wait_for(lambda: steps(site, "read"), "the first page read")
        start = readings.latest
        client.wait_for(lambda: len(steps(site, "read")) >= SESSION_PAGES,
                        f"{SESSION_PAGES} pages read", timeout=600)
    finally:
        readings.stop()
    assert "past its bound" not in client.output(), client.output()
    assert ENDED not in client.output(), client.output()
    # Far from the allowance a page gets.
    assert readings.peak - start < 256 * MIB, ((readings.peak - start) // MIB)
    client.assert_alive()
