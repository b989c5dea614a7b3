"""Spell checking in the pages' text fields, in the language of the user's locale. Uses the test
build whose landing page hands over to the fake site on 127.0.0.1:47611."""

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT
from fake_site import FakeSite

pytestmark = NEEDS_LOOPBACK_CLIENT

# Two fields, one above the other, 200 px high each.
FIELDS_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>fields</title></head>
<body style="margin:0;background:#fff">
<textarea id="a" style="display:block;font:32px sans-serif;width:900px;height:200px;border:0;
  outline:0;color:#000;background:#fff"></textarea>
<textarea id="b" style="display:block;font:32px sans-serif;width:900px;height:200px;border:0;
  outline:0;color:#000;background:#fff"></textarea>
</body></html>
"""


def is_red(p):
    return p[0] > 180 and p[1] < 90 and p[2] < 90


def test_misspelled_words_are_marked_in_the_locales_language(profile, display):
    site = FakeSite(pages={"/": FIELDS_PAGE})
    try:
        client = profile.launch(LOOPBACK_CLIENT, LANG="en_US.UTF-8")
        client.wait_window()
        client.wait_for(lambda: [r for r in site.snapshot()[0] if r["path"] == "/"],
                        "the site's page")
        window = display.geometry(client.window)
        for top, text in [(0, "the world is the best "), (200, "the wrold is hte bset ")]:
            display.click(window.x + 100, window.y + top + 50)
            display.out("xdotool", "type", "--delay", "60", text, check=True)

        def marks(top):
            shot = display.screenshot(client.window)
            return shot.crop(0, top, 900, 200).count(is_red)
        client.wait_for(lambda: marks(200), "the misspelled words to be marked")
        assert marks(0) == 0, "correct words marked as misspelled"
        client.assert_alive()
    finally:
        site.stop()
