#!/usr/bin/env python3
"""Time to the community site: the client, built against a site on loopback, against a bare
WebKitGTK window that opens the same site address directly; then the memory of the whole process
tree.

  site_bench.py --client build/bench/yaofan-community-bench-site --baseline build/bench/bare_webview

Runs on an X display (DISPLAY must be set; bench/run.sh starts a virtual one). The site is served
by this script on http://127.0.0.1:47613 (the origin the bench client is built with): a static page
with Chinese text on a distinctive background colour, and a favicon. Launches, fresh folders per
run, window search, memory and closing are those of startup_bench.py; only the moment counted as
painted differs: the first grab in which the site's background covers more than half of the
window. The client shows its landing page first, so its time includes the probe and the hand-over.
The page runs one short script, as every page of a community site does: the client's page script
starts the engine's script engine on every page, and a page without any script (`--static-page`)
would leave it unstarted in the bare window alone (about 4 MiB of the web process).

Rounds alternate the order (client, baseline, then baseline, client, ...) after one discarded
warm-up launch of each; the figures are medians of the per-round ratios client / baseline (time)
and differences client - baseline (memory, 1 s after painted). `--delay-ms` and
`--no-tray-host-bus` add cases to each round: the site answering late, and both programs on a
session bus without a notification-area host.
"""
from __future__ import annotations

import argparse
import json
import multiprocessing
import os
import statistics
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from startup_bench import XlibGrabber, run_once

HOST, PORT = "127.0.0.1", 47613
SITE = f"http://{HOST}:{PORT}/"
BACKGROUND = (0x7B, 0x2D, 0x8F)
COVERED = 0.5

PAGE = """<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>曜帆社区</title>
<link rel="icon" href="/favicon.ico"></head>
<body style="margin:0;background:#7b2d8f;color:#fff;font:16px sans-serif">
<h1>曜帆社区</h1><p>欢迎回来。今天的热门话题：春季骑行路线、周末摄影小组、新手提问区。</p>
<!--script--></body></html>
"""
SCRIPT = '<script>document.body.dataset.ready = "1";</script>'

# 16×16 32-bit icon, one colour.
ICON = (bytes([0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0]) + (40 + 16 * 16 * 4 + 64).to_bytes(4, "little")
        + (22).to_bytes(4, "little") + (40).to_bytes(4, "little") + (16).to_bytes(4, "little")
        + (32).to_bytes(4, "little") + (1).to_bytes(2, "little") + (32).to_bytes(2, "little")
        + bytes(24) + bytes([0x8F, 0x2D, 0x7B, 0xFF]) * 256 + bytes(64))


class Site:
    """The loopback site, served from a process of its own: in this one the grabber holds the
    interpreter's lock for tens of milliseconds per grab, which would delay the site's answers
    only while a window is being grabbed, that is more for the client, whose site loads after its
    window is mapped, than for the bare window. Counts what it served."""

    def __init__(self, page: bytes) -> None:
        self._delay_us = multiprocessing.Value("q", 0)
        self._requests = multiprocessing.SimpleQueue()
        listening = multiprocessing.Event()
        self._process = multiprocessing.Process(
            target=_serve, args=(page, self._delay_us, self._requests, listening), daemon=True)
        self._process.start()
        if not listening.wait(10):
            raise RuntimeError("the loopback site did not start")
        self.served: dict[str, int] = {}

    @property
    def delay_s(self) -> float:
        return self._delay_us.value / 1e6

    @delay_s.setter
    def delay_s(self, seconds: float) -> None:
        self._delay_us.value = int(seconds * 1e6)  # before anything is read from a connection

    def close(self) -> None:
        # Every launch has ended by now, so every request is in the queue.
        while not self._requests.empty():
            path = self._requests.get()
            self.served[path] = self.served.get(path, 0) + 1
        self._process.terminate()
        self._process.join(5)


def _serve(page: bytes, delay_us, requests, listening) -> None:
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def setup(self):
            # As a site far away: each connection is taken up only after the delay.
            if delay_us.value:
                time.sleep(delay_us.value / 1e6)
            super().setup()

        def do_GET(self):
            path = self.path.split("?")[0]
            requests.put(path)
            body, kind = (ICON, "image/x-icon") if path == "/favicon.ico" else \
                (page, "text/html; charset=utf-8")
            self.send_response(200)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    ThreadingHTTPServer.allow_reuse_address = True
    server = ThreadingHTTPServer((HOST, PORT), Handler)
    server.daemon_threads = True
    listening.set()
    server.serve_forever()


def site_painted(grabber, _colours: int) -> bool:
    return grabber.share_of(BACKGROUND) > COVERED


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", required=True, help="the client built against the site")
    parser.add_argument("--baseline", required=True, help="the bare_webview executable")
    parser.add_argument("--rounds", type=int, default=8, help="measured rounds (one launch each)")
    parser.add_argument("--delay-ms", type=int, default=0,
                        help="also launch both against the site answering each connection only "
                        "after this delay, in the same rounds")
    parser.add_argument("--no-tray-host-bus", metavar="ADDRESS",
                        help="also launch both on this session bus, which has no "
                        "notification-area host, in the same rounds")
    parser.add_argument("--sandboxed-baseline", action="store_true",
                        help="also launch the client against the bare window with its web "
                        "process in the engine's sandbox, as the client's run, in the same rounds")
    parser.add_argument("--static-page", action="store_true",
                        help="serve the page without its script")
    parser.add_argument("--output", help="write every run and the summary as JSON here")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("site_bench: DISPLAY is not set", file=sys.stderr)
        return 2

    grabber = XlibGrabber()
    programs = {
        "client": ([os.path.abspath(args.client)], "^曜帆社区$"),
        "baseline": ([os.path.abspath(args.baseline), SITE], "^bare-webview$"),
        "sandboxed": ([os.path.abspath(args.baseline), "--sandbox", SITE], "^bare-webview$"),
    }
    # Each case is one pair of launches per round: (name, delay before the site answers, the
    # session bus when not the environment's, the baseline).
    cases = [("", 0.0, None, "baseline")]
    if args.delay_ms:
        cases.append((f"delayed {args.delay_ms} ms", args.delay_ms / 1000, None, "baseline"))
    if args.no_tray_host_bus:
        cases.append(("no tray host", 0.0, args.no_tray_host_bus, "baseline"))
    if args.sandboxed_baseline:
        cases.append(("sandboxed bare window", 0.0, None, "sandboxed"))
    site = Site(PAGE.replace("<!--script-->", "" if args.static_page else SCRIPT).encode())

    def one(kind: str, label: str, delay_s: float = 0.0, bus: str | None = None) -> dict:
        command, title = programs[kind]
        site.delay_s = delay_s
        record = run_once(kind, command, title, grabber, None, painted=site_painted,
                          session_bus=bus)
        if "error" in record:
            print(f"  {label:>9} {kind:<8} FAILED: {record['error']}", flush=True)
        else:
            memory = record["memory"]
            print(f"  {label:>9} {kind:<8} site painted {record['painted_s']:.3f} s "
                  f"(window {record['window_s']:.3f} s) Rss {memory['rss_kib'] / 1024:.1f} MiB "
                  f"Pss {memory['pss_kib'] / 1024:.1f} MiB in {len(memory['processes'])} "
                  f"processes", flush=True)
        return record

    try:
        load_before = os.getloadavg()
        warmup = [one("client", "warm-up"), one("baseline", "warm-up")]
        rounds: dict[str, list[dict]] = {name: [] for name, _, _, _ in cases}
        for i in range(args.rounds):
            for name, delay_s, bus, bare in (cases if i % 2 == 0 else cases[::-1]):
                order = ("client", bare) if i % 2 == 0 else (bare, "client")
                label = f"round {i + 1}" + (f" {name}" if name else "")
                # Filed as "baseline" whichever bare window it was: the case names it.
                rounds[name].append({("baseline" if kind == bare else kind):
                                     one(kind, label, delay_s, bus) for kind in order})
        load_after = os.getloadavg()
    finally:
        site.close()

    summary: dict = {"served": site.served, "load_average_before": load_before,
                     "load_average_after": load_after, "cpus": os.cpu_count()}
    for name, _, _, _ in cases:
        summary.update(summarise_case(rounds[name], name))
    if args.output:
        with open(args.output, "w") as f:
            json.dump({"summary": summary, "warmup": warmup, "rounds": rounds}, f, indent=1,
                      ensure_ascii=False)
    return 0


SANDBOX_PROCESSES = ("bwrap", "xdg-dbus-proxy")


def part_pss(record: dict, part: str) -> int:
    """Pss (KiB) of the program's own process, its web processes, its network process or the
    sandbox's own processes (bubblewrap and the bus proxy)."""
    def of_part(name: str) -> bool:
        if part == "web":
            return name == "WebKitWebProces"
        if part == "network":
            return name == "WebKitNetworkPr"
        if part == "sandbox":
            return name in SANDBOX_PROCESSES
        return not name.startswith("WebKit") and name not in SANDBOX_PROCESSES
    return sum(p["pss_kib"] for p in record["memory"]["processes"] if of_part(p["name"]))


def summarise_case(rounds: list[dict], name: str) -> dict:
    """The figures of one case; a delayed case goes under its own key."""
    pairs = [r for r in rounds if "error" not in r["client"] and "error" not in r["baseline"]]
    summary: dict = {"rounds": len(rounds), "paired": len(pairs)}
    if pairs:
        def median(f):
            return statistics.median(f(r["client"], r["baseline"]) for r in pairs)
        mib = 1 / 1024
        summary.update(
            time_ratio=median(lambda c, b: c["painted_s"] / b["painted_s"]),
            client_painted_s=statistics.median(r["client"]["painted_s"] for r in pairs),
            baseline_painted_s=statistics.median(r["baseline"]["painted_s"] for r in pairs),
            pss_diff_mib=median(lambda c, b: (c["memory"]["pss_kib"] - b["memory"]["pss_kib"]) * mib),
            rss_diff_mib=median(lambda c, b: (c["memory"]["rss_kib"] - b["memory"]["rss_kib"]) * mib),
            client_pss_mib=statistics.median(r["client"]["memory"]["pss_kib"] for r in pairs) * mib,
            baseline_pss_mib=statistics.median(r["baseline"]["memory"]["pss_kib"] for r in pairs) * mib,
            client_rss_mib=statistics.median(r["client"]["memory"]["rss_kib"] for r in pairs) * mib,
            baseline_rss_mib=statistics.median(r["baseline"]["memory"]["rss_kib"] for r in pairs) * mib,
        )
        by_process = {part: median(lambda c, b: (part_pss(c, part) - part_pss(b, part)) * mib)
                      for part in ("program", "web", "network", "sandbox")}
        summary["pss_diff_by_process_mib"] = by_process
        print(f"  {name or 'site'}: medians of {len(pairs)} rounds: time ratio "
              f"{summary['time_ratio']:.3f} "
              f"(client {summary['client_painted_s']:.3f} s, bare {summary['baseline_painted_s']:.3f} s), "
              f"Pss {summary['pss_diff_mib']:+.1f} MiB, Rss {summary['rss_diff_mib']:+.1f} MiB "
              f"(Pss by process: " + ", ".join(f"{k} {v:+.1f}" for k, v in by_process.items()) + ")")
    return {name: summary} if name else summary


if __name__ == "__main__":
    sys.exit(main())
