"""Stand-ins for the desktop services that the facilities use, so that what the client asks of
them is recorded: a notification server and a file manager on the test's session bus
(desktop_stub_service.py), and a default handler for http, https, mailto and tel links registered
through the profile's XDG folders."""

from __future__ import annotations

import json
import os
import subprocess
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
SCHEMES = ("http", "https", "mailto", "tel")


def register_url_handler(profile) -> Path:
    """Makes a recording script the profile's default handler for the link schemes; returns the
    file where each opened URL is appended as a line."""
    log = profile.root / "opened-urls.txt"
    log.touch()
    script = profile.root / "record-url"
    script.write_text(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{log}"\n')
    script.chmod(0o755)
    apps = profile.data / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    mime = ";".join(f"x-scheme-handler/{s}" for s in SCHEMES) + ";"
    (apps / "yf-test-url-recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=URL recorder\n"
        f"Exec={script} %u\nMimeType={mime}\nNoDisplay=true\n")
    defaults = "\n".join(f"x-scheme-handler/{s}=yf-test-url-recorder.desktop" for s in SCHEMES)
    (profile.config / "mimeapps.list").write_text(f"[Default Applications]\n{defaults}\n")
    return log


def opened_urls(log: Path) -> list[str]:
    return [line for line in log.read_text().splitlines() if line]


class DesktopServices:
    """The stub service process on the display's session bus."""

    def __init__(self, env: dict, logdir: Path):
        self.log = logdir / "desktop-services.jsonl"
        self.log.write_text("")
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", str(HERE / "desktop_stub_service.py"), str(self.log)],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(logdir / "desktop-services.err", "wb"), start_new_session=True)
        line = self.proc.stdout.readline().decode().strip()
        if line != "ready":
            raise RuntimeError("the desktop stub service did not start: " +
                               (logdir / "desktop-services.err").read_text())

    def calls(self, name: str | None = None) -> list[dict]:
        entries = [json.loads(l) for l in self.log.read_text().splitlines() if l]
        return [e for e in entries if name is None or e["call"] == name]

    def wait_calls(self, name: str, count: int = 1, timeout: float = 30.0) -> list[dict]:
        deadline = time.monotonic() + timeout
        while len(self.calls(name)) < count:
            if time.monotonic() > deadline:
                raise AssertionError(f"{name} called {len(self.calls(name))} times, not {count}")
            time.sleep(0.2)
        return self.calls(name)

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, 15)
            self.proc.wait(timeout=10)
