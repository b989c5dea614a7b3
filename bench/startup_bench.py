#!/usr/bin/env python3
"""Cold start of the client against a bare WebKitGTK window: time to the painted landing page,
then the memory of the whole process tree.

Runs on an X display (DISPLAY must be set; bench/run.sh starts a virtual one). Each run gets fresh
HOME and XDG folders, so every start is a first start with an empty profile. Runs alternate between
the two programs (client, baseline, then baseline, client, ...) after one discarded warm-up run of
each. Standard library only.

For one run:
  * t = 0 just before the program is spawned;
  * its window is found with `xdotool search --all --onlyvisible --pid PID --name TITLE`;
  * the window is then grabbed over and over; the landing page counts as painted at the first grab
    whose number of unique colours exceeds 200 (a blank or half-built web view has a handful). The
    time of that grab, measured from spawn, is the start-up time;
  * one second later the Rss and Pss of the program and all its descendants (the engine's
    WebKitWebProcess and WebKitNetworkProcess are children of it) are summed from
    /proc/PID/smaps_rollup;
  * the window is closed like a user would (`wmctrl -ic`), and the program is waited for; it is
    killed only if it does not exit within 10 s.

Grabbers:
  * xlib (default): XGetImage through ctypes in this process, unique colours counted in this
    process over every 7th pixel (a grab takes about 8 ms, so the first painted grab comes within
    that of the paint). No process is spawned per poll, which keeps polling light on a 2-core
    machine;
  * imagemagick: `import -window ID miff:- | identify -format %k miff:-` per poll, every pixel.
With the xlib grabber, each run also counts the settled window's colours over every pixel, once
with each grabber, as a check that both see the same picture.

`--probing-baseline ORIGIN` adds a second baseline to the rotation: the bare window showing a copy
of the page whose site is ORIGIN and which probes it from file:// too. From file:// the page only
shows itself; from anywhere else it probes its site at once (a fetch, then an image, then a retry
countdown), as the client's landing page does, so this baseline does the page's work too. Every
client is reported against both baselines. `--sandboxed-baseline` adds a third: the probing page
with the bare window's web process in the engine's sandbox (`bare_webview --sandbox`), as the
client's web processes run, so that what the sandbox costs is told apart from what the client adds.
"""
from __future__ import annotations

import argparse
import array
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PAINTED_COLOURS = 200
# Colours are counted over every 7th pixel of a grab (a step prime to any window width, so the
# sample runs diagonally over the rows): a grab then takes a few milliseconds instead of 35, which
# keeps the time of the first painted grab close to the paint and leaves the programs measured
# their cores. A painted landing page still shows over a thousand colours in the sample.
SAMPLE_EVERY = 7
SETTLE_SECONDS = 1.0
WINDOW_TIMEOUT = 60.0
PAINT_TIMEOUT = 60.0
CLOSE_TIMEOUT = 10.0


# --- grabbing ---------------------------------------------------------------------------------


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
        ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
        ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
        ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p),
    ]


_X_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class XlibGrabber:
    """Grabs a window with XGetImage and counts its unique colours, all in this process."""

    name = "xlib"
    _ZPIXMAP = 2
    _ALL_PLANES = (1 << (8 * ctypes.sizeof(ctypes.c_ulong))) - 1

    def __init__(self, sample_every: int = SAMPLE_EVERY) -> None:
        self.sample_every = sample_every
        path = ctypes.util.find_library("X11")
        if not path:
            raise RuntimeError("libX11 not found")
        x11 = ctypes.CDLL(path)
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetWindowAttributes.restype = ctypes.c_int
        x11.XGetWindowAttributes.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XWindowAttributes)]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(_XImage)]
        x11.XSetErrorHandler.argtypes = [_X_ERROR_HANDLER]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self._x11 = x11
        # A window that goes away between two grabs raises BadWindow/BadMatch; the default handler
        # would end this process.
        self._errors = 0

        def on_error(_display, _event):
            self._errors += 1
            return 0

        self._handler = _X_ERROR_HANDLER(on_error)
        x11.XSetErrorHandler(self._handler)
        self._display = x11.XOpenDisplay(None)
        if not self._display:
            raise RuntimeError("cannot open the display " + os.environ.get("DISPLAY", ""))

    def colours(self, window: int, every: int | None = None) -> int | None:
        """Unique colours over every `every`th pixel (by default the grabber's sample)."""
        x11 = self._x11
        attributes = _XWindowAttributes()
        if not x11.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            return None
        if attributes.width <= 0 or attributes.height <= 0:
            return None
        image_ptr = x11.XGetImage(self._display, window, 0, 0, attributes.width,
                                  attributes.height, self._ALL_PLANES, self._ZPIXMAP)
        if not image_ptr:
            return None
        try:
            image = image_ptr.contents
            width, height, stride = image.width, image.height, image.bytes_per_line
            bits_per_pixel = image.bits_per_pixel
            data = ctypes.string_at(image.data, stride * height)
        finally:
            x11.XDestroyImage(image_ptr)
        if bits_per_pixel != 32:
            raise RuntimeError(f"unsupported {bits_per_pixel} bits per pixel")
        row = width * 4
        if stride != row:  # drop the padding at the end of each line
            data = b"".join(data[i:i + row] for i in range(0, len(data), stride))
        pixels = bytearray(data)
        pixels[3::4] = bytes(len(pixels) // 4)  # the unused fourth byte of depth-24 pixels
        self.last_frame = (width, height, pixels)
        return len(set(memoryview(pixels).cast("I")[::every or self.sample_every]))

    def share_of(self, rgb: tuple[int, int, int]) -> float:
        """The fraction of the last grab's sampled pixels that have exactly this colour."""
        _, _, pixels = self.last_frame
        value = rgb[2] | rgb[1] << 8 | rgb[0] << 16   # BGRX, little-endian
        sample = array.array("I", pixels)[::self.sample_every]
        return sample.count(value) / len(sample)

    def save_last_frame(self, path: str) -> None:
        """Writes the last grab as a binary PPM (the pixels are BGRX, little-endian)."""
        width, height, pixels = self.last_frame
        rgb = bytearray(width * height * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = pixels[2::4], pixels[1::4], pixels[0::4]
        with open(path, "wb") as f:
            f.write(b"P6 %d %d 255\n" % (width, height) + rgb)


class ImageMagickGrabber:
    """`import -window ID` piped into `identify -format %k`."""

    name = "imagemagick"

    def colours(self, window: int) -> int | None:
        command = f"import -window {window} miff:- 2>/dev/null | identify -format %k miff:- 2>/dev/null"
        result = subprocess.run(["sh", "-c", command], capture_output=True, text=True)
        try:
            return int(result.stdout.strip())
        except ValueError:
            return None


# --- process tree -----------------------------------------------------------------------------


def _children_map() -> dict[int, list[int]]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read().decode("utf-8", "replace")
        except OSError:
            continue
        # The command name is in parentheses and may contain spaces; ppid follows the state.
        fields = stat[stat.rfind(")") + 2:].split()
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def process_tree(root: int) -> list[int]:
    children = _children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def _comm(pid: int) -> str:
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


def tree_memory(root: int) -> dict:
    """Rss and Pss (KiB) of every process of the tree, and their sums."""
    processes = []
    for pid in process_tree(root):
        values = {}
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    key, _, rest = line.partition(":")
                    if key in ("Rss", "Pss"):
                        values[key] = int(rest.split()[0])
        except OSError:
            continue
        if values:
            processes.append({"pid": pid, "name": _comm(pid), "rss_kib": values.get("Rss", 0),
                              "pss_kib": values.get("Pss", 0)})
    return {
        "rss_kib": sum(p["rss_kib"] for p in processes),
        "pss_kib": sum(p["pss_kib"] for p in processes),
        "processes": processes,
    }


# --- one run ----------------------------------------------------------------------------------


def fresh_environment(base: str) -> dict:
    env = dict(os.environ)
    folders = {"HOME": "home", "XDG_RUNTIME_DIR": "runtime", "XDG_DATA_HOME": "data",
               "XDG_CACHE_HOME": "cache", "XDG_CONFIG_HOME": "config"}
    for variable, name in folders.items():
        path = os.path.join(base, name)
        os.mkdir(path, 0o700)
        env[variable] = path
    env["WEBKIT_DISABLE_DMABUF_RENDERER"] = "1"
    return env


def find_window(pid: int, title: str) -> int | None:
    result = subprocess.run(
        ["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", title],
        capture_output=True, text=True)
    ids = result.stdout.split()
    return int(ids[0]) if ids else None


def stop(process: subprocess.Popen, window: int | None) -> dict:
    """Closes the window like a user and waits; kills only what does not go."""
    tree = process_tree(process.pid)
    outcome = {"closed_cleanly": False, "exit_status": None, "killed": []}
    if window is not None:
        subprocess.run(["wmctrl", "-ic", hex(window)], capture_output=True)
    try:
        outcome["exit_status"] = process.wait(timeout=CLOSE_TIMEOUT)
        outcome["closed_cleanly"] = window is not None
    except subprocess.TimeoutExpired:
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(process.pid, sig)  # the session this script started for the program
            except ProcessLookupError:
                break
            try:
                outcome["exit_status"] = process.wait(timeout=3)
                break
            except subprocess.TimeoutExpired:
                continue
        outcome["killed"].append(process.pid)
    # The engine's helpers leave with their parent; wait for them so runs never overlap.
    deadline = time.monotonic() + 5
    helpers = [pid for pid in tree if pid != process.pid]
    while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in helpers):
        time.sleep(0.05)
    for pid in helpers:
        if os.path.exists(f"/proc/{pid}"):
            try:
                os.kill(pid, signal.SIGKILL)
                outcome["killed"].append(pid)
            except ProcessLookupError:
                pass
    return outcome


def many_colours(_grabber, colours: int) -> bool:
    return colours > PAINTED_COLOURS


def run_once(kind: str, command: list[str], title: str, grabber, check_grabber,
             shot: str | None = None, painted=many_colours, session_bus: str | None = None) -> dict:
    """One launch. `painted(grabber, colours)` tells, after each grab, whether the page shows;
    `session_bus` is the address of another session bus to launch the program on."""
    base = tempfile.mkdtemp(prefix=f"yf-startup-{kind}-")
    record: dict = {"kind": kind}
    try:
        env = fresh_environment(base)
        if session_bus:
            env["DBUS_SESSION_BUS_ADDRESS"] = session_bus
        log = open(os.path.join(base, "output.log"), "wb")
        t0 = time.monotonic()
        process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        window = None
        try:
            while window is None:
                if process.poll() is not None:
                    raise RuntimeError(f"exited with status {process.returncode} before its window")
                if time.monotonic() - t0 > WINDOW_TIMEOUT:
                    raise RuntimeError("no window")
                window = find_window(process.pid, title)
            record["window_s"] = time.monotonic() - t0

            polls, previous = 0, record["window_s"]
            while True:
                if process.poll() is not None:
                    raise RuntimeError(f"exited with status {process.returncode} before painting")
                grabbed_at = time.monotonic() - t0
                if grabbed_at > PAINT_TIMEOUT:
                    raise RuntimeError("the page did not paint")
                colours = grabber.colours(window)
                polls += 1
                if colours is not None and painted(grabber, colours):
                    break
                previous = grabbed_at
            record.update(painted_s=grabbed_at, colours=colours, polls=polls,
                          poll_gap_s=grabbed_at - previous)
            if shot and hasattr(grabber, "save_last_frame"):
                grabber.save_last_frame(shot)

            time.sleep(SETTLE_SECONDS)
            record["memory"] = tree_memory(process.pid)
            if check_grabber is not None:
                record["colours_settled"] = grabber.colours(window, every=1)
                record["colours_settled_imagemagick"] = check_grabber.colours(window)
        except RuntimeError as error:
            record["error"] = str(error)
        finally:
            record["stop"] = stop(process, window)
        log.close()
        with open(os.path.join(base, "output.log"), "rb") as f:
            tail = f.read()[-2000:].decode("utf-8", "replace")
        if tail.strip():
            record["output_tail"] = tail
    finally:
        shutil.rmtree(base, ignore_errors=True)
    return record


class BlackHole:
    """A loopback port that swallows connection attempts, as an address whose packets are dropped:
    a listening socket whose accept queue is full, so the kernel drops every further SYN and the
    connecting side waits for its time-out."""

    def __init__(self, port: int) -> None:
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", port))
        self.listener.listen(0)
        self.fillers = []
        for _ in range(2):
            filler = socket.socket()
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", port))
            self.fillers.append(filler)
        time.sleep(0.1)  # the fillers' handshakes complete and fill the queue

    def close(self) -> None:
        for s in self.fillers + [self.listener]:
            s.close()


# --- the benchmark ----------------------------------------------------------------------------


def summarise(records: list[dict]) -> dict:
    ok = [r for r in records if "error" not in r]
    if not ok:
        return {"runs": len(records), "failed": len(records)}
    return {
        "runs": len(records),
        "failed": len(records) - len(ok),
        "painted_s_median": statistics.median(r["painted_s"] for r in ok),
        "painted_s_min": min(r["painted_s"] for r in ok),
        "painted_s_max": max(r["painted_s"] for r in ok),
        "window_s_median": statistics.median(r["window_s"] for r in ok),
        "poll_gap_s_median": statistics.median(r["poll_gap_s"] for r in ok),
        "rss_mib_median": statistics.median(r["memory"]["rss_kib"] for r in ok) / 1024,
        "pss_mib_median": statistics.median(r["memory"]["pss_kib"] for r in ok) / 1024,
        "processes_median": statistics.median(len(r["memory"]["processes"]) for r in ok),
        "closed_cleanly": sum(1 for r in records if r["stop"]["closed_cleanly"]),
    }


PROBING = "baseline-probing"
SANDBOXED = "baseline-sandboxed"  # the probing page, its web process in the engine's sandbox


def probing_page(page: str, origin: str) -> str:
    """A copy of the page whose site is ORIGIN, as the client's build sets it, and which probes it
    from file:// too."""
    with open(page, encoding="utf-8") as f:
        text = f.read()
    edits = ((r'const SITE = "[^"]*";', f"const SITE = {json.dumps(origin)};"),
             (r'location\.protocol === "file:"', "false"))
    for pattern, replacement in edits:
        text, found = re.subn(pattern, replacement, text, count=1)
        if not found:
            raise SystemExit(f"startup_bench: {page} has no match for {pattern}")
    fd, path = tempfile.mkstemp(prefix="yf-probing-", suffix=".html")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def compare(records: dict, summary: dict, name: str, base: str) -> dict:
    """NAME against BASE: ratio of median times, median of the paired ratios, memory differences."""
    mine, theirs = summary[name], summary[base]
    if "painted_s_median" not in mine or "painted_s_median" not in theirs:
        return {}
    figures = {"time_ratio": mine["painted_s_median"] / theirs["painted_s_median"],
               "pss_diff_mib": mine["pss_mib_median"] - theirs["pss_mib_median"],
               "rss_diff_mib": mine["rss_mib_median"] - theirs["rss_mib_median"]}
    # Paired per run (run i against run i), less sensitive to load drift.
    pairs = [(c, b) for c, b in zip(records[name], records[base])
             if "error" not in c and "error" not in b]
    if pairs:
        figures["time_ratio_paired_median"] = statistics.median(
            c["painted_s"] / b["painted_s"] for c, b in pairs)
    return figures


def print_comparison(label: str, mine: dict, figures: dict) -> None:
    if "time_ratio" not in figures:
        return
    print(f"  {label}: median painted {mine['painted_s_median']:.3f} s, ratio "
          f"{figures['time_ratio']:.3f} (paired {figures.get('time_ratio_paired_median', 0):.3f}), "
          f"Pss {figures['pss_diff_mib']:+.1f} MiB, Rss {figures['rss_diff_mib']:+.1f} MiB")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--client", required=True, help="the client executable")
    parser.add_argument("--baseline", required=True, help="the bare_webview executable")
    parser.add_argument("--page", required=True, help="the HTML file the baseline shows")
    parser.add_argument("--runs", type=int, default=7, help="measured runs of each program")
    parser.add_argument("--grabber", choices=["xlib", "imagemagick"], default="xlib")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PATH",
                        help="another client launched in the same rotation (repeatable), for "
                        "instance one built against a site that cannot be reached")
    parser.add_argument("--black-hole", action="append", default=[], metavar="NAME=PORT",
                        help="while NAME runs, loopback PORT swallows connection attempts")
    parser.add_argument("--session-bus", action="append", default=[], metavar="NAME=ADDRESS",
                        help="launch NAME on this session bus instead (one without a "
                        "notification-area host, for instance)")
    parser.add_argument("--probing-baseline", metavar="ORIGIN",
                        help="also launch the baseline with a copy of the page that probes ORIGIN "
                        "from file://, as the client's landing page probes its site")
    parser.add_argument("--sandboxed-baseline", action="store_true",
                        help="also launch the baseline with the probing page (--probing-baseline) "
                        "and its web process in the engine's sandbox, as the client's run")
    parser.add_argument("--output", help="write every run and the summary as JSON here")
    parser.add_argument("--shots", help="save each run's first painted grab (xlib) as PPM here")
    args = parser.parse_args()

    if not os.environ.get("DISPLAY"):
        print("startup_bench: DISPLAY is not set", file=sys.stderr)
        return 2
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        # GLib would autolaunch a bus per display that outlives the runs; bench/run.sh starts one.
        print("startup_bench: warning: no DBUS_SESSION_BUS_ADDRESS; the programs will autolaunch "
              "a session bus", file=sys.stderr)
    grabber = XlibGrabber() if args.grabber == "xlib" else ImageMagickGrabber()
    check = ImageMagickGrabber() if args.grabber == "xlib" else None
    programs = {
        "client": ([os.path.abspath(args.client)], "^曜帆社区$"),
        "baseline": ([os.path.abspath(args.baseline), os.path.abspath(args.page)],
                     "^bare-webview$"),
    }
    for also in args.also:
        name, path = also.split("=", 1)
        programs[name] = ([os.path.abspath(path)], "^曜帆社区$")
    if args.probing_baseline:
        page = probing_page(args.page, args.probing_baseline)
        programs[PROBING] = ([os.path.abspath(args.baseline), page], "^bare-webview$")
        if args.sandboxed_baseline:
            programs[SANDBOXED] = ([os.path.abspath(args.baseline), "--sandbox", page],
                                   "^bare-webview$")
    black_holes = {name: int(port) for name, port in (b.split("=", 1) for b in args.black_hole)}
    buses = dict(b.split("=", 1) for b in args.session_bus)

    def one(kind: str, label: str) -> dict:
        command, title = programs[kind]
        shot = None
        if args.shots:
            os.makedirs(args.shots, exist_ok=True)
            shot = os.path.join(args.shots, f"{label.replace(' ', '')}-{kind}.ppm")
        hole = BlackHole(black_holes[kind]) if kind in black_holes else None
        try:
            record = run_once(kind, command, title, grabber, check, shot,
                              session_bus=buses.get(kind))
        finally:
            if hole:
                hole.close()
        if "error" in record:
            print(f"  {label:>9} {kind:<8} FAILED: {record['error']}", flush=True)
        else:
            print(f"  {label:>9} {kind:<8} painted {record['painted_s']:.3f} s "
                  f"(window {record['window_s']:.3f} s, {record['polls']} grabs) "
                  f"Rss {record['memory']['rss_kib'] / 1024:.1f} MiB "
                  f"Pss {record['memory']['pss_kib'] / 1024:.1f} MiB "
                  f"in {len(record['memory']['processes'])} processes", flush=True)
        return record

    load_before = os.getloadavg()
    kinds = list(programs)  # the client first, the baseline second, then the others
    kinds = [kinds[0]] + kinds[2:] + [kinds[1]]
    try:
        warmup = [one(kind, "warm-up") for kind in kinds]
        records: dict[str, list[dict]] = {kind: [] for kind in kinds}
        for i in range(args.runs):
            for kind in (kinds if i % 2 == 0 else kinds[::-1]):
                records[kind].append(one(kind, f"run {i + 1}"))
    finally:
        if PROBING in programs:
            os.unlink(programs[PROBING][0][1])
    load_after = os.getloadavg()

    summary = {kind: summarise(runs) for kind, runs in records.items()}
    client, baseline = summary["client"], summary["baseline"]
    summary.update(compare(records, summary, "client", "baseline"))
    for name in programs:
        if name in ("baseline", PROBING, SANDBOXED):
            continue
        if name != "client":
            summary[name].update(compare(records, summary, name, "baseline"))
            print_comparison(name, summary[name], summary[name])
        for other, key in ((PROBING, "against_probing"), (SANDBOXED, "against_sandboxed")):
            if other in summary:
                summary[name][key] = compare(records, summary, name, other)
                print_comparison(f"{name} against {other}", summary[name], summary[name][key])
    summary["grabber"] = grabber.name
    summary["load_average_before"] = load_before
    summary["load_average_after"] = load_after
    summary["cpus"] = os.cpu_count()

    if "time_ratio" in summary:
        print(f"  median painted: client {client['painted_s_median']:.3f} s, "
              f"baseline {baseline['painted_s_median']:.3f} s, ratio {summary['time_ratio']:.3f}")
        print(f"  median memory: client Rss {client['rss_mib_median']:.1f} MiB / "
              f"Pss {client['pss_mib_median']:.1f} MiB, baseline Rss "
              f"{baseline['rss_mib_median']:.1f} MiB / Pss {baseline['pss_mib_median']:.1f} MiB")
    if args.output:
        with open(args.output, "w") as f:
            json.dump({"summary": summary, "warmup": warmup, "runs": records}, f, indent=1,
                      ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
