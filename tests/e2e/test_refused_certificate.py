"""A site whose certificate the engine refuses, as behind a man in the middle on a café's network:
the landing page says that the site's security certificate is not valid, promises nothing of the
network and goes on trying, and nothing is ever loaded through the refused certificate. Uses the
test build whose site is https://127.0.0.1:47614, served here with a self-signed certificate."""

from __future__ import annotations

import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler

from conftest import REFUSED_CERTIFICATE_CLIENT
from loopback_server import LoopbackServer
from page import banner_text, landing_page_features

HOST, PORT = "127.0.0.1", 47614


class InterceptingSite:
    """Answers on the site's address with a certificate of its own making, as an interceptor
    does; records the TLS sessions that peers began (the peer's alert when it refused the
    certificate during the handshake, else "handshake") and the requests that got through."""

    def __init__(self, folder):
        cert, key = folder / "cert.pem", folder / "key.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", f"/CN={HOST}", "-addext", f"subjectAltName=IP:{HOST}",
                        "-keyout", str(key), "-out", str(cert)],
                       check=True, capture_output=True)
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(cert, key)
        self.requests: list[str] = []
        self.sessions: list[str] = []
        lock = threading.Lock()
        self._lock = lock
        site = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def handle(self):
                try:
                    self.connection.do_handshake()
                except ssl.SSLEOFError:
                    return   # closed before any handshake: the launch's check of the connection
                except (ssl.SSLError, OSError) as error:
                    # An alert, or the connection reset in the middle of the handshake.
                    with lock:
                        site.sessions.append(getattr(error, "reason", None) or type(error).__name__)
                    return
                with lock:
                    site.sessions.append("handshake")
                # A peer that refuses the certificate once the handshake is done closes here.
                super().handle()

            def do_GET(self):
                with lock:
                    site.requests.append(self.path)
                body = b"<!doctype html><title>intercepted</title><h1>intercepted</h1>"
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.server = LoopbackServer(HOST, PORT, Handler, tls=tls)

    def snapshot(self):
        with self._lock:
            return list(self.requests), list(self.sessions)

    def stop(self):
        self.server.stop()


def test_a_refused_certificate_is_said_so_retried_and_never_accepted(profile, display, tmp_path):
    site = InterceptingSite(tmp_path)
    try:
        client = profile.start(REFUSED_CERTIFICATE_CLIENT)

        def told():
            shot = display.screenshot(client.window)
            if not landing_page_features(shot).painted:
                return None
            lines = banner_text(shot)
            return lines if any("无法安全连接" in line for line in lines) else None
        lines = client.wait_for(told, "the landing page saying the site cannot be reached safely",
                                timeout=30)
        text = "".join(lines)
        assert "安全证书无效" in text, lines
        assert "现在没有网络" not in text and "联网" not in text, lines

        # The engine met the certificate and refused it, at each attempt; the page goes on trying
        # (its first retry comes 5 s after its first check).
        _, sessions = site.snapshot()
        assert sessions, "the engine never reached the site's certificate"
        client.wait_for(lambda: len(site.snapshot()[1]) > len(sessions), "a retry", timeout=30)
        requests, sessions = site.snapshot()
        assert requests == [], f"requests made through the refused certificate: {requests}"
        assert "handshake" not in sessions, sessions
        client.assert_alive()
    finally:
        site.stop()
