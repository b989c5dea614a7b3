"""What the window adds to the pages it shows, as a browser does: keys and mouse buttons for the
history, reload and find, the print dialog only at the user's request, and a context menu that
sends links to the system instead of opening windows. Uses the test build whose landing page
hands over to the fake site on 127.0.0.1:47611."""

import base64
import re
import time

import pytest

from accessible_tree import focused, nodes
from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT, behind
from desktop_stubs import opened_urls, register_url_handler
from fake_site import ORIGIN, FakeSite
from test_site import SITE_GREEN

pytestmark = NEEDS_LOOPBACK_CLIENT

# A page of the site that reports each time it shows (a fresh load or from the history's cache)
# with a marker new on every load, and the keys it gets. Its text field keeps Ctrl+F for itself.
BROWSE_PAGE = """<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>browse</title></head>
<body style="background:#2a9d3a;margin:0;font:28px sans-serif">
<p>sail one, sail two, sail three <input id="own"></p>
<a href="{next}" style="display:block;height:75vh"></a>
<script>
const load = String(Math.random()).slice(2);
const report = (step, more) => fetch("/report?" + new URLSearchParams(
  Object.assign({step: step, href: location.href, load: load}, more)), {cache: "no-store"});
addEventListener("pageshow", () => report("shown"));
addEventListener("keydown", (e) => {
  if (e.target.id === "own" && e.ctrlKey && e.key === "f") {
    e.preventDefault();
    report("own-find");
  } else {
    report("key", {key: e.key});
  }
});
</script></body></html>
"""

# A page that asks to print at once and again every half second, and when it is clicked.
PRINT_PAGE = """<!doctype html>
<html><head><meta charset="utf-8"><title>print</title></head>
<body style="background:#2a9d3a;margin:0;height:100vh" onclick="window.print()">
<script>window.print(); setInterval(() => window.print(), 500);</script></body></html>
"""

REFUSED = "window.print() without a click or key press refused"


def browse_site():
    return FakeSite(link="/browse/1", pages={
        "/browse/1": BROWSE_PAGE.replace("{next}", "/browse/2"),
        "/browse/2": BROWSE_PAGE.replace("{next}", "/browse/3"),
        "/browse/3": BROWSE_PAGE.replace("{next}", "/browse/1"),
        "/print": PRINT_PAGE,
    })


@pytest.fixture
def site():
    s = browse_site()
    yield s
    s.stop()


def reports(site, step):
    return [r for r in site.snapshot()[1] if r.get("step") == step]


def click_page(display, client, button=1):
    x, y = display.geometry(client.window).centre
    display.click(int(x), int(y), button=button)


def wait_shown(site, client, count):
    """Waits for the `count`th showing of a browse page and returns its report."""
    return client.wait_for(lambda: reports(site, "shown")[count - 1:], f"page showing #{count}")[0]


def on_browse_page(site, client, display):
    """Starts at the site's root, which links to /browse/1, and follows its link twice."""
    site.wait_report(client, "stayed")
    click_page(display, client)
    assert wait_shown(site, client, 1)["href"] == ORIGIN + "/browse/1"
    click_page(display, client)
    assert wait_shown(site, client, 2)["href"] == ORIGIN + "/browse/2"


def find_bar(display, client):
    """The band above the page (whose top-left corner is green) in the window: the find bar, or
    None."""
    shot = display.screenshot(client.window)
    top = next((y for y in range(shot.height) if SITE_GREEN(shot.pixel(2, y))), 0)
    return shot.crop(0, 0, shot.width, top) if top >= 20 else None


def find_count(display, client):
    """The find bar's count of matches as read off the screen, or None."""
    bar = find_bar(display, client)
    field = bar and bar.bbox(lambda p: p == (255, 255, 255))
    if not field:
        return None
    x, _, w, _ = field   # the count is right of the field and its two buttons
    lines = bar.crop(x + w, 0, min(300, bar.width - x - w), bar.height).text()
    return next((line for line in lines if "处" in line), None)


def test_keys_and_buttons_go_through_history_and_reload(site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    on_browse_page(site, client, display)
    page2 = ORIGIN + "/browse/2"
    # input, the page shown afterwards, whether it is loaded again and past the cache
    steps = [
        (("key", "alt+Left"), ORIGIN + "/browse/1", False, False),
        (("key", "alt+Right"), page2, False, False),
        (("button", 8), ORIGIN + "/browse/1", False, False),
        (("button", 9), page2, False, False),
        (("key", "F5"), page2, True, False),
        (("key", "ctrl+r"), page2, True, False),
        (("key", "ctrl+F5"), page2, True, True),
        (("key", "ctrl+shift+r"), page2, True, True),
    ]
    for (kind, what), href, reload, past_cache in steps:
        before = reports(site, "shown")
        requests = len(site.snapshot()[0])
        if kind == "key":
            display.keys(what)
        else:
            click_page(display, client, button=what)
        shown = wait_shown(site, client, len(before) + 1)
        assert shown["href"] == href, (what, shown)
        if reload:
            assert shown["load"] != before[-1]["load"], (what, "the page was not loaded again")
            loads = [r for r in site.snapshot()[0][requests:] if r["path"] == "/browse/2"]
            assert len(loads) == 1, (what, loads)
            assert ("no-cache" in loads[0]["cache"]) == past_cache, (what, loads)
    client.assert_alive()


def test_find_bar_counts_matches_and_esc_gives_the_page_its_keys(site, profile, display):
    client = profile.start(LOOPBACK_CLIENT)
    on_browse_page(site, client, display)
    assert find_bar(display, client) is None

    # A text field that handles Ctrl+F itself keeps it.
    window = display.geometry(client.window)
    field = display.screenshot(client.window).bbox(lambda p: p == (255, 255, 255))
    assert field, "no text field on the page"
    x, y, w, h = field
    display.click(window.x + x + w // 2, window.y + y + h // 2)
    display.keys("ctrl+f")
    client.wait_for(lambda: reports(site, "own-find"), "the page to get its own Ctrl+F")
    assert find_bar(display, client) is None

    display.click(window.x + 4, window.y + 4)   # the page's margin: the field lets the focus go
    display.keys("ctrl+f")
    client.wait_for(lambda: find_bar(display, client), "the find bar")
    display.out("xdotool", "type", "--delay", "80", "sail", check=True)

    assert "共3处" in client.wait_for(lambda: find_count(display, client),
                                     "the number of matches in the find bar")

    display.keys("Escape")
    client.wait_for(lambda: find_bar(display, client) is None, "the find bar to close")
    display.keys("k")
    client.wait_for(lambda: [r for r in reports(site, "key") if r["key"] == "k"],
                    "the page to get the key typed after Esc")
    client.assert_alive()


def test_find_bar_caps_its_count_and_the_page_stays_responsive(site, profile, display):
    # 20,000 matches of one letter: counting and marking them all stops the page for minutes.
    site.pages["/"] = ("<!doctype html><html><body style='background:#2a9d3a;margin:0'>"
                       "<p>" + "a " * 20000 + "</p><script>setInterval(() => fetch('/report?"
                       "step=tick', {cache: 'no-store'}), 250);</script></body></html>")
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_for(lambda: reports(site, "tick"), "the page's timer")
    display.keys("ctrl+f")
    client.wait_for(lambda: find_bar(display, client), "the find bar")
    display.keys("a")
    text = client.wait_for(lambda: find_count(display, client), "the count in the find bar")
    assert "1000+" in text.replace(" ", ""), text
    ticks = len(reports(site, "tick"))
    # Within the polling bound, far below the minutes that marking every match took.
    client.wait_for(lambda: len(reports(site, "tick")) >= ticks + 4, "the page's timer to go on")
    client.assert_alive()


def test_context_menu_opens_a_link_with_the_default_handler(site, profile, display):
    opened_log = register_url_handler(profile)
    client = profile.start(LOOPBACK_CLIENT)
    on_browse_page(site, client, display)
    shown = len(reports(site, "shown"))

    click_page(display, client, button=3)
    client.wait_for(lambda: display.popup_menus(client.pid), "the context menu")
    # The engine's "Open Link" first, then the entry that takes the new window's place.
    display.keys("Down", "Down", "Return")
    client.wait_for(lambda: opened_urls(opened_log), "the link to reach the default handler")
    assert opened_urls(opened_log) == [ORIGIN + "/browse/3"]
    time.sleep(1)   # a window or a navigation would have had its time
    assert [w.id for w in display.client_windows() if w.pid == client.pid] == [client.window]
    assert len(reports(site, "shown")) == shown, "the window followed the link itself"
    client.assert_alive()


def test_fullscreen_from_a_click_says_how_to_leave_it(site, profile, display):
    site.pages["/"] = ("<!doctype html><html><body style='background:#2a9d3a;margin:0;"
                       "height:100vh' onclick='document.documentElement.requestFullscreen()'>"
                       "<script>fetch('/report?step=shown')</script></body></html>")
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_for(lambda: reports(site, "shown"), "the page")

    def hint():
        shot = display.screenshot(client.window)
        lines = shot.crop(0, 0, shot.width, min(200, shot.height)).text()
        return next((line for line in lines if "退出全屏" in line.replace(" ", "")), None)
    click_page(display, client)
    assert "Esc" in client.wait_for(hint, "the hint in fullscreen")
    client.wait_for(lambda: hint() is None, "the hint to go after a few seconds")
    client.assert_alive()


# A 1 × 1 PNG.
PNG_1PX = ("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5"
           "ErkJggg==")


def test_a_data_image_downloads_from_the_context_menu_under_a_plain_name(site, profile, display):
    site.pages["/"] = ("<!doctype html><html><body style='margin:0'>"
                       f"<img src='data:image/png;base64,{PNG_1PX}' style='width:100vw;"
                       "height:100vh;display:block'><script>fetch('/report?step=shown')</script>"
                       "</body></html>")
    client = profile.start(LOOPBACK_CLIENT)
    client.wait_for(lambda: reports(site, "shown"), "the page with the image")
    click_page(display, client, button=3)
    client.wait_for(lambda: display.popup_menus(client.pid), "the context menu")
    display.keys("Down", "Return")   # the first entry: 下载图片
    folder = profile.home / "Downloads"
    saved = client.wait_for(lambda: folder.is_dir() and [p.name for p in folder.iterdir()
                                                         if not p.name.startswith(".")],
                            "the image in the Downloads folder")
    assert saved == ["图片.png"], saved
    assert (folder / "图片.png").read_bytes() == base64.b64decode(PNG_1PX)
    client.assert_alive()


def test_a_page_prints_only_from_a_click_and_once_per_click(site, profile, display):
    site.link = "/print"
    client = profile.start(LOOPBACK_CLIENT)
    site.wait_report(client, "stayed")
    click_page(display, client)   # to /print, which asks to print at once and on a timer

    def refusals(count):
        return client.output().count(REFUSED) >= count
    client.wait_for(lambda: refusals(3), "the page's print requests to be refused")
    windows = lambda: [w.id for w in display.client_windows() if w.pid == client.pid]  # noqa
    assert windows() == [client.window], "a print dialog opened without the user"

    click_page(display, client)   # the user's click: one dialog
    dialog = client.wait_for(lambda: [w for w in windows() if w != client.window],
                             "the print dialog")[0]
    display.activate(dialog)
    display.keys("Escape")
    client.wait_for(lambda: windows() == [client.window], "the print dialog to close")
    # The timer asks again after Esc: refused, no dialog.
    seen = client.output().count(REFUSED)
    client.wait_for(lambda: refusals(seen + 2), "the timer's requests after Esc to be refused")
    assert windows() == [client.window]
    client.assert_alive()


RETRY = ("push button", "重新连接")
FIELD = ("text", "在页面中查找")
NO_ELEMENT = None   # the page has the focus, none of its elements does


def test_tab_cycles_through_the_page_shown_and_the_find_bar(profile, display):
    """With the site down, the landing page shows over the site's view, which stays mapped
    beneath it: the keys never take the focus there, and assistive technology names what has
    it."""
    client = profile.launch(LOOPBACK_CLIENT, NO_AT_BRIDGE=None)   # the accessibility bus on
    client.wait_window()
    client.wait_painted()
    env = profile.env(NO_AT_BRIDGE=None)

    def focus():
        node = focused(nodes(env, client.pid))
        return node and (node.role, node.name)

    def between_checks(keys: int):
        """Waits until the page's next check is far enough away for `keys` presses, each read
        back through the accessibility bus, which takes a second or more on a loaded machine:
        the button, disabled while a check runs, takes no focus then. The page's pauses grow
        from 5 s to 30 s, so a long wait comes after a few checks."""
        def calm():
            texts = [n.text for n in nodes(env, client.pid) if n.role == "panel"]
            wait = next((re.search(r"(\d+) 秒后自动重试", t) for t in texts if "秒后" in t), None)
            return ((wait and int(wait.group(1)) >= 2 * keys + 2)
                    or any("断开网络" in t for t in texts))
        client.wait_for(calm, "a pause between the landing page's checks")

    # key, what has the focus afterwards; each row runs within one pause between checks
    rows = [
        [("Tab", RETRY), ("Tab", NO_ELEMENT), ("Tab", RETRY), ("Tab", NO_ELEMENT)],
        [("shift+Tab", RETRY), ("shift+Tab", NO_ELEMENT), ("shift+Tab", RETRY)],
        [("ctrl+f", FIELD), ("Tab", ("push button", "上一个")), ("Tab", ("push button", "下一个")),
         ("Tab", ("push button", "关闭"))],
        [("Tab", RETRY), ("Tab", FIELD), ("shift+Tab", NO_ELEMENT), ("shift+Tab", RETRY),
         ("shift+Tab", ("push button", "关闭"))],
        [("ctrl+f", FIELD), ("Escape", NO_ELEMENT), ("Tab", RETRY), ("Tab", NO_ELEMENT)],
    ]
    for row in rows:
        between_checks(len(row))
        for key, wanted in row:
            before = focus()
            display.keys(key)
            if wanted is NO_ELEMENT:
                reached = lambda: focus() != before and focus() is None   # noqa: E731
            else:
                reached = lambda: focus() == wanted   # noqa: E731
            try:
                client.wait_for(reached, f"{key} to move the focus", timeout=15)
            except AssertionError:
                raise AssertionError(f"row {rows.index(row)}, after {key}: {wanted} wanted, {focus()} has the focus; "
                                     f"{[n for n in nodes(env, client.pid) if n.focused]}")
    client.assert_alive()


def test_the_page_shown_gets_the_keys_after_a_hand_over_and_after_activation(profile, display,
                                                                           other_window):
    """No click first: the site that took the landing page's place has the keyboard focus, and
    has it again when the window is activated after another one."""
    site = FakeSite(pages={"/": BROWSE_PAGE.replace("{next}", "/browse/2")})
    site.stop()
    try:
        client = profile.start(LOOPBACK_CLIENT)
        client.wait_painted()   # the landing page, until the site answers
        site.start()
        client.wait_for(lambda: reports(site, "shown"), "the site to take the landing page's place")

        def typed(key):
            display.keys(key)
            client.wait_for(lambda: [r for r in reports(site, "key") if r["key"] == key],
                            f"the site's page to get {key!r}")
        client.wait_for(lambda: display.active_window() == client.window, "the window to be active")
        typed("k")
        behind(display, client, other_window)
        display.activate(client.window)
        client.wait_for(lambda: display.active_window() == client.window, "the window to be active")
        typed("j")
        client.assert_alive()
    finally:
        site.stop()


def test_the_page_keeps_its_minimum_size_below_the_find_bar(site, profile, display):
    """The window's minimum of 980 x 640 is the page's: the find bar comes on top of it."""
    client = profile.start(LOOPBACK_CLIENT)
    on_browse_page(site, client, display)
    display.click(*(lambda w: (w.x + 4, w.y + 4))(display.geometry(client.window)))
    display.keys("ctrl+f")
    client.wait_for(lambda: find_bar(display, client), "the find bar")
    display.resize(client.window, 600, 400)

    def page_size():
        shot = display.screenshot(client.window)
        x, y, w, h = shot.bbox(SITE_GREEN)
        return w, h
    client.wait_for(lambda: page_size()[1] < 820, "the window to shrink", timeout=15)
    bar = find_bar(display, client)
    assert bar is not None and bar.height >= 20
    assert page_size() == (980, 640), page_size()
    client.assert_alive()
