#!/usr/bin/env python3
"""Turns the results that bench/run.sh collected into a short Markdown report (on stdout).

  report.py RESULTS_DIR

Reads, when present: page_sizes.json, local_scheme.json (Google Benchmark JSON), callgrind.json,
startup.json, roundtrip.json, site.json, site-static.json, memory_limits.json and machine.json. A missing file gives a
"not run" line, never an error: the benchmarks report, they do not judge.
"""
from __future__ import annotations

import json
import os
import sys

SERVE_RATIO_TARGET = 1.10
STARTUP_RATIO_TARGET = 1.05
OFFLINE_BLACK_HOLED_TARGET = 1.15
MEMORY_DIFF_TARGET_MIB = 5.0
ROUNDTRIP_RATIO_TARGET = 1.10
SITE_RATIO_TARGET = 1.10
RAW_BUDGET = 19_878
COMPRESSED_BUDGET = 5_355


def load(directory: str, name: str):
    try:
        with open(os.path.join(directory, name)) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def verdict(value: float, target: float) -> str:
    return "within target" if value <= target else "**target missed**"


def machine_section(machine) -> list[str]:
    if not machine:
        return []
    lines = [f"- Machine: {machine.get('cpu_model', '?')}, {machine.get('cpus', '?')} cores, "
             f"{machine.get('memory', '?')}; {machine.get('os', '?')}",
             f"- Source: commit {machine.get('commit', '?')}"
             + (" with uncommitted changes" if machine.get("dirty") else ""),
             f"- Load average when the run started: {machine.get('load_before', '?')}, "
             f"when it ended: {machine.get('load_after', '?')}"]
    return lines


def scheme_section(results, callgrind) -> list[str]:
    lines = ["## 1. Local scheme request against bare Brotli decompression", ""]
    if not results:
        return lines + ["Not run.", ""]
    medians, cvs = {}, {}
    for bench in results.get("benchmarks", []):
        name = bench.get("run_name", bench["name"])
        if bench.get("aggregate_name") == "median":
            medians[name] = bench
        elif bench.get("aggregate_name") == "cv":
            cvs[name] = bench
    reps = next(iter(medians.values()), {}).get("repetitions", "?")
    lines += [f"Median of {reps} repetitions each (randomly interleaved), per call:", "",
              "| benchmark | real time | CPU time | CPU-time spread (cv) |",
              "| --- | ---: | ---: | ---: |"]
    for name, bench in medians.items():
        cv = cvs.get(name, {}).get("cpu_time")
        cv_text = f"{cv * 100:.1f} %" if isinstance(cv, (int, float)) else "?"
        lines.append(f"| {name} | {bench['real_time'] / 1000:.2f} µs | "
                     f"{bench['cpu_time'] / 1000:.2f} µs | {cv_text} |")
    lines.append("")
    serve, bare = medians.get("BM_LocalSchemeServe"), medians.get("BM_BareBrotli")
    if serve and bare:
        cpu_ratio = serve["cpu_time"] / bare["cpu_time"]
        real_ratio = serve["real_time"] / bare["real_time"]
        lines.append(f"- **Ratio serve / bare (median CPU time): {cpu_ratio:.3f}** "
                     f"(target ≤ {SERVE_RATIO_TARGET:.2f}: {verdict(cpu_ratio, SERVE_RATIO_TARGET)})")
        lines.append(f"- Ratio serve / bare (median real time): {real_ratio:.3f} "
                     f"({verdict(real_ratio, SERVE_RATIO_TARGET)})")
    if callgrind:
        lines.append(f"- Instructions per request (callgrind, independent of load): serve "
                     f"{callgrind['serve_per_call']:,.0f}, bare {callgrind['bare_per_call']:,.0f}, "
                     f"ratio {callgrind['ratio']:.3f}")
    else:
        lines.append("- Instruction counts: not run (valgrind missing)")
    lines.append("")
    return lines


def startup_section(startup) -> list[str]:
    lines = ["## 2. Cold start: client against a bare WebKitGTK window", ""]
    if not startup:
        return lines + ["Not run.", ""]
    summary = startup["summary"]
    client, baseline = summary.get("client", {}), summary.get("baseline", {})
    if "painted_s_median" not in client or "painted_s_median" not in baseline:
        lines.append(f"Failed: client {client.get('failed', '?')}/{client.get('runs', '?')} runs "
                     f"failed, baseline {baseline.get('failed', '?')}/{baseline.get('runs', '?')}.")
        return lines + [""]

    def row(label, key, scale=1.0, fmt="{:.3f}"):
        return (f"| {label} | {fmt.format(client[key] * scale)} | "
                f"{fmt.format(baseline[key] * scale)} |")

    lines += [f"{client['runs']} runs of each after one warm-up run each, alternating; fresh "
              f"profile folders every run; {summary.get('grabber')} grabber. Medians:", "",
              "| | client | baseline |", "| --- | ---: | ---: |",
              row("spawn → landing page painted (s)", "painted_s_median"),
              f"| fastest / slowest run (s) | {client['painted_s_min']:.3f} / "
              f"{client['painted_s_max']:.3f} | {baseline['painted_s_min']:.3f} / "
              f"{baseline['painted_s_max']:.3f} |",
              row("spawn → window mapped (s)", "window_s_median"),
              row("time between two grabs (s)", "poll_gap_s_median"),
              row("Rss, whole process tree (MiB)", "rss_mib_median", fmt="{:.1f}"),
              row("Pss, whole process tree (MiB)", "pss_mib_median", fmt="{:.1f}"),
              row("processes in the tree", "processes_median", fmt="{:.0f}"),
              f"| failed runs | {client['failed']} | {baseline['failed']} |",
              f"| closed cleanly by wmctrl | {client['closed_cleanly']}/{client['runs']} | "
              f"{baseline['closed_cleanly']}/{baseline['runs']} |", ""]
    ratio = summary["time_ratio"]
    lines.append(f"- **Start-up time ratio client / baseline (medians): {ratio:.3f}** "
                 f"(target ≤ {STARTUP_RATIO_TARGET:.2f}: {verdict(ratio, STARTUP_RATIO_TARGET)})")
    if "time_ratio_paired_median" in summary:
        lines.append(f"- Median of the per-pair ratios: {summary['time_ratio_paired_median']:.3f}")
    for metric in ("pss", "rss"):
        diff = summary[f"{metric}_diff_mib"]
        bold = "**" if metric == "pss" else ""
        lines.append(f"- {bold}Memory difference client − baseline ({metric.capitalize()}): "
                     f"{diff:+.1f} MiB{bold} (target ≤ +{MEMORY_DIFF_TARGET_MIB:.0f} MiB: "
                     f"{verdict(diff, MEMORY_DIFF_TARGET_MIB)})")
    targets = {"offline-black-holed": OFFLINE_BLACK_HOLED_TARGET}
    for name, other in summary.items():
        if not name.startswith("offline-") or "time_ratio" not in other:
            continue
        target = targets.get(name, STARTUP_RATIO_TARGET)
        lines.append(f"- **{name}: time ratio {other['time_ratio']:.3f}** (paired "
                     f"{other.get('time_ratio_paired_median', float('nan')):.3f}; target ≤ "
                     f"{target:.2f}: {verdict(other['time_ratio'], target)}), Pss "
                     f"{other['pss_diff_mib']:+.1f} MiB, Rss {other['rss_diff_mib']:+.1f} MiB, "
                     f"{other['failed']} failed of {other['runs']}")
    lines += against_baseline_lines(
        summary, "baseline-probing", "against_probing",
        "the baseline whose page probes its site as the client's does")
    lines += against_baseline_lines(
        summary, "baseline-sandboxed", "against_sandboxed",
        "the same baseline with its web process in the engine's sandbox, as the client's")
    load = summary.get("load_average_before"), summary.get("load_average_after")
    lines.append(f"- Load average during the start-up runs: {load[0][0]:.1f} → {load[1][0]:.1f} "
                 f"on {summary.get('cpus')} cores" if all(load) else "")
    return lines + [""]


def against_baseline_lines(summary, baseline: str, key: str, what: str) -> list[str]:
    """Every client's figures against another baseline of the rotation (`key` in its summary)."""
    other_baseline = summary.get(baseline, {})
    if "painted_s_median" not in other_baseline:
        return []
    lines = [f"- Against {what} (painted {other_baseline['painted_s_median']:.3f} s, Pss "
             f"{other_baseline['pss_mib_median']:.1f} MiB):"]
    for name, other in summary.items():
        figures = other.get(key, {}) if isinstance(other, dict) else {}
        if "time_ratio" in figures:
            lines.append(f"  - {name}: time ratio {figures['time_ratio']:.3f} (paired "
                         f"{figures.get('time_ratio_paired_median', float('nan')):.3f}), Pss "
                         f"{figures['pss_diff_mib']:+.1f} MiB, Rss "
                         f"{figures['rss_diff_mib']:+.1f} MiB")
    return lines


def site_section(site) -> list[str]:
    lines = ["## 5. Time to the community site: client against a bare window opening the site", ""]
    if not site:
        return lines + ["Not run.", ""]
    summary = site["summary"]
    if "time_ratio" not in summary:
        return lines + [f"Failed: no round with both launches ({summary.get('rounds', '?')} rounds).", ""]
    ratio, pss, rss = summary["time_ratio"], summary["pss_diff_mib"], summary["rss_diff_mib"]
    lines += [f"{summary['paired']} of {summary['rounds']} rounds after one warm-up launch each, "
              "alternating; medians:", "",
              "| | client | baseline |", "| --- | ---: | ---: |",
              f"| spawn → site painted (s) | {summary['client_painted_s']:.3f} | "
              f"{summary['baseline_painted_s']:.3f} |",
              f"| Rss, whole process tree (MiB) | {summary['client_rss_mib']:.1f} | "
              f"{summary['baseline_rss_mib']:.1f} |",
              f"| Pss, whole process tree (MiB) | {summary['client_pss_mib']:.1f} | "
              f"{summary['baseline_pss_mib']:.1f} |", "",
              f"- **Time ratio client / baseline (median of the rounds): {ratio:.3f}** "
              f"(target ≤ {SITE_RATIO_TARGET:.2f}: {verdict(ratio, SITE_RATIO_TARGET)})",
              f"- **Pss difference (median of the rounds): {pss:+.1f} MiB** "
              f"(target ≤ +{MEMORY_DIFF_TARGET_MIB:.0f} MiB: {verdict(pss, MEMORY_DIFF_TARGET_MIB)})",
              f"- Rss difference (median of the rounds): {rss:+.1f} MiB"]
    if "pss_diff_by_process_mib" in summary:
        lines.append("- Pss difference by process: " + by_process_text(summary))
    for name, case in summary.items():
        if name.startswith(("delayed", "no tray host", "sandboxed")) and "time_ratio" in case:
            lines.append(f"- **Site {name}: time ratio {case['time_ratio']:.3f}** (client "
                         f"{case['client_painted_s']:.3f} s, baseline "
                         f"{case['baseline_painted_s']:.3f} s; target ≤ {SITE_RATIO_TARGET:.2f}: "
                         f"{verdict(case['time_ratio'], SITE_RATIO_TARGET)}), Pss "
                         f"{case['pss_diff_mib']:+.1f} MiB, Rss {case['rss_diff_mib']:+.1f} MiB"
                         f" (Pss by process: {by_process_text(case)})")
    return lines + [""]


def by_process_text(summary) -> str:
    by_process = summary.get("pss_diff_by_process_mib", {})
    return ", ".join(f"{name} {mib:+.1f} MiB" for name, mib in by_process.items())


def static_site_lines(site) -> list[str]:
    """The same launches against a site page that runs no script."""
    summary = site["summary"] if site else {}
    if "time_ratio" not in summary:
        return []
    return [f"- The site's page without a script ({summary['paired']} rounds): time ratio "
            f"{summary['time_ratio']:.3f}, Pss {summary['pss_diff_mib']:+.1f} MiB "
            f"({by_process_text(summary)}), Rss {summary['rss_diff_mib']:+.1f} MiB", ""]


def roundtrip_section(roundtrip) -> list[str]:
    lines = ["## 4. Page-command round trip against a bare script-message round trip", ""]
    if not roundtrip:
        return lines + ["Not run.", ""]
    summary = roundtrip["summary"]
    client, bare = summary.get("client", {}), summary.get("bare", {})
    if "ratio" not in summary:
        lines.append(f"Failed: client {client.get('failed', '?')}/{client.get('runs', '?')} runs "
                     f"failed, bare {bare.get('failed', '?')}/{bare.get('runs', '?')}.")
        return lines + [""]

    def micro(entry, key):
        return f"{entry[key] * 1000:.1f} µs"

    lines += [f"{client['runs']} runs of each after one warm-up run each, alternating; in each run "
              f"the page makes {summary.get('warmup', '?')} warm-up calls, then "
              f"{summary.get('batches', '?')} batches of {summary.get('iterations', '?')} awaited "
              f"calls timed with performance.now(). Per round trip:", "",
              "| | client (`app\\|version`) | bare |", "| --- | ---: | ---: |",
              f"| median of the runs | {micro(client, 'per_call_ms_median')} | "
              f"{micro(bare, 'per_call_ms_median')} |",
              f"| fastest / slowest run | {micro(client, 'per_call_ms_min')} / "
              f"{micro(client, 'per_call_ms_max')} | {micro(bare, 'per_call_ms_min')} / "
              f"{micro(bare, 'per_call_ms_max')} |",
              f"| failed runs | {client['failed']} | {bare['failed']} |", ""]
    ratio = summary["ratio"]
    lines.append(f"- **Round-trip ratio client / bare (medians): {ratio:.3f}** "
                 f"(target ≤ {ROUNDTRIP_RATIO_TARGET:.2f}: {verdict(ratio, ROUNDTRIP_RATIO_TARGET)})")
    if "ratio_paired_median" in summary:
        lines.append(f"- Median of the per-pair ratios: {summary['ratio_paired_median']:.3f}")
    load = summary.get("load_average_before"), summary.get("load_average_after")
    if all(load):
        lines.append(f"- Load average during the round-trip runs: {load[0][0]:.1f} → "
                     f"{load[1][0]:.1f} on {summary.get('cpus')} cores")
    return lines + [""]


def size_section(sizes) -> list[str]:
    lines = ["## 3. Landing page size", ""]
    if not sizes:
        return lines + ["Not run.", ""]
    raw, stored = sizes["raw_bytes"], sizes["stored_decompressed_bytes"]
    compressed = sizes["stored_compressed_bytes"]
    lines += ["| | bytes | budget | |", "| --- | ---: | ---: | --- |",
              f"| ui/index.html as on disk | {raw:,} | {RAW_BUDGET:,} | "
              f"{verdict(raw, RAW_BUDGET)} |",
              f"| in the packed store, Brotli q11 w22 | {compressed:,} | {COMPRESSED_BUDGET:,} | "
              f"{verdict(compressed, COMPRESSED_BUDGET)} |", ""]
    if raw != stored:
        lines += [f"Note: the page on disk ({raw:,} bytes) is not the one that was packed "
                  f"({stored:,} bytes decompressed): ui/index.html changed after the build.", ""]
    return lines


def memory_limits_section(limits) -> list[str]:
    lines = ["## 6. Memory limits against runaway pages", ""]
    if not limits:
        return lines + ["Not run.", ""]
    lines += ["| page | limit | highest seen | past the limit | ended after crossing | "
              "the client's own process after, RSS (private) | ended / runs |",
              "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"]
    session = None
    for case, entry in limits.items():
        f = entry["figures"]
        if case == "ui-session":
            session = f
            continue
        def mib(key):
            return f"{f[key]:,.0f} MiB" if key in f else "–"
        after = f"{f['after_crossing_s']:.2f} s" if "after_crossing_s" in f else "–"
        lines.append(f"| {entry['label']} | {mib('limit_mib')} | {mib('peak_mib')} | "
                     f"{mib('past_limit_mib')} | {after} | {mib('client_after_mib')} "
                     f"({mib('client_heap_after_mib')}) | "
                     f"{f['ended']} / {f['runs']} |")
    lines.append("")
    if session:
        lines += [f"An ordinary session ({session.get('pages', 0):.0f} pages in 40 s): the client's "
                  f"private memory grew by {session.get('growth_mib', 0):.1f} MiB from "
                  f"{session.get('client_start_mib', 0):.1f} MiB; engine ends: "
                  f"{session['ended']} of {session['runs']} runs.", ""]
    return lines


def main() -> int:
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    directory = sys.argv[1]
    lines = ["# Benchmark report", ""]
    lines += machine_section(load(directory, "machine.json")) + [""]
    lines += scheme_section(load(directory, "local_scheme.json"), load(directory, "callgrind.json"))
    lines += startup_section(load(directory, "startup.json"))
    lines += size_section(load(directory, "page_sizes.json"))
    lines += roundtrip_section(load(directory, "roundtrip.json"))
    lines += site_section(load(directory, "site.json"))
    lines += static_site_lines(load(directory, "site-static.json"))
    lines += memory_limits_section(load(directory, "memory_limits.json"))
    print("\n".join(line for line in lines if line is not None).rstrip() + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
