"""A page that stops responding (a loop that never ends): the client asks the user, after a while
without a break, whether to wait or to load the page again, and ends the page's engine process
only on that word; when the client ends, the spinning process ends with it. Uses the client built
with the test pages and the loopback harness."""

from __future__ import annotations

import os
import signal
import time

import pytest

from harness import LOCAL, Harness
from test_page_boundary import TEST_PAGES_CLIENT, web_processes

ASK_AFTER = 10  # UnresponsivePage::kAskAfter
# The engine's flag turns after a few seconds without an answer; the question then comes after
# the stretch. Generous for a loaded machine.
QUESTION_WAIT = 60


@pytest.fixture(scope="module")
def harness():
    h = Harness()
    yield h
    h.stop()


def questions(display, client):
    return [w.id for w in display.client_windows() if w.pid == client.pid and w.id != client.window]


def spinning(profile, harness, display):
    """The client with the spinning page, once the user has typed into it: the engine finds out
    that a page does not respond when it gets no answer to an event, as a user's key."""
    harness.set_plan(go=LOCAL + "spinning.html")
    client = profile.launch(TEST_PAGES_CLIENT)
    client.wait_window()
    harness.wait_report(client, "spinning", round=1)
    processes = client.wait_for(lambda: set(web_processes(client.pid)), "the web process")
    time.sleep(0.5)  # the loop starts 100 ms after the report
    display.activate(client.window)
    client.wait_for(lambda: display.active_window() == client.window, "the window to be active")
    display.keys("a", "F5")
    return client, processes


def answer(display, client, question, keys):
    display.activate(question)
    client.wait_for(lambda: display.active_window() == question, "the question to be active")
    display.keys(keys)
    client.wait_for(lambda: question not in questions(display, client), "the question to close")


def test_a_spinning_page_is_asked_about_and_loaded_again_on_the_users_word(profile, harness,
                                                                            display):
    client, processes = spinning(profile, harness, display)
    started = time.monotonic()  # the engine notices some seconds after the keys
    question = client.wait_for(lambda: next(iter(questions(display, client)), None),
                               "the question about the page", timeout=QUESTION_WAIT)
    assert time.monotonic() - started >= ASK_AFTER - 1, "asked before the page stayed busy long"
    # Asked, not ended: the same process still runs the page.
    assert set(web_processes(client.pid)) == processes
    assert harness.found("spinning", round=2) == []
    answer(display, client, question, "alt+r")
    harness.wait_report(client, "spinning", round=2)
    assert not set(web_processes(client.pid)) & processes, "the spinning process lives on"
    assert "the user chose to load it again" in client.output()
    client.assert_alive()


def test_waiting_asks_again_after_another_stretch_and_the_process_ends_with_the_client(
        profile, harness, display):
    client, processes = spinning(profile, harness, display)
    question = client.wait_for(lambda: next(iter(questions(display, client)), None),
                               "the question about the page", timeout=QUESTION_WAIT)
    answer(display, client, question, "alt+w")
    waited = time.monotonic()
    again = client.wait_for(lambda: next(iter(questions(display, client)), None),
                            "the question again", timeout=QUESTION_WAIT)
    assert time.monotonic() - waited >= ASK_AFTER - 1
    assert again and set(web_processes(client.pid)) == processes
    assert harness.found("spinning", round=2) == []

    os.kill(client.pid, signal.SIGTERM)
    assert client.wait_exit() == 0, client.output()
    # The spinning process went with the client, not seconds later.
    deadline = time.monotonic() + 3
    while any(os.path.exists(f"/proc/{pid}") and _running(pid) for pid in processes):
        assert time.monotonic() < deadline, "the spinning web process outlived the client"
        time.sleep(0.1)


def _running(pid: int) -> bool:
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False
