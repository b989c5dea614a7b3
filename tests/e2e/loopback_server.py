"""An HTTP server of the tests on a fixed loopback port, serving from a thread of its own until it
is stopped. The port can be bound again at once after a stop (a test that restarts the fake site
must not wait out the socket's TIME_WAIT)."""

from __future__ import annotations

import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class _ReusableServer(ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True


class LoopbackServer:
    def __init__(self, host: str, port: int, handler: type[BaseHTTPRequestHandler]):
        self._server = _ReusableServer((host, port), handler)
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def stop(self):
        """Closes the port; later connections are refused."""
        self._server.shutdown()
        self._server.server_close()
        self._thread.join()
