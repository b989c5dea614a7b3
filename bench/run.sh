#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark, then prints a short report and writes it to
# build/bench/report.md. It measures and reports only: a missed target never makes it fail.
#
#   bash bench/run.sh
#
# Knobs (environment): YF_BENCH_REPETITIONS (local scheme, default 21), YF_BENCH_MIN_TIME (seconds
# per repetition, default 0.2), YF_BENCH_STARTUP_RUNS (cold starts of each program, default 7),
# YF_BENCH_ROUNDTRIP_RUNS (page-command round-trip runs of each program, default 5),
# YF_BENCH_SITE_ROUNDS (paired launches against the loopback site, default 8),
# YF_BENCH_MEMORY_RUNS (launches of each runaway page, default 3), YF_BENCH_TRAY_HOST
# (0: no notification-area host on the benchmarks' session bus; default 1).
set -euo pipefail
cd "$(dirname "$0")/.."

repetitions=${YF_BENCH_REPETITIONS:-21}
min_time=${YF_BENCH_MIN_TIME:-0.2}
startup_runs=${YF_BENCH_STARTUP_RUNS:-7}
roundtrip_runs=${YF_BENCH_ROUNDTRIP_RUNS:-5}
site_rounds=${YF_BENCH_SITE_ROUNDS:-8}
memory_runs=${YF_BENCH_MEMORY_RUNS:-3}

bash scripts/install-deps.sh run
cmake --preset bench >/dev/null
cmake --build --preset bench -j"$(nproc)"

build=build/bench
results=$build/results
rm -rf "$results"
mkdir -p "$results"

# The machine, for reading the figures.
python3 - "$results/machine.json" <<'EOF'
import json, os, platform, subprocess, sys
def run(*cmd):
    try:
        return subprocess.run(cmd, capture_output=True, text=True).stdout.strip()
    except OSError:
        return ""
model = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
mem_kib = next((int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal")), 0)
os_name = next((l.split("=", 1)[1].strip().strip('"') for l in open("/etc/os-release") if l.startswith("PRETTY_NAME")), platform.system())
json.dump({"cpu_model": model, "cpus": os.cpu_count(), "memory": f"{mem_kib / 1048576:.0f} GiB",
           "os": os_name, "commit": run("git", "rev-parse", "--short", "HEAD") or "?",
           "dirty": bool(run("git", "status", "--porcelain", "--untracked-files=no")),
           "load_before": " ".join(f"{x:.1f}" for x in os.getloadavg())}, open(sys.argv[1], "w"))
EOF

echo "== 3. landing page size"
"$build/local_scheme_bench" --page-sizes | tee "$results/page_sizes.json"

echo "== 1. local scheme request against bare Brotli ($repetitions repetitions)"
"$build/local_scheme_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_min_time="$min_time" \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/local_scheme.json" --benchmark_out_format=json

if command -v valgrind >/dev/null; then
  echo "== 1b. instructions per request (callgrind)"
  calls=500
  for kind in serve bare; do
    valgrind --tool=callgrind --toggle-collect='*request_loop*' \
      --callgrind-out-file="$results/callgrind.$kind.out" \
      "$build/local_scheme_bench" --loop "$kind" "$calls" 2>"$results/callgrind.$kind.log"
  done
  python3 - "$results" "$calls" <<'EOF'
import json, sys
results, calls = sys.argv[1], int(sys.argv[2])
def total(kind):
    for line in open(f"{results}/callgrind.{kind}.out"):
        if line.startswith(("summary:", "totals:")):
            return int(line.split()[1])
    raise SystemExit(f"no total in callgrind.{kind}.out")
serve, bare = total("serve") / calls, total("bare") / calls
json.dump({"calls": calls, "serve_per_call": serve, "bare_per_call": bare, "ratio": serve / bare},
          open(f"{results}/callgrind.json", "w"))
print(f"instructions per request: serve {serve:,.0f}, bare {bare:,.0f}, ratio {serve / bare:.3f}")
EOF
else
  echo "== 1b. skipped: valgrind is not installed (apt-get install valgrind)"
fi

echo "== 2. cold start ($startup_runs runs of each program, on a private virtual display)"
# shellcheck source=scripts/virtual-display.sh
. scripts/virtual-display.sh
start_virtual_display
# A session bus of its own, as a desktop has; both programs share it.
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
export DBUS_SESSION_BUS_ADDRESS=${bus%%$'\n'*}
bus_pid=${bus##*$'\n'}
# A second session bus with no notification-area host, as a plain window manager or vanilla
# GNOME has, for the no-host cases of sections 2 and 5.
no_host=$(dbus-daemon --session --fork --print-address=1 --print-pid=1)
no_host_bus=${no_host%%$'\n'*}
no_host_pid=${no_host##*$'\n'}
stop_session_bus() {
  kill "$bus_pid" "$no_host_pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$bus_pid" 2>/dev/null || kill -0 "$no_host_pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL "$bus_pid" "$no_host_pid" 2>/dev/null || true
}
trap 'stop_session_bus; stop_virtual_display' EXIT
echo "display $DISPLAY, session bus pid $bus_pid, bus without a tray host pid $no_host_pid"
# A notification-area host on that bus, as a desktop with a panel has (YF_BENCH_TRAY_HOST=0 leaves
# it out, and the client makes no tray icon).
if [ "${YF_BENCH_TRAY_HOST:-1}" != 0 ]; then
  "$build/tray_host" >"$results/tray_host.log" 2>&1 &
  host_pid=$!
  trap 'kill "$host_pid" 2>/dev/null; stop_session_bus; stop_virtual_display' EXIT
  for _ in $(seq 1 50); do
    grep -q ready "$results/tray_host.log" && break
    sleep 0.1
  done
fi
# Offline launches in the same rotation: the site refused (nothing listens on the bench site's
# port), its name unresolvable, its address swallowing packets, and the release client (whose
# site's name does not resolve here) on the bus without a tray host.
python3 bench/startup_bench.py --client "$build/yaofan-community" --baseline "$build/bare_webview" \
  --also offline-refused="$build/yaofan-community-bench-site" \
  --also offline-unresolvable="$build/yaofan-community-bench-unresolvable" \
  --also offline-black-holed="$build/yaofan-community-bench-site" \
  --also offline-no-tray-host="$build/yaofan-community" \
  --session-bus offline-no-tray-host="$no_host_bus" \
  --black-hole offline-black-holed=47613 --probing-baseline http://127.0.0.1:47613 \
  --sandboxed-baseline \
  --page ui/index.html --runs "$startup_runs" --output "$results/startup.json" || \
  echo "the cold-start benchmark did not finish; see above"

echo "== 4. page-command round trip ($roundtrip_runs runs of each program, same display)"
python3 bench/roundtrip_bench.py --client "$build/yaofan-community-test-pages" \
  --baseline "$build/bare_roundtrip" --page bench/bare_roundtrip.html --runs "$roundtrip_runs" \
  --output "$results/roundtrip.json" || echo "the round-trip benchmark did not finish; see above"

echo "== 5. time to the community site ($site_rounds rounds, same display)"
python3 bench/site_bench.py --client "$build/yaofan-community-bench-site" \
  --baseline "$build/bare_webview" --rounds "$site_rounds" --delay-ms 150 \
  --no-tray-host-bus "$no_host_bus" --sandboxed-baseline --output "$results/site.json" || \
  echo "the site benchmark did not finish; see above"
python3 bench/site_bench.py --client "$build/yaofan-community-bench-site" \
  --baseline "$build/bare_webview" --rounds "$site_rounds" --static-page \
  --output "$results/site-static.json" || \
  echo "the site benchmark (page without a script) did not finish; see above"

echo "== 6. memory limits against runaway pages ($memory_runs runs of each, same display)"
python3 bench/memory_limits_bench.py --client "$build/yaofan-community-bench-site" \
  --runs "$memory_runs" --output "$results/memory_limits.json" || \
  echo "the memory-limit benchmark did not finish; see above"

python3 - "$results/machine.json" <<'EOF'
import json, os, sys
machine = json.load(open(sys.argv[1]))
machine["load_after"] = " ".join(f"{x:.1f}" for x in os.getloadavg())
json.dump(machine, open(sys.argv[1], "w"))
EOF

python3 bench/report.py "$results" > "$build/report.md"
echo
cat "$build/report.md"
echo "(written to $build/report.md; raw results in $results/)"
