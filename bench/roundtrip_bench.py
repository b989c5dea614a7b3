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

from startup_bench import fresh_environment, process_tree

HOST, PORT = "127.0.0.1", 47611
RUN_TIMEOUT = 120.0


class ReportServer:
    """Collects the one report each run's page posts."""

    def __init__(self) -> None:
        self.reports: list[dict] = []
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

            def do_GET(self):  # the landing page's probe, should anything ask
                self._send(b"ok")

            def do_POST(self):
                data = self.rfile.read(int(self.headers.get("Content-Length") or 0))
                try:
                    report = json.loads(data)
                except ValueError:
                    report = {"error": "unreadable report: " + data.decode(errors="replace")}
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


def run_once(server: ReportServer, kind: str, command: list[str]) -> dict:
    base = tempfile.mkdtemp(prefix=f"yf-roundtrip-{kind}-")
    try:
        env = fresh_environment(base)
        with open(os.path.join(base, "output.log"), "wb") as log:
            process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                       stderr=subprocess.STDOUT, start_new_session=True)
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
        if report.get("kind") != kind:
            record["error"] = f"the report came from {report.get('kind')!r}"
        elif "error" not in report and report.get("batches"):
            record["per_call_ms"] = statistics.median(report["batches"])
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
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("roundtrip_bench: DISPLAY is not set", file=sys.stderr)
        return 2

    server = ReportServer()
    programs = {"client": [os.path.abspath(args.client)],
                "bare": [os.path.abspath(args.baseline), os.path.abspath(args.page)]}

    def one(kind: str, label: str) -> dict:
        record = run_once(server, kind, programs[kind])
        if "per_call_ms" in record:
            print(f"  {label:>9} {kind:<6} {record['per_call_ms'] * 1000:.1f} µs per round trip "
                  f"(batches: {', '.join(f'{b * 1000:.1f}' for b in record['batches'])} µs; "
                  f"answer {record.get('sample')!r})", flush=True)
        else:
            print(f"  {label:>9} {kind:<6} FAILED: {record.get('error')}", flush=True)
        return record

    load_before = os.getloadavg()
    warmup = [one("client", "warm-up"), one("bare", "warm-up")]
    runs: dict[str, list[dict]] = {"client": [], "bare": []}
    for i in range(args.runs):
        for kind in (("client", "bare") if i % 2 == 0 else ("bare", "client")):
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
    if args.output:
        with open(args.output, "w") as f:
            json.dump({"summary": summary, "warmup": warmup, "runs": runs}, f, indent=1,
                      ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
