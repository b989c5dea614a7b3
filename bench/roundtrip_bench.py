#!/usr/bin/env python3
"""Page-command round trip of the client against a bare script-message round trip in the same
engine.

Runs on an X display (DISPLAY must be set; bench/run.sh starts a virtual one). Each run starts one
program with fresh HOME and XDG folders; its page times the round trips itself with
performance.now() (pages/roundtrip.js) and posts the result to a loopback server that this script
runs on 127.0.0.1:47611; the program is then ended. Runs alternate (client, bare, then bare,
client, ...) after one discarded warm-up run of each. Standard library only.

  * client: the bench build of the client, whose start page is pages/command_roundtrip.html:
    window.yfNative.call("app|version"), page -> relay -> trusted handler -> dispatcher -> reply;
  * bare: bare_roundtrip with bare_roundtrip.html: postMessage to a handler with a reply that
    answers at once.

The figure of one run is the median of its batches' mean time per round trip; the figure of each
program is the median over its runs.

With --split, more variants run in the same rotation, each isolating one piece of the client's
path: three variants of bare_roundtrip (see bare_roundtrip.cpp): "relay" (an isolated-world handler reached
through a relay, a CustomEvent each way), "relay-json" (plus the client's JSON framing) and
"relay-json-scheme" (plus the page on a custom scheme instead of file://).
"""
from __future__ import annotations

import argparse
import json
import os
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

from startup_bench import _comm, fresh_environment, process_tree

HOST, PORT = "127.0.0.1", 47611
RUN_TIMEOUT = 120.0


def tree_cpu_ns(root: int) -> dict[str, int]:
    """CPU time (ns) that each process of the tree has used so far, by process name: the sum over
    its threads of /proc/PID/task/TID/schedstat's first field."""
    used: dict[str, int] = {}
    for pid in process_tree(root):
        total = 0
        try:
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                    total += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            continue
        name = "program" if pid == root else _comm(pid)
        used[name] = used.get(name, 0) + total
    return used


class ReportServer:
    """Collects the one report each run's page posts, and the CPU time that the program's process
    tree uses between the page's "start" (after its warm-up) and its report."""

    def __init__(self) -> None:
        self.reports: list[dict] = []
        self.program: int | None = None
        self.mode = "command"
        self.cpu_at_start: dict[str, int] | None = None
        self.arrived = threading.Condition()
        server = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, body: bytes) -> None:
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Cache-Control", "no-store")
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                # The bench page asks which path to time; the landing page's probe gets "ok".
                self._send(server.mode.encode() if self.path == "/mode" else b"ok")

            def do_POST(self):
                data = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                if self.path == "/start":
                    server.cpu_at_start = tree_cpu_ns(server.program) if server.program else None
                    self._send(b"ok")
                    return
                try:
                    report = json.loads(data)
                except ValueError:
                    report = {"error": "unreadable report: " + data.decode(errors="replace")}
                if server.program and server.cpu_at_start is not None:
                    now = tree_cpu_ns(server.program)
                    report["cpu_ns"] = {name: now[name] - server.cpu_at_start.get(name, 0)
                                        for name in now}
                with server.arrived:
                    server.reports.append(report)
                    server.arrived.notify_all()
                self._send(b"ok")

        ThreadingHTTPServer.allow_reuse_address = True
        self.http = ThreadingHTTPServer((HOST, PORT), Handler)
        self.http.daemon_threads = True
        threading.Thread(target=self.http.serve_forever, daemon=True).start()

    def wait(self, count: int, process: subprocess.Popen) -> dict | None:
        deadline = time.monotonic() + RUN_TIMEOUT
        with self.arrived:
            while len(self.reports) < count:
                if process.poll() is not None or time.monotonic() > deadline:
                    return None
                self.arrived.wait(0.2)
            return self.reports[count - 1]


def end(process: subprocess.Popen) -> None:
    """Ends the program this script started (its own session) and its engine helpers."""
    tree = process_tree(process.pid)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(process.pid, sig)
        except ProcessLookupError:
            break
        try:
            process.wait(timeout=5)
            break
        except subprocess.TimeoutExpired:
            continue
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in tree[1:]):
        time.sleep(0.05)


def run_once(server: ReportServer, kind: str, command: list[str], page_kind: str,
             mode: str = "command") -> dict:
    base = tempfile.mkdtemp(prefix=f"yf-roundtrip-{kind}-")
    try:
        env = fresh_environment(base)
        with open(os.path.join(base, "output.log"), "wb") as log:
            process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
            server.program, server.cpu_at_start, server.mode = process.pid, None, mode
            try:
                report = server.wait(len(server.reports) + 1, process)
            finally:
                end(process)
        if report is None:
            with open(os.path.join(base, "output.log"), "rb") as f:
                tail = f.read()[-1000:].decode("utf-8", "replace")
            return {"kind": kind, "error": "no report", "output_tail": tail}
        record = {"kind": kind, **report, "reported_kind": report.get("kind")}
        record["kind"] = kind
        if report.get("kind") != page_kind:
            record["error"] = f"the report came from {report.get('kind')!r}"
        elif "error" not in report and report.get("batches"):
            record["per_call_ms"] = statistics.median(report["batches"])
            if "cpu_ns" in report:
                calls = len(report["batches"]) * report["iterations"]
                record["cpu_us_per_call"] = {name: ns / calls / 1000
                                             for name, ns in report["cpu_ns"].items()}
                record["cpu_us_per_call_total"] = sum(record["cpu_us_per_call"].values())
        elif "error" not in report:
            record["error"] = "no batches"
        return record
    finally:
        shutil.rmtree(base, ignore_errors=True)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", required=True, help="the bench client (yaofan-community-test-pages)")
    parser.add_argument("--baseline", required=True, help="the bare_roundtrip executable")
    parser.add_argument("--page", required=True, help="bare_roundtrip.html")
    parser.add_argument("--runs", type=int, default=5, help="measured runs of each program")
    parser.add_argument("--output", help="write every run and the summary as JSON here")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another build of the bench client (e.g. before a change), run in the "
                             "same rotation under NAME")
    parser.add_argument("--split", action="store_true",
                        help="also run the baseline variants that split the client's cost")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("roundtrip_bench: DISPLAY is not set", file=sys.stderr)
        return 2

    server = ReportServer()
    baseline = [os.path.abspath(args.baseline), os.path.abspath(args.page)]
    programs = {"client": [os.path.abspath(args.client)], "bare": baseline}
    client_builds = {"client"}
    for extra in args.also:
        name, _, path = extra.partition("=")
        programs[name] = [os.path.abspath(path)]
        client_builds.add(name)
    if args.split:
        programs["relay"] = baseline + ["--mode", "relay"]
        programs["relay-json"] = baseline + ["--mode", "relay-json"]
        programs["relay-json-scheme"] = baseline + ["--mode", "relay-json", "--scheme"]

    def one(kind: str, label: str) -> dict:
        record = run_once(server, kind, programs[kind], "client" if kind in client_builds else "bare",
                          "command")
        if "per_call_ms" in record:
            cpu = record.get("cpu_us_per_call", {})
            split = ", ".join(f"{name} {us:.1f}" for name, us in sorted(cpu.items()) if us >= 0.05)
            print(f"  {label:>9} {kind:<17} {record['per_call_ms'] * 1000:.1f} µs per round trip "
                  f"(batches: {', '.join(f'{b * 1000:.1f}' for b in record['batches'])} µs); "
                  f"CPU {record.get('cpu_us_per_call_total', float('nan')):.1f} µs ({split})",
                  flush=True)
        else:
            print(f"  {label:>9} {kind:<17} FAILED: {record.get('error')}", flush=True)
        return record

    load_before = os.getloadavg()
    kinds = list(programs)
    warmup = [one(kind, "warm-up") for kind in kinds]
    runs: dict[str, list[dict]] = {kind: [] for kind in kinds}
    for i in range(args.runs):
        for kind in (kinds if i % 2 == 0 else kinds[::-1]):
            runs[kind].append(one(kind, f"run {i + 1}"))
    load_after = os.getloadavg()
    server.http.shutdown()

    summary: dict = {"load_average_before": load_before, "load_average_after": load_after,
                     "cpus": os.cpu_count()}
    for kind, records in runs.items():
        ok = [r["per_call_ms"] for r in records if "per_call_ms" in r]
        summary[kind] = {"runs": len(records), "failed": len(records) - len(ok)}
        if ok:
            summary[kind].update(per_call_ms_median=statistics.median(ok), per_call_ms_min=min(ok),
                                 per_call_ms_max=max(ok))
        cpu = [r["cpu_us_per_call_total"] for r in records if "cpu_us_per_call_total" in r]
        if cpu:
            summary[kind]["cpu_us_per_call_median"] = statistics.median(cpu)
        if records and "iterations" in records[0]:
            summary["iterations"] = records[0]["iterations"]
            summary["warmup"] = records[0]["warmup"]
            summary["batches"] = len(records[0]["batches"])
    client, bare = summary["client"], summary["bare"]
    if "per_call_ms_median" in client and "per_call_ms_median" in bare:
        summary["ratio"] = client["per_call_ms_median"] / bare["per_call_ms_median"]
        pairs = [(c["per_call_ms"], b["per_call_ms"]) for c, b in zip(runs["client"], runs["bare"])
                 if "per_call_ms" in c and "per_call_ms" in b]
        if pairs:
            summary["ratio_paired_median"] = statistics.median(c / b for c, b in pairs)
        print(f"  median per round trip: client {client['per_call_ms_median'] * 1000:.1f} µs, "
              f"bare {bare['per_call_ms_median'] * 1000:.1f} µs, ratio {summary['ratio']:.3f}")
        if "cpu_us_per_call_median" in client and "cpu_us_per_call_median" in bare:
            summary["cpu_ratio"] = client["cpu_us_per_call_median"] / bare["cpu_us_per_call_median"]
            print(f"  median CPU per round trip (whole process tree): client "
                  f"{client['cpu_us_per_call_median']:.1f} µs, bare "
                  f"{bare['cpu_us_per_call_median']:.1f} µs, ratio {summary['cpu_ratio']:.3f}")
        for kind in kinds[2:]:
            if "cpu_us_per_call_median" in summary[kind]:
                summary[kind]["cpu_ratio_to_bare"] = (summary[kind]["cpu_us_per_call_median"] /
                                                      bare["cpu_us_per_call_median"])
                print(f"  {kind}: CPU {summary[kind]['cpu_us_per_call_median']:.1f} µs, "
                      f"{summary[kind]['cpu_ratio_to_bare']:.3f} of bare")
            if "per_call_ms_median" in summary[kind]:
                part = summary[kind]["per_call_ms_median"]
                summary[kind]["ratio_to_bare"] = part / bare["per_call_ms_median"]
                print(f"  {kind}: {part * 1000:.1f} µs, {summary[kind]['ratio_to_bare']:.3f} of bare")
    if args.output:
        with open(args.output, "w") as f:
            json.dump({"summary": summary, "warmup": warmup, "runs": runs}, f, indent=1,
                      ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
