"""The accessible objects of one process as assistive technology sees them on the AT-SPI bus.

Run as a program (`accessible_tree.py PID`) with the client's environment, it prints one JSON
object per line: depth, role, name, text (of objects that have one, such as a page's lines) and
whether the object is focused and enabled, in tree order.
The tests run it as a separate process so that they never join the display's buses themselves."""

from __future__ import annotations

import json
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

MAX_DEPTH = 60
BUS_NOT_READY = "AT-SPI: Couldn't connect to accessibility bus"


@dataclass(frozen=True)
class Node:
    depth: int
    role: str
    name: str
    text: str
    focused: bool
    enabled: bool


def nodes(env: dict, pid: int, timeout: float = 30.0) -> list[Node]:
    """The accessible tree of the process `pid`, read through a probe with `env`'s buses. The
    accessibility bus starts on demand, with its registry: until both answer, the probe cannot
    register and is run again."""
    deadline = time.monotonic() + timeout
    while True:
        run = subprocess.run([sys.executable, str(Path(__file__)), str(pid)], env=env,
                             capture_output=True, text=True, timeout=60)
        if run.returncode == 0:
            return [Node(**json.loads(line)) for line in run.stdout.splitlines()]
        if BUS_NOT_READY not in run.stderr or time.monotonic() > deadline:
            raise AssertionError(f"accessible_tree.py ended with {run.returncode}: {run.stderr}")
        time.sleep(0.2)


def focused(tree: list[Node]) -> Node | None:
    """The innermost focused object: what a screen reader announces as having the focus. A page
    keeps its element's focused state while its view has lost the focus; what lies in a document
    counts only while the document itself is focused."""
    found = None
    documents = []   # (depth, focused) of the documents around the current node
    for node in tree:
        while documents and documents[-1][0] >= node.depth:
            documents.pop()
        inside_unfocused = any(not is_focused for _, is_focused in documents)
        if node.focused and not inside_unfocused and (found is None or node.depth > found.depth):
            found = node
        if node.role == "document web":
            documents.append((node.depth, node.focused))
    return found


def _walk(atspi, node, depth, out):
    if node is None or depth > MAX_DEPTH:
        return
    state = node.get_state_set()
    text = node.get_text_iface()
    out.append({"depth": depth, "role": node.get_role_name(), "name": node.get_name() or "",
                "text": atspi.Text.get_text(text, 0, 200) if text else "",
                "focused": state.contains(atspi.StateType.FOCUSED),
                "enabled": state.contains(atspi.StateType.ENABLED)})
    for i in range(node.get_child_count()):
        _walk(atspi, node.get_child_at_index(i), depth + 1, out)


def _main(pid: int):
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_process_id() == pid:
            _walk(Atspi, app, 0, out)
    for entry in out:
        print(json.dumps(entry, ensure_ascii=False))


if __name__ == "__main__":
    _main(int(sys.argv[1]))
