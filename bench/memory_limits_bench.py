#!/usr/bin/env python3
"""How near its limit a runaway page is ended: the web process's memory limit against pages that
allocate 128 MiB and 512 MiB a second, and the guard of the client's own process against a page
whose hidden frames make the engine grow that process.

  memory_limits_bench.py --client build/bench/yaofan-community-bench-site [--runs 3]

Runs on an X display (DISPLAY must be set; bench/run.sh starts a virtual one). The runaway page
is served on http://127.0.0.1:47613, the origin the bench client is built with, so the client
hands over to it as to the site. Each run gets fresh folders (startup_bench.py). Every 10 ms the
script reads the resident memory (/proc/PID/statm) of the client's own process and of its web
processes, until the client reports the end on standard error and its landing page has come back
(or 60 s pass). A safety stop kills the client if its own process passes 3 GiB, so that a guard
that does not act leaves the machine alone; each page also stops growing at a cap of its own.

Figures per case (medians over the runs): the highest memory seen, how far that is past the limit,
and the time from the first reading past the limit to the end (the line on standard error), then
the lowest memory of the client's own process in the 2 s after, to show whether what the page
built was released. For the ordinary session: how much the client's own process grew.
"""
from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from startup_bench import fresh_environment, process_tree, stop

HOST, PORT = "127.0.0.1", 47613
SITE = f"http://{HOST}:{PORT}/"
PAGE_SIZE = os.sysconf("SC_PAGE_SIZE")
MIB = 1 << 20
SAMPLE_S = 0.01
RUN_TIMEOUT_S = 60.0
SAFETY_STOP = 3 << 30
WEB_PROCESS_LIMIT = 2048 * MIB  # the engine's limit, as the client sets it (web/web_view.cpp)

# Grows by `step` MiB every 125 ms up to `cap` MiB, each block touched so that it is resident.
HOG_PAGE = """<!doctype html><html><body style="background:#2a9d3a"><script>
var kept = [], mib = 0;
var grow = setInterval(function () {{
  if (mib >= {cap}) {{ clearInterval(grow); return; }}
  var block = new Uint8Array({step} << 20);
  for (var i = 0; i < block.length; i += 4096) block[i] = 1;
  kept.push(block);
  mib += {step};
}}, 125);
</script></body></html>"""

# Fifty hidden frames whose addresses change to about:blank#N in a timer: each change is a
# navigation of a frame, which the engine records in the client's own process.
FRAMES_PAGE = """<!doctype html><html><body style="background:#2a9d3a"><script>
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
</script></body></html>"""

# An ordinary session, fast: each page scrolls itself down a long thread of posts, changes its
# address in place twice, as a site's own navigation does, then goes on to the next page.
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
  location.href = "/topic?n=" + (page + 1);
}, 5);
</script></body></html>"""
SESSION_S = 45.0

CASES = {
    "web-128": ("web process limit, 128 MiB/s", HOG_PAGE.format(step=16, cap=4096)),
    "web-512": ("web process limit, 512 MiB/s", HOG_PAGE.format(step=64, cap=4096)),
    "ui-frames": ("the client's own process, 50 frames navigating", FRAMES_PAGE),
    "ui-session": ("the client's own process, an ordinary session", SESSION_PAGE),
}
ENDED = "the engine process of the page shown ended"
GUARD_BOUND = re.compile(r"past its bound of (\d+) MiB")


def serve(page: bytes) -> ThreadingHTTPServer:
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            path = self.path.split("?")[0]
            body = page if path in ("/", "/topic") else b""
            if path == "/topic":
                self.server.pages_served += 1
            self.send_response(200 if body else 404)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(body)

    server = ThreadingHTTPServer((HOST, PORT), Handler)
    server.daemon_threads = True
    server.pages_served = 0
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def resident(pid: int) -> tuple[int, int] | None:
    """Resident bytes and, of them, those not backed by a file or shared memory (the heap)."""
    try:
        with open(f"/proc/{pid}/statm") as f:
            fields = f.read().split()
    except OSError:
        return None
    rss, shared = int(fields[1]) * PAGE_SIZE, int(fields[2]) * PAGE_SIZE
    return rss, rss - shared


def web_processes(root: int) -> list[int]:
    found = []
    for pid in process_tree(root):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProces"):
                    found.append(pid)
        except OSError:
            pass
    return found


def run_once(case: str, client: str, server: ThreadingHTTPServer) -> dict:
    base = tempfile.mkdtemp(prefix=f"yf-memory-{case}-")
    record: dict = {"case": case}
    try:
        env = fresh_environment(base)
        log_path = os.path.join(base, "output.log")
        log = open(log_path, "wb")
        t0 = time.monotonic()
        process = subprocess.Popen([client], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        samples = []  # (t, client rss, client heap, largest web process rss)
        ended_at = None
        webs: list[int] = []
        timed: list[tuple[float, str]] = []  # each line of the output, with when it was seen
        last_tree = 0.0
        try:
            session = case == "ui-session"
            while time.monotonic() - t0 < (SESSION_S if session else RUN_TIMEOUT_S):
                if process.poll() is not None:
                    record["exit_status"] = process.returncode
                    break
                now = time.monotonic() - t0
                if now - last_tree > 0.25:
                    webs, last_tree = web_processes(process.pid), now
                own = resident(process.pid)
                web = max((r[0] for r in map(resident, webs) if r), default=0)
                if own:
                    samples.append((now, own[0], own[1], web))
                    if own[0] > SAFETY_STOP:
                        record["safety_stop"] = True
                        break
                with open(log_path, "rb") as f:
                    lines = f.read().decode("utf-8", "replace").splitlines()
                for line in lines[len(timed):]:
                    timed.append((round(now, 3), line))
                    if ended_at is None and ENDED in line:
                        ended_at = now
                if ended_at is not None and now - ended_at > 2.0:
                    break
                time.sleep(SAMPLE_S)
        finally:
            record["stop"] = stop(process, None)
            log.close()
        with open(log_path, "rb") as f:
            output = f.read().decode("utf-8", "replace")
        record["output"] = output[-3000:]
        record["lines"] = timed[:40]
        record.update(summarise(case, samples, ended_at, output))
        if case == "ui-session":
            record["pages"] = server.pages_served
            server.pages_served = 0
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return record


def summarise(case: str, samples: list, ended_at: float | None, output: str) -> dict:
    """The figures of one run from its readings."""
    if not samples:
        return {"error": "no readings"}
    if case == "ui-session":
        # From the site's first seconds (the landing page has handed over) to the end.
        settled = [s for s in samples if s[0] >= 5.0]
        return {"guard": "past its bound" in output, "ended": ENDED in output,
                "client_start_mib": settled[0][2] / MIB,
                "client_peak_mib": max(s[2] for s in settled) / MIB,
                "growth_mib": (max(s[2] for s in settled) - settled[0][2]) / MIB,
                "seconds": settled[-1][0] - settled[0][0]}
    ui = case.startswith("ui")
    figure = (lambda s: s[2]) if ui else (lambda s: s[3])  # the client's heap, or the web process
    if ui:
        bound = GUARD_BOUND.search(output)
        limit = int(bound.group(1)) * MIB if bound else None
    else:
        limit = WEB_PROCESS_LIMIT
    until = [s for s in samples if ended_at is None or s[0] <= ended_at + 0.5]
    peak = max(figure(s) for s in until)
    result = {"ended": ended_at is not None,
              "over_memory_limit": "over its memory limit" in output,
              "guard": "past its bound" in output,
              "peak_mib": peak / MIB, "client_peak_mib": max(s[1] for s in samples) / MIB,
              "client_start_mib": samples[0][1] / MIB,
              # every half second: time, the client's resident memory and heap, the web process
              "series": [(round(s[0], 2), s[1] // MIB, s[2] // MIB, s[3] // MIB)
                         for i, s in enumerate(samples) if i % 50 == 0]}
    if limit is not None:
        result["limit_mib"] = limit / MIB
        crossed = next((s[0] for s in samples if figure(s) >= limit), None)
        if crossed is not None and ended_at is not None:
            result["after_crossing_s"] = max(0.0, ended_at - crossed)
        result["past_limit_mib"] = (peak - limit) / MIB
    if ended_at is not None:
        # The lowest in the 2 s after the end: the site comes back, and a page that runs away
        # every time grows the client again soon after.
        later = [s for s in samples if ended_at <= s[0] <= ended_at + 2.0]
        if later:
            result["client_after_mib"] = min(s[1] for s in later) / MIB
            result["client_heap_after_mib"] = min(s[2] for s in later) / MIB
    return result


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--client", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cases", default=",".join(CASES))
    parser.add_argument("--output")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("DISPLAY is not set", file=sys.stderr)
        return 2

    report = {}
    for case in args.cases.split(","):
        label, page = CASES[case]
        server = serve(page.encode())
        try:
            runs = [run_once(case, args.client, server) for _ in range(args.runs)]
        finally:
            server.shutdown()
            server.server_close()
        figures = {}
        for key in ("peak_mib", "limit_mib", "past_limit_mib", "after_crossing_s",
                    "client_start_mib", "client_peak_mib", "client_after_mib",
                    "client_heap_after_mib", "growth_mib", "pages"):
            values = [r[key] for r in runs if key in r]
            if values:
                figures[key] = statistics.median(values)
        figures["ended"] = sum(r.get("ended", False) for r in runs)
        figures["runs"] = len(runs)
        report[case] = {"label": label, "figures": figures, "runs": runs}
        shown = ", ".join(f"{k} {v:.2f}" if isinstance(v, float) else f"{k} {v}"
                          for k, v in figures.items())
        print(f"{label}: {shown}", flush=True)
    if args.output:
        with open(args.output, "w") as f:
            json.dump(report, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
