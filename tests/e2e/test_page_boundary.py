"""The boundary between pages and native code in the real engine: hostile messages from a local
page are refused with clear errors and leave the client answering; documents of one window each
hear their own events; what a document held goes when its engine process ends. Uses the client
built with the test pages and the loopback harness."""

from __future__ import annotations

import os
import signal
from pathlib import Path

import pytest

from conftest import BUILD_DIR
from harness import LOCAL, Harness

TEST_PAGES_CLIENT = BUILD_DIR / "yaofan-community-test-pages"
BAD_ID = "malformed call: 'id' must be an integer or a string of at most 64 bytes"
TOO_DEEP = "malformed call: nested deeper than 64 levels"
TOO_LARGE = "malformed call: larger than 8388608 characters"


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


def start(profile, harness, page, **plan):
    if not TEST_PAGES_CLIENT.exists():
        pytest.fail(f"{TEST_PAGES_CLIENT} is not built (configure with YF_TEST_PAGES_DIR)")
    harness.set_plan(go=LOCAL + page, **plan)
    client = profile.launch(TEST_PAGES_CLIENT)
    client.wait_window()
    return client


def web_processes(pid: int) -> list[int]:
    """The engine's web processes among the descendants of `pid`."""
    children: dict[int, list[tuple[int, str]]] = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        parent = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(parent, []).append((int(entry.name), name))
    found, pending = [], [pid]
    while pending:
        for child, name in children.get(pending.pop(), []):
            pending.append(child)
            if name.startswith("WebKitWebProces"):
                found.append(child)
    return found


def refusal(error, id=None):
    return {"taken": True, "answer": {"id": id, "ok": False, "error": error}}


def test_hostile_messages_are_refused_and_the_client_answers_on(profile, harness):
    client = start(profile, harness, "hostile.html")
    got = harness.wait_report(client, "hostile", timeout=120)
    expected = {
        "deep_id": refusal(BAD_ID),
        "deep_args": refusal(TOO_DEEP, "deep-args"),
        "deep_objects": refusal(TOO_DEEP, "deep-objects"),
        "huge_string": refusal(TOO_LARGE),
        "long_id": refusal(BAD_ID),
        "boolean_id": refusal(BAD_ID),
        "number_command": refusal(
            "malformed call: 'command' must be a string of at most 128 bytes", "number-command"),
        "a_list": refusal("malformed call: not an object"),
        "not_json": refusal("malformed call: not JSON"),
        "not_text": {"taken": False},
        "yfNative_deep_args": {"ok": False, "error": TOO_DEEP},
        "yfNative_many_numbers": {"ok": False, "error": TOO_LARGE},
        "yfNative_many_keys": {"ok": False, "error": TOO_LARGE},
    }
    results = got["results"]
    for name, answer in expected.items():
        assert results[name] == answer, name
    # Too deep for the page's own JSON: refused before anything is sent.
    assert results["yfNative_too_deep_for_json"]["ok"] is False

    assert [a["ok"] for a in got["after"]] == [True, True, True], got["after"]
    assert got["heard"] == {"event": "after", "payload": {"n": 1}}
    client.assert_alive()


def test_a_frame_and_its_parent_both_hear(profile, harness):
    client = start(profile, harness, "frames.html")
    for role in ("parent", "frame"):
        got = harness.wait_report(client, "frames", role=role)
        assert got["heard"] == [{"event": "both", "payload": {"from": "frame"}}], role


def test_an_ended_web_process_releases_what_its_documents_held(profile, harness, display):
    client = start(profile, harness, "leaving.html", step="stay")
    made = harness.wait_report(client, "leaving", step="made")["results"]
    assert all(r["ok"] for r in made), made
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 2, "the page's tray icon",
                    timeout=30)

    processes = web_processes(client.pid)
    assert processes, "no web process found"
    for process in processes:
        os.kill(process, signal.SIGKILL)
    client.wait_for(lambda: len(display.tray_icons(client.pid)) == 1, "the page's tray icon to go",
                    timeout=30)
    client.assert_alive()
