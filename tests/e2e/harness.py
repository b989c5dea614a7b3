"""The loopback test harness on http://127.0.0.1:47611 for the client built with the test pages:
it tells the local driver page where to go (/plan), collects what pages report (/report) and
serves the remote test pages of tests/e2e/remote/ as a remote site.
"""

from __future__ import annotations

import json
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler
from pathlib import Path

from loopback_server import LoopbackServer

HOST, PORT = "127.0.0.1", 47611
ORIGIN = f"http://{HOST}:{PORT}"
REMOTE_PAGES = Path(__file__).resolve().parent / "remote"
LOCAL = "yfapp://localhost/"


class Harness:
    def __init__(self):
        self.plan: dict = {}
        self.reports: list[dict] = []
        self._lock = threading.Lock()
        harness = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status: int, body: bytes, kind: str):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                path = urllib.parse.urlsplit(self.path).path
                if path == "/plan":
                    with harness._lock:
                        body = json.dumps(harness.plan).encode()
                    return self._send(200, body, "application/json")
                page = REMOTE_PAGES / path.lstrip("/")
                if path != "/" and page.is_file() and page.parent == REMOTE_PAGES:
                    kind = "text/html; charset=utf-8" if page.suffix == ".html" else \
                        "text/javascript; charset=utf-8"
                    return self._send(200, page.read_bytes(), kind)
                # The landing page's probes and anything else: an answer, so the site "is up".
                self._send(200, b"ok", "text/plain")

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                data = self.rfile.read(length)
                try:
                    report = json.loads(data)
                except ValueError:
                    report = {"page": "unreadable", "raw": data.decode(errors="replace")}
                with harness._lock:
                    harness.reports.append(report)
                self._send(200, b"ok", "text/plain")

        self.server = LoopbackServer(HOST, PORT, Handler)

    def stop(self):
        self.server.stop()

    def set_plan(self, **plan):
        with self._lock:
            self.plan = plan
            self.reports.clear()

    def found(self, page: str, **match) -> list[dict]:
        with self._lock:
            return [r for r in self.reports if r.get("page") == page and
                    all(r.get(k) == v for k, v in match.items())]

    def wait_report(self, client, page: str, timeout: float = 60.0, **match) -> dict:
        deadline = time.monotonic() + timeout
        while True:
            found = self.found(page, **match)
            if found:
                return found[0]
            client.assert_alive()
            if time.monotonic() > deadline:
                with self._lock:
                    raise AssertionError(f"no report from {page} {match}; reports: {self.reports}")
            time.sleep(0.2)
