"""A sign-in provider of the tests' own on http://127.0.0.1:47613, a second loopback origin beside
the fake community site: the authorization code flow with PKCE (S256) for the public client
"community", whose redirect addresses lie on the site's origin.

/authorize checks the request and, as for a member already signed in at the provider, sends the
code straight back to the redirect address; with `prompt=consent` it first shows a consent page
(blue, one 同意 button over the whole page) whose button sends it. /token exchanges a code once,
for the verifier whose hash the code was asked with, and answers the site's page across origins.
Every other path is a page of its own from `pages`, or 404. What the pages post to /report is kept.
"""

from __future__ import annotations

import base64
import hashlib
import html
import json
import secrets
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler

from fake_site import ORIGIN as SITE_ORIGIN
from loopback_server import LoopbackServer

HOST, PORT = "127.0.0.1", 47613
ORIGIN = f"http://{HOST}:{PORT}"
CLIENT_ID = "community"
MEMBER = "alice"
CONSENT_BLUE = "#2040c0"

CONSENT_PAGE = """<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>登录到曜帆社区</title></head>
<body style="margin:0;background:{blue}">
<form action="/approve" method="get" style="margin:0">
<input type="hidden" name="ticket" value="{ticket}">
<button id="approve" style="width:100vw;height:100vh;border:0;background:{blue};color:#fff;
font-size:40px">同意</button></form></body></html>
"""


def challenge_of(verifier: str) -> str:
    digest = hashlib.sha256(verifier.encode()).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode()


class SignInProvider:
    def __init__(self, pages: dict[str, str] | None = None):
        self.pages = dict(pages or {})
        self.reports: list[dict] = []
        self.requests: list[str] = []
        self.tokens: list[str] = []        # access tokens issued
        self.refusals: list[str] = []      # why a request was refused
        self._pending: dict[str, dict] = {}   # ticket: an authorization waiting for consent
        self._codes: dict[str, dict] = {}     # code: its authorization, until exchanged
        self._lock = threading.Lock()
        provider = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body: bytes, kind: str, headers=()):
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Cache-Control", "no-store")
                for name, value in headers:
                    self.send_header(name, value)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def _refuse(self, why: str, cors=False):
                with provider._lock:
                    provider.refusals.append(why)
                headers = [("Access-Control-Allow-Origin", SITE_ORIGIN)] if cors else []
                self._send(400, json.dumps({"error": why}).encode(), "application/json", headers)

            def _redirect(self, grant: dict):
                code = secrets.token_urlsafe(24)
                with provider._lock:
                    provider._codes[code] = grant
                query = urllib.parse.urlencode({"code": code, "state": grant["state"]})
                self.send_response(302)
                self.send_header("Location", f"{grant['redirect_uri']}?{query}")
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_GET(self):
                url = urllib.parse.urlsplit(self.path)
                query = dict(urllib.parse.parse_qsl(url.query))
                with provider._lock:
                    provider.requests.append(self.path)
                if url.path == "/authorize":
                    return self._authorize(query)
                if url.path == "/approve":
                    with provider._lock:
                        grant = provider._pending.pop(query.get("ticket", ""), None)
                    return self._redirect(grant) if grant else self._refuse("unknown ticket")
                if url.path in provider.pages:
                    return self._send(200, provider.pages[url.path].encode(),
                                      "text/html; charset=utf-8")
                self._send(404, b"not here", "text/plain")

            def _authorize(self, query: dict):
                redirect = query.get("redirect_uri", "")
                if query.get("response_type") != "code" or query.get("client_id") != CLIENT_ID:
                    return self._refuse("unsupported client or response type")
                if not redirect.startswith(SITE_ORIGIN + "/"):
                    return self._refuse("redirect address off the site")
                challenge = query.get("code_challenge", "")
                if query.get("code_challenge_method") != "S256" or len(challenge) != 43:
                    return self._refuse("no S256 code challenge")
                grant = {"redirect_uri": redirect, "challenge": challenge,
                         "state": query.get("state", "")}
                if query.get("prompt") != "consent":
                    return self._redirect(grant)
                ticket = secrets.token_urlsafe(16)
                with provider._lock:
                    provider._pending[ticket] = grant
                page = CONSENT_PAGE.format(blue=CONSENT_BLUE, ticket=html.escape(ticket))
                self._send(200, page.encode(), "text/html; charset=utf-8")

            def do_OPTIONS(self):
                self._send(204, b"", "text/plain", [
                    ("Access-Control-Allow-Origin", SITE_ORIGIN),
                    ("Access-Control-Allow-Methods", "POST"),
                    ("Access-Control-Allow-Headers", "Content-Type")])

            def do_POST(self):
                length = int(self.headers.get("Content-Length") or 0)
                data = self.rfile.read(length).decode()
                url = urllib.parse.urlsplit(self.path)
                with provider._lock:
                    provider.requests.append(self.path)
                if url.path == "/report":
                    with provider._lock:
                        provider.reports.append(json.loads(data))
                    return self._send(200, b"ok", "text/plain")
                if url.path != "/token":
                    return self._send(404, b"not here", "text/plain")
                form = dict(urllib.parse.parse_qsl(data))
                with provider._lock:
                    grant = provider._codes.pop(form.get("code", ""), None)   # once only
                if form.get("grant_type") != "authorization_code" or not grant:
                    return self._refuse("invalid_grant", cors=True)
                if form.get("client_id") != CLIENT_ID or \
                        form.get("redirect_uri") != grant["redirect_uri"]:
                    return self._refuse("invalid_client", cors=True)
                if challenge_of(form.get("code_verifier", "")) != grant["challenge"]:
                    return self._refuse("verifier does not match the challenge", cors=True)
                token = secrets.token_urlsafe(24)
                with provider._lock:
                    provider.tokens.append(token)
                body = json.dumps({"access_token": token, "token_type": "Bearer",
                                   "member": MEMBER}).encode()
                self._send(200, body, "application/json",
                           [("Access-Control-Allow-Origin", SITE_ORIGIN)])

        self.server = LoopbackServer(HOST, PORT, Handler)

    def stop(self):
        self.server.stop()

    def snapshot(self):
        with self._lock:
            return list(self.requests), list(self.reports), list(self.refusals)

    def wait_report(self, client, step: str, timeout: float = 60.0) -> dict:
        deadline = time.monotonic() + timeout
        while True:
            _, reports, _ = self.snapshot()
            found = [r for r in reports if r.get("step") == step]
            if found:
                return found[0]
            client.assert_alive()
            if time.monotonic() > deadline:
                raise AssertionError(f"no {step!r} report from the provider's pages: {reports}")
            time.sleep(0.2)
