"""Page commands in the client: what local test pages reach and what remote pages are refused,
through the real bridge in the real engine. Uses the client built with the test pages
(YF_TEST_PAGES_DIR) and the loopback harness on 127.0.0.1:47611."""

from __future__ import annotations

import json
from pathlib import Path

import pytest

from conftest import BUILD_DIR
from desktop_stubs import DesktopServices, opened_urls, register_url_handler
from harness import LOCAL, ORIGIN, Harness

TEST_PAGES_CLIENT = BUILD_DIR / "yaofan-community-test-pages"
REPO = Path(__file__).resolve().parents[2]


def catalogue() -> dict[str, bool]:
    """Every command of the catalogue, full name -> granted."""
    commands = {}
    for file in sorted((REPO / "shell" / "permissions").glob("*.json")):
        group = json.loads(file.read_text())
        for c in group["commands"]:
            commands[f"{group['group']}|{c['name']}"] = c["granted"]
    return commands


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


def start(profile, harness, **plan):
    if not TEST_PAGES_CLIENT.exists():
        pytest.fail(f"{TEST_PAGES_CLIENT} is not built (configure with YF_TEST_PAGES_DIR)")
    harness.set_plan(**plan)
    client = profile.launch(TEST_PAGES_CLIENT)
    client.wait_window()
    return client


def results_by_command(report):
    return {r["command"]: r for r in report["results"]}


def test_local_page_reaches_native_commands(profile, harness):
    calls = [
        ["notification|permission_state", None],
        ["opener|open_url", {"url": "file:///etc/passwd"}],
        ["opener|open_url", {"url": 42}],
        ["dialog|message", {"message": 1}],
        ["nope|nothing", None],
        ["opener|open_path", {"path": "/"}],
    ]
    client = start(profile, harness, go=LOCAL + "calls.html", calls=calls)
    got = harness.wait_report(client, "calls")["results"]
    assert got[0] == {"command": "notification|permission_state", "ok": True, "value": "denied"} \
        or got[0]["value"] in ("granted", "denied")
    assert got[1] == {"command": "opener|open_url", "ok": False,
                      "error": "Not allowed to open url file:///etc/passwd"}
    assert got[2]["ok"] is False and "'url' must be a string" in got[2]["error"]
    assert got[3]["ok"] is False and "'message' must be a string" in got[3]["error"]
    assert got[4] == {"command": "nope|nothing", "ok": False,
                      "error": "Command nope|nothing not found"}
    assert got[5] == {"command": "opener|open_path", "ok": False,
                      "error": "Command opener|open_path not allowed by ACL"}


def test_remote_site_is_refused_everything(profile, harness):
    commands = sorted(catalogue()) + ["nope|nothing", "app|nothing"]
    client = start(profile, harness, go=ORIGIN + "/refusals.html", commands=commands)
    got = harness.wait_report(client, "refusals", timeout=120)
    known = catalogue()
    for command in commands:
        expected = (f"Command {command} not allowed by ACL" if command in known
                    else f"Command {command} not found")
        assert got["results"][command] == {"ok": False, "error": expected}, command

    # No message handler at all: nothing the page sends reaches native code.
    forged = got["forged"]
    assert forged["relay_reachable"] is False
    assert forged["page_handler_reachable"] is False
    assert forged["relay_took_event"] is False
    assert forged["hostile"] == [
        {"ok": False, "error": "Command dialog|message not allowed by ACL"},
        {"ok": False, "error": "Command nope|nothing not found"},
    ]

    facilities = got["facilities"]
    assert facilities["alert_native"] and facilities["confirm_native"]
    assert facilities["notification_native"]
    assert facilities["permission_before"] != "granted"
    assert facilities["permission_after"] != "granted"

    # The local origin can be neither framed nor navigated to from the remote page.
    still = harness.wait_report(client, "remote", step="still-here")
    assert still["href"] == ORIGIN + "/refusals.html"
    assert not harness.found("driver-reached")


@pytest.fixture(scope="module")
def desktop(display):
    services = DesktopServices(display.env_for_clients, display.logdir)
    yield services
    services.stop()


def dialogs(display, client):
    """The client's windows other than its main window: its message boxes."""
    return [w.id for w in display.client_windows() if w.pid == client.pid and w.id != client.window]


def answer_dialog(display, client, key):
    box = client.wait_for(lambda: next(iter(dialogs(display, client)), None), "a message box")
    display.activate(box)
    client.wait_for(lambda: display.active_window() == box, "the message box to be active")
    display.keys(key)
    client.wait_for(lambda: box not in dialogs(display, client), "the message box to close")


def test_facilities_on_a_local_page(profile, harness, display, desktop):
    opened_log = register_url_handler(profile)
    client = start(profile, harness, go=LOCAL + "facilities.html")

    note = harness.wait_report(client, "facilities", step="notification")
    assert note["thrown"] == "Readonly property"
    assert note["before"] == "granted" and note["after"] == "granted"
    assert note["requested"] == "granted"
    assert note["shown"] == "show"
    shown = desktop.wait_calls("Notify")[-1]
    assert (shown["summary"], shown["body"]) == ("新消息", "你好")
    assert (shown["app"], shown["desktop_entry"]) == ("曜帆社区", "com.yaofan.community")

    links = harness.wait_report(client, "facilities", step="links")["results"]
    expected_opened = {
        "https://example.org/blank", "https://example.org/ctrl", "https://example.org/shift",
        "http://example.org/http", "mailto:someone@example.org", "tel:+8612345",
        "https://example.org/child", "https://example.org/shadow",
    }
    try:
        client.wait_for(lambda: set(opened_urls(opened_log)) >= expected_opened,
                        "the intercepted links to reach the default handler", timeout=20)
    except AssertionError:
        raise AssertionError(f"opened {opened_urls(opened_log)}, links {links}")
    assert set(opened_urls(opened_log)) == expected_opened
    assert len(opened_urls(opened_log)) == len(expected_opened)
    for name in ("plain https", "alt blank", "meta blank", "middle blank", "blank ftp",
                 "blank file", "blank javascript", "no href", "empty href"):
        assert links[name] is False, name   # left to the page's own default action

    # alert returns at once, while its box is still open.
    harness.wait_report(client, "facilities", step="alert-returned")
    client.wait_for(lambda: dialogs(display, client), "alert's message box")
    answer_dialog(display, client, "Return")

    harness.plan["step"] = "confirm"
    asked = harness.wait_report(client, "facilities", step="confirm-asked")
    assert asked["isPromise"] is True
    answer_dialog(display, client, "Return")
    assert harness.wait_report(client, "facilities", step="confirm", n=1)["answer"] is True
    harness.plan["step"] = "confirm again"
    answer_dialog(display, client, "Escape")
    assert harness.wait_report(client, "facilities", step="confirm", n=2)["answer"] is False


def test_late_answer_never_reaches_the_next_page(profile, harness, display):
    client = start(profile, harness, go=LOCAL + "late.html")
    harness.wait_report(client, "late-next", step="ready")
    client.wait_for(lambda: len(dialogs(display, client)) == 2, "both message boxes")
    first, second = sorted(dialogs(display, client))   # created in this order
    # Activated until it holds: the window manager may still focus the box mapped last.
    client.wait_for(lambda: display.activate(first) or display.active_window() == first,
                    "the first box to be active")
    display.keys("Return")   # OK: the answer of the page that has gone
    client.wait_for(lambda: first not in dialogs(display, client), "the first box to close")
    client.wait_for(lambda: display.activate(second) or display.active_window() == second,
                    "the second box to be active")
    display.keys("Escape")
    got = harness.wait_report(client, "late-next", step="answered")
    assert got["ok"] is False
    # Its own answer only (Cancel: false); the first page's OK (true) never arrives.
    assert [json.loads(a) for a in got["seen"]] == [{"id": 1, "ok": True, "value": False}]


def test_a_users_click_on_a_remote_blank_link_opens_the_default_handler(profile, harness, display):
    opened_log = register_url_handler(profile)
    client = start(profile, harness, go=ORIGIN + "/blank-link.html")
    harness.wait_report(client, "blank-link", step="ready")
    x, y = display.geometry(client.window).centre
    display.click(int(x), int(y))
    client.wait_for(lambda: opened_urls(opened_log), "the link to reach the default handler",
                    timeout=30)
    assert opened_urls(opened_log) == ["https://example.org/from-a-remote-page"]
    assert dialogs(display, client) == []   # and no window of the client's own
