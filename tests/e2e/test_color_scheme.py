"""The desktop's colour scheme from the settings portal reaches the pages' prefers-color-scheme,
at start and while the client runs; without a portal GTK's theme decides. Uses the test build
whose landing page hands over to the fake site on 127.0.0.1:47611, with a site page that reports
the scheme it is shown in."""

import subprocess
from pathlib import Path

import pytest

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from fake_site import FakeSite

pytestmark = NEEDS_LOOPBACK_CLIENT

HERE = Path(__file__).resolve().parent
NO_PREFERENCE, PREFER_DARK, PREFER_LIGHT = 0, 1, 2

SCHEME_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>scheme</title></head><body><script>
const dark = matchMedia("(prefers-color-scheme: dark)");
const report = () => fetch("/report?" + new URLSearchParams(
  {step: "scheme", dark: String(dark.matches)}), {cache: "no-store"});
dark.addEventListener("change", report);
report();
</script></body></html>
"""


class SettingsPortal:
    """The stub portal process on the display's session bus."""

    def __init__(self, env: dict, logdir: Path, scheme: int):
        self.env = env
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", str(HERE / "settings_portal_stub.py"), str(scheme)], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=open(logdir / "settings-portal.err", "wb"), start_new_session=True)
        if self.proc.stdout.readline().decode().strip() != "ready":
            raise RuntimeError("the settings portal stub did not start: " +
                               (logdir / "settings-portal.err").read_text())

    def set_color_scheme(self, scheme: int):
        subprocess.run(["dbus-send", "--session", "--print-reply",
                        "--dest=org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                        "com.yaofan.test.Settings.SetColorScheme", f"uint32:{scheme}"],
                       env=self.env, check=True, capture_output=True, timeout=30)

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)


@pytest.fixture
def scheme_site():
    site = FakeSite(pages={"/": SCHEME_PAGE})
    yield site
    site.stop()


def schemes(site) -> list[str]:
    return [r["dark"] for r in site.snapshot()[1] if r.get("step") == "scheme"]


def test_the_pages_follow_the_portal_colour_scheme_as_it_changes(scheme_site, profile, display):
    portal = SettingsPortal(profile.env(), display.logdir, PREFER_DARK)
    try:
        client = profile.start(LOOPBACK_CLIENT)
        client.wait_for(lambda: "true" in schemes(scheme_site), "the page to be shown dark")
        # After a dark page only: the reports of the page as it changes, in order.
        for scheme, dark in [(PREFER_LIGHT, "false"), (PREFER_DARK, "true"),
                             (NO_PREFERENCE, "false")]:
            seen = len(schemes(scheme_site))
            portal.set_color_scheme(scheme)
            client.wait_for(lambda: schemes(scheme_site)[seen:] == [dark],
                            f"the page to follow the scheme {scheme}")
        client.assert_alive()
    finally:
        portal.stop()


def test_without_a_portal_the_pages_are_light(scheme_site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_for(lambda: schemes(scheme_site), "the page to report its scheme")
    assert schemes(scheme_site) == ["false"]
    client.assert_alive()
