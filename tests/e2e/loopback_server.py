"""An HTTP server of the tests on a fixed loopback port, serving from a thread of its own until it
is stopped. The port can be bound again at once after a stop (a test that restarts the fake site
must not wait out the socket's TIME_WAIT). With a TLS context it serves HTTPS."""

from __future__ import annotations

import ssl
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class _ReusableServer(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True
    tls: ssl.SSLContext | None = None

    def get_request(self):
        sock, address = super().get_request()
        if self.tls:
            # The handshake is the request thread's first read: a peer that never completes it
            # holds up no other connection.
            sock = self.tls.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
        return sock, address


class LoopbackServer:
    def __init__(self, host: str, port: int, handler: type[BaseHTTPRequestHandler],
                 tls: ssl.SSLContext | None = None):
        self._server = _ReusableServer((host, port), handler)
        self._server.tls = tls
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        """Closes the port; later connections are refused."""
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
