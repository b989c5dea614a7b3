#!/usr/bin/env python3
"""Memory of several programs by process and by mapping: where a program's extra memory lies.

  mapping_memory.py --runs 8 after=build/bench/yaofan-community before=old/yaofan-community \
      bare=build/bench/bare_webview,ui/index.html

Each NAME=PATH[,ARG...] is a program; a name containing "bare" is looked for by the bare window's
title, every other by the client's. Launches alternate (forward in odd rounds, backward in even
ones) after one discarded round, with the launching, painting and closing of startup_bench.py; 1 s
after painted, the Pss and Rss of every process of the tree are read, and those of each mapping of
the program's own process from /proc/PID/smaps. Prints the medians per process, then for the first
program against each other the mappings of the program's own process that differ most.
`--process WebKitWebProcess` (a process name of the tree) reads the mappings of that process
instead of the program's own. Runs on an X display, as startup_bench.py. Standard library only.
"""
from __future__ import annotations

import argparse
import collections
import json
import os
import statistics
import sys

import startup_bench

TOP = 20
_tree_memory = startup_bench.tree_memory


def mappings(pid: int) -> dict[str, dict[str, int]]:
    """Pss and Rss (KiB) of each mapped file (or [heap], [anon], ...) of one process."""
    pss, rss, name = collections.Counter(), collections.Counter(), "[anon]"
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            fields = line.split()
            if not fields:
                continue
            if not fields[0].endswith(":"):  # the header line of a mapping
                name = fields[5] if len(fields) > 5 else "[anon]"
            elif fields[0] == "Pss:":
                pss[name] += int(fields[1])
            elif fields[0] == "Rss:":
                rss[name] += int(fields[1])
    return {"pss_kib": dict(pss), "rss_kib": dict(rss)}


def tree_memory_with_mappings(root: int, process: str | None) -> dict:
    memory = _tree_memory(root)
    pid = root
    if process:
        # The kernel keeps the first 15 bytes of a process's name.
        pid = next((p["pid"] for p in memory["processes"] if p["name"] == process[:15]), None)
    try:
        if pid is None:
            raise OSError(f"no {process} in the tree")
        memory["mappings"] = mappings(pid)
    except OSError:
        memory["mappings"] = {"pss_kib": {}, "rss_kib": {}}
    return memory


def median_of(values: list[float]) -> float:
    return statistics.median(values) if values else float("nan")


def per_process(records: list[dict]) -> dict[str, tuple[float, float]]:
    """Median Pss and Rss (MiB) per process name (the second process of a name gets "#1")."""
    found = collections.defaultdict(lambda: ([], []))
    for record in records:
        seen = collections.Counter()
        for process in record["memory"]["processes"]:
            name = process["name"] + (f"#{seen[process['name']]}" if seen[process["name"]] else "")
            seen[process["name"]] += 1
            found[name][0].append(process["pss_kib"] / 1024)
            found[name][1].append(process["rss_kib"] / 1024)
    return {name: (median_of(p), median_of(r)) for name, (p, r) in found.items()}


def median_mappings(records: list[dict], key: str) -> dict[str, float]:
    names = set().union(*(r["memory"]["mappings"][key] for r in records)) if records else set()
    return {n: median_of([r["memory"]["mappings"][key].get(n, 0) for r in records]) for n in names}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("programs", nargs="+", metavar="NAME=PATH[,ARG...]")
    parser.add_argument("--runs", type=int, default=8, help="measured launches of each program")
    parser.add_argument("--output", help="write every launch as JSON here")
    parser.add_argument("--process", metavar="NAME",
                        help="break down this process of the tree (its name, as WebKitWebProcess) "
                        "instead of the program's own")
    args = parser.parse_args()
    if not os.environ.get("DISPLAY"):
        print("mapping_memory: DISPLAY is not set", file=sys.stderr)
        return 2

    programs = {}
    for spec in args.programs:
        name, _, command = spec.partition("=")
        argv = command.split(",")
        title = "^bare-webview$" if "bare" in name else "^曜帆社区$"
        programs[name] = ([os.path.abspath(argv[0])] + argv[1:], title)
    # run_once reads the memory through it
    startup_bench.tree_memory = lambda root: tree_memory_with_mappings(root, args.process)
    grabber = startup_bench.XlibGrabber()
    names = list(programs)
    records: dict[str, list[dict]] = {name: [] for name in names}
    for i in range(args.runs + 1):
        for name in (names if i % 2 == 0 else names[::-1]):
            command, title = programs[name]
            record = startup_bench.run_once(name, command, title, grabber, None)
            if "error" in record:
                print(f"  round {i} {name}: FAILED: {record['error']}", flush=True)
                continue
            print(f"  round {i} {name}: painted {record['painted_s']:.3f} s, "
                  f"Pss {record['memory']['pss_kib'] / 1024:.1f} MiB, "
                  f"Rss {record['memory']['rss_kib'] / 1024:.1f} MiB", flush=True)
            if i > 0:  # the first round warms up
                records[name].append(record)

    print("\nper process, medians, Pss / Rss MiB:")
    for name in names:
        tree = (median_of([r["memory"]["pss_kib"] / 1024 for r in records[name]]),
                median_of([r["memory"]["rss_kib"] / 1024 for r in records[name]]))
        processes = ", ".join(f"{p} {pss:.1f} / {rss:.1f}"
                              for p, (pss, rss) in per_process(records[name]).items())
        print(f"  {name}: tree {tree[0]:.1f} / {tree[1]:.1f}; {processes} "
              f"({len(records[name])} launches)")
    first = names[0]
    broken_down = args.process or "the program's own process"
    for other in names[1:]:
        for key in ("pss_kib", "rss_kib"):
            mine, theirs = median_mappings(records[first], key), median_mappings(records[other], key)
            rows = sorted(((mine.get(n, 0) - theirs.get(n, 0), n) for n in set(mine) | set(theirs)),
                          key=lambda row: -abs(row[0]))
            print(f"\n{key[:3].capitalize()} of {broken_down}, {first} − {other}, KiB "
                  f"(total {sum(mine.values()) - sum(theirs.values()):+.0f}):")
            for difference, mapping in rows[:TOP]:
                print(f"  {difference:+8.0f} {mine.get(mapping, 0):8.0f} "
                      f"{theirs.get(mapping, 0):8.0f}  {mapping}")
    if args.output:
        with open(args.output, "w") as f:
            json.dump(records, f, indent=1, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
