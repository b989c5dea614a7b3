"""A stand-in for the community site on http://127.0.0.1:47611, the origin that the loopback test
build of the client probes and hands over to.

Its root page reports to the server what it sees: its address, the length of the window's
history, its cookies and local storage. On its first visit in a window it also tries to go back
and reports, a little later, that it is still there. It sets a lasting cookie (from the server and
from the script) and a local-storage value on its first visit in a profile. Most of the page is
one link, to `link`; every other page of the site is the same page, and "/broken" is the same
page with the status 500, unless `pages` gives a page of its own for the path. The site can be
stopped and started again on the same port.
"""

from __future__ import annotations

import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from loopback_server import LoopbackServer

HOST, PORT = "127.0.0.1", 47611
ORIGIN = f"http://{HOST}:{PORT}"

PAGE = """<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>fake community site</title></head>
<body style="background:#2a9d3a;margin:0"><h1>fake community site</h1>
<a id="go" href="{link}" style="display:block;height:80vh"></a>
<script>
(function () {
  var firstInWindow = !sessionStorage.getItem("yf-e2e-seen");
  sessionStorage.setItem("yf-e2e-seen", "1");
  var stored = localStorage.getItem("yf-e2e") || "";
  var cookies = document.cookie;   // as found, before this visit sets its own
  function report(step) {
    var q = new URLSearchParams({
      step: step, href: location.href, history: String(history.length),
      cookie: cookies, storage: stored, first: String(firstInWindow)
    });
    return fetch("/report?" + q.toString(), { cache: "no-store" });
  }
  if (!stored) {
    localStorage.setItem("yf-e2e", "kept");
    document.cookie = "yf_js=kept; max-age=864000; path=/";
  }
  report("loaded").then(function () {
    if (!firstInWindow) return;
    history.back();
    setTimeout(function () { report("stayed"); }, 2000);
  });
})();
</script></body></html>
"""


class FakeSite:
    def __init__(self, link: str = "/topic/7?from=home", pages: dict[str, str] | None = None):
        self.requests: list[dict] = []   # every request: path, query, cookie header
        self.reports: list[dict] = []    # what the page reported
        self.link = link                 # where the page's link leads
        self.pages = dict(pages or {})   # path: a page of its own
        self._lock = threading.Lock()
        self.server = None
        self.start()

    def start(self):
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
                with site._lock:
                    site.requests.append({"path": url.path, "query": query, "raw": self.path,
                                          "cookie": self.headers.get("Cookie", ""),
                                          "cache": self.headers.get("Cache-Control", "")})
                    if url.path == "/report":
                        site.reports.append(query)
                if url.path not in ("/report", "/favicon.ico"):
                    body = site.pages.get(url.path, PAGE.replace("{link}", site.link)).encode()
                    self.send_response(500 if url.path == "/broken" else 200)
                    self.send_header("Content-Type", "text/html; charset=utf-8")
                    self.send_header("Cache-Control", "no-store")
                    self.send_header("Set-Cookie", "yf_srv=kept; Max-Age=864000; Path=/")
                elif url.path == "/report":
                    body = b"ok"
                    self.send_response(200)
                    self.send_header("Content-Type", "text/plain")
                else:
                    body = b"not here"
                    self.send_response(404)
                    self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = LoopbackServer(HOST, PORT, Handler)

    def stop(self):
        """Closes the port: connections are refused until start()."""
        if self.server:
            self.server.stop()
            self.server = None

    def snapshot(self):
        with self._lock:
            return list(self.requests), list(self.reports)

    def wait_report(self, client, step: str, count: int = 1, timeout: float = 60.0):
        """Waits until the page in `client`'s window has reported `step` `count` times."""
        deadline = time.monotonic() + timeout
        while True:
            _, reports = self.snapshot()
            found = [r for r in reports if r.get("step") == step]
            if len(found) >= count:
                return found
            client.assert_alive()
            if time.monotonic() > deadline:
                raise AssertionError(f"the site page did not report {step!r} ({count}x); "
                                     f"reports so far: {reports}")
            time.sleep(0.2)
