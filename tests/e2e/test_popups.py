"""Windows that a page opens by script, and the origin bar, against the fake community site and a
sign-in provider of the tests' own on a second loopback origin: a member signs in by a popup (one
click) and by redirect; a window that no click opened does not open; a popup's page gets no
native command and no local page; quitting with a popup open keeps the session. Uses the test
build whose landing page probes the fake site."""

from __future__ import annotations

import os
import re
import signal
import time

import pytest

from conftest import LOOPBACK_CLIENT, NEEDS_LOOPBACK_CLIENT, TITLE
from desktop_stubs import opened_urls, register_url_handler
from fake_site import ORIGIN as SITE
from fake_site import FakeSite
from image import near
from sign_in_provider import CONSENT_BLUE, MEMBER, SignInProvider
from sign_in_provider import ORIGIN as PROVIDER
from test_engine_end import kill_engine

pytestmark = NEEDS_LOOPBACK_CLIENT

SITE_GREEN = near("#2a9d3a", 4)
PROVIDER_BLUE = near(CONSENT_BLUE, 4)
NO_GESTURE = "a page opens a window only from a user's click or key press, one per press"

# The site's pages. Each reports to the site what it sees; the home page is three strips: a popup
# sign-in, a popup sign-in through the provider's consent page, and a sign-in by redirect.
SIGN_IN_SCRIPT = """
const PROVIDER = "%PROVIDER%";
const SITE = location.origin;
const CALLBACK = SITE + "/callback";
function report(step, extra) {
  const q = new URLSearchParams(Object.assign(
    { step, href: location.href, cookie: document.cookie }, extra || {}));
  return fetch("/report?" + q.toString(), { cache: "no-store" });
}
function b64url(bytes) {
  return btoa(String.fromCharCode(...bytes)).replace(/\\+/g, "-").replace(/\\//g, "_")
    .replace(/=+$/, "");
}
async function pkce() {
  const verifier = b64url(crypto.getRandomValues(new Uint8Array(32)));
  const hash = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return { verifier, challenge: b64url(new Uint8Array(hash)),
           state: b64url(crypto.getRandomValues(new Uint8Array(12))) };
}
function authorizeUrl(p, consent) {
  const q = new URLSearchParams({ response_type: "code", client_id: "community",
    redirect_uri: CALLBACK, code_challenge: p.challenge, code_challenge_method: "S256",
    state: p.state });
  if (consent) q.set("prompt", "consent");
  return PROVIDER + "/authorize?" + q.toString();
}
async function exchange(code, verifier) {
  const answer = await fetch(PROVIDER + "/token", { method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ grant_type: "authorization_code", code, redirect_uri: CALLBACK,
                                client_id: "community", code_verifier: verifier }) });
  if (!answer.ok) throw new Error("token refused: " + await answer.text());
  return answer.json();
}
function signedIn(token, flow) {
  document.cookie = "member=" + token.member + "; max-age=864000; path=/";
  return report("signed-in", { member: token.member, flow });
}
"""

HOME = """<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>fake community site</title></head>
<body style="margin:0;background:#2a9d3a">
<div id="popup" style="height:33vh"></div><div id="consent" style="height:33vh"></div>
<div id="redirect" style="height:34vh"></div>
<script>%SCRIPT%
let flow = null, popup = null;
pkce().then((p) => { flow = p; report("home"); });
function openSignIn(consent) {
  popup = window.open(authorizeUrl(flow, consent), "sign-in", "width=480,height=560");
  report("opened", { opened: String(!!popup) });
}
document.getElementById("popup").onclick = () => openSignIn(false);
document.getElementById("consent").onclick = () => openSignIn(true);
document.getElementById("redirect").onclick = () => {
  sessionStorage.setItem("sign-in", JSON.stringify(flow));
  location.assign(authorizeUrl(flow, true));
};
window.addEventListener("message", async (event) => {
  if (event.origin !== SITE || event.source !== popup || event.data.state !== flow.state) return;
  try {
    signedIn(await exchange(event.data.code, flow.verifier), "popup");
  } catch (error) { report("failed", { why: String(error) }); }
});
</script></body></html>
"""

CALLBACK = """<!doctype html>
<html><head><meta charset="utf-8"><title>signing in</title></head>
<body style="margin:0;background:#2a9d3a"><script>%SCRIPT%
const answer = new URLSearchParams(location.search);
if (window.opener) {
  window.opener.postMessage({ code: answer.get("code"), state: answer.get("state") }, SITE);
  window.close();
} else {
  const flow = JSON.parse(sessionStorage.getItem("sign-in") || "null");
  if (!flow || flow.state !== answer.get("state")) report("failed", { why: "state" });
  else exchange(answer.get("code"), flow.verifier).then((t) => signedIn(t, "redirect"),
                                                      (e) => report("failed", { why: String(e) }));
}
</script></body></html>
"""

# Opens windows with no click at all, and offers a _blank link over the whole page.
NO_CLICK = """<!doctype html>
<html><head><meta charset="utf-8"><title>no click</title></head>
<body style="margin:0;background:#2a9d3a">
<a id="out" href="https://example.org/elsewhere" target="_blank"
   style="display:block;height:100vh"></a>
<script>%SCRIPT%
const first = window.open(PROVIDER + "/authorize?from=load", "x", "width=400,height=400");
setTimeout(() => {
  const later = window.open(PROVIDER + "/authorize?from=timer");
  report("no-click", { first: String(!!first), later: String(!!later) });
}, 300);
</script></body></html>
"""

# The top half opens the local origin in a popup and then, from the same click, a page of the
# provider; the bottom half opens the provider's probing page.
LOCAL_OPENER = """<!doctype html>
<html><head><meta charset="utf-8"><title>openers</title></head>
<body style="margin:0;background:#2a9d3a">
<div id="local" style="height:50vh"></div><div id="probe" style="height:50vh"></div>
<script>%SCRIPT%
document.getElementById("local").onclick = () => {
  const local = window.open("yfapp://localhost/index.html");
  const after = window.open(PROVIDER + "/after", "", "width=400,height=300");
  report("local", { opened: String(!!local), after: String(!!after) });
};
document.getElementById("probe").onclick = () =>
  report("probe", { opened: String(!!window.open(PROVIDER + "/probe", "", "width=500,height=400")) });
report("openers");
</script></body></html>
"""

# On the provider's origin, in a popup: what a page there can reach.
PROBE = """<!doctype html>
<html><head><meta charset="utf-8"><title>probe</title></head>
<body style="margin:0;background:#2040c0"><script>
function post(body) {
  return fetch("/report", { method: "POST", body: JSON.stringify(body) });
}
const ownPopup = window.open("/probe-child");
const call = window.yfNative
  ? window.yfNative.call("app|version").then((v) => "answered " + v, (e) => "refused: " + e)
  : Promise.resolve("no yfNative");
call.then((result) => post({ step: "probe", call: result, popup: String(!!ownPopup),
                            opener: String(!!window.opener) }))
  .then(() => {
    setTimeout(() => post({ step: "still-here", href: location.href }), 1500);
    location.href = "yfapp://localhost/index.html";
  });
</script></body></html>
"""

# Opened after a refused window of the same click: reports and closes itself.
AFTER = """<!doctype html>
<html><head><meta charset="utf-8"><title>after</title></head><body><script>
fetch("/report", { method: "POST", body: JSON.stringify({ step: "after" }) })
  .then(() => window.close());
</script></body></html>
"""

# On the provider's origin, in the main window: reports the page's size as it changes.
SIZE = """<!doctype html>
<html><head><meta charset="utf-8"><title>size</title></head>
<body style="margin:0;background:#2040c0"><script>
function post() {
  fetch("/report", { method: "POST",
    body: JSON.stringify({ step: "size", width: innerWidth, height: innerHeight }) });
}
post();
addEventListener("resize", post);
</script></body></html>
"""

# On the provider's origin, in a popup: stops responding once, after it has reported.
SPIN = """<!doctype html>
<html><head><meta charset="utf-8"><title>spin</title></head>
<body style="margin:0;background:#2040c0"><script>
const first = !sessionStorage.getItem("spun");
sessionStorage.setItem("spun", "1");
fetch("/report", { method: "POST", body: JSON.stringify({ step: "spin", first }) })
  .then(() => { if (first) setTimeout(() => { for (;;) {} }, 100); });
</script></body></html>
"""

# A site page whose click opens the spinning page in a popup.
TO_SPIN = """<!doctype html>
<html><head><meta charset="utf-8"><title>to spin</title></head>
<body style="margin:0;background:#2a9d3a;height:100vh"><script>%SCRIPT%
report("home");
document.body.onclick = () => window.open(PROVIDER + "/spin", "", "width=400,height=300");
</script></body></html>
"""

# A site page that is one link to the provider's size page.
TO_SIZE = """<!doctype html>
<html><head><meta charset="utf-8"><title>to size</title></head>
<body style="margin:0"><script>%SCRIPT%report("home");</script>
<a href="%PROVIDER%/size" style="display:block;height:100vh;background:#2a9d3a"></a>
</body></html>
"""


@pytest.fixture
def provider():
    p = SignInProvider(pages={"/probe": PROBE, "/after": AFTER, "/size": SIZE, "/spin": SPIN})
    yield p
    p.stop()


@pytest.fixture
def sign_in_site():
    fill = lambda page: page.replace("%SCRIPT%", SIGN_IN_SCRIPT).replace(  # noqa: E731
        "%PROVIDER%", PROVIDER)
    s = FakeSite(pages={"/": fill(HOME), "/callback": fill(CALLBACK),
                        "/no-click": fill(NO_CLICK), "/openers": fill(LOCAL_OPENER),
                        "/to-size": fill(TO_SIZE), "/to-spin": fill(TO_SPIN)})
    yield s
    s.stop()


def windows_of(display, client):
    return [w for w in display.client_windows() if w.pid == client.pid]


def strip(display, client, which: int, of: int = 3):
    """The middle of strip `which` of `of` horizontal strips of the main window."""
    g = display.geometry(client.window)
    return int(g.x + g.width / 2), int(g.y + g.height * (which + 0.5) / of)


def reports(site, step):
    return [r for r in site.snapshot()[1] if r.get("step") == step]


def start_home(profile, site):
    client = profile.start(LOOPBACK_CLIENT)
    site.wait_report(client, "home")
    return client


def popup_of(display, client):
    def found():
        others = [w for w in windows_of(display, client) if w.id != client.window]
        return others[0] if others else None
    return client.wait_for(found, "the popup window")


def bar_height(shot, page_colour) -> int:
    """The rows at the top of the window above the first row of the page's colour."""
    for y in range(shot.height):
        if page_colour(shot.pixel(shot.width // 2, y)):
            return y
    return shot.height


def test_one_click_signs_in_through_a_popup_and_leaves_one_window(profile, sign_in_site,
                                                                  provider, display):
    client = start_home(profile, sign_in_site)
    display.click(*strip(display, client, 0))
    signed = sign_in_site.wait_report(client, "signed-in")[0]
    assert signed["member"] == MEMBER and signed["flow"] == "popup", signed
    assert reports(sign_in_site, "opened")[0]["opened"] == "true"
    requests, _, refusals = provider.snapshot()
    assert [r for r in requests if r.startswith("/authorize")], requests
    assert len(provider.tokens) == 1 and not refusals, refusals
    # The popup closed itself once it had handed the code to its opener.
    client.wait_for(lambda: [w.id for w in windows_of(display, client)] == [client.window],
                    "the popup to close")
    assert "refused" not in client.output(), client.output()


def test_a_popup_is_transient_centred_sized_and_titled_by_its_page(profile, sign_in_site,
                                                                  provider, display):
    client = start_home(profile, sign_in_site)
    main = display.geometry(client.window)
    display.click(*strip(display, client, 1))
    popup = popup_of(display, client)
    client.wait_for(lambda: popup_of(display, client).title.startswith("127.0.0.1:47613 — "),
                    "the popup's title")
    assert popup_of(display, client).title == "127.0.0.1:47613 — 登录到曜帆社区"
    transient = display.prop(popup.id, "WM_TRANSIENT_FOR")
    assert re.search(r"window id # (0x[0-9a-f]+)", transient), transient
    assert int(re.search(r"0x[0-9a-f]+", transient).group(0), 16) == client.window
    g = display.geometry(popup.id)
    assert (g.width, g.height) == (480, 560), g
    assert abs(g.centre[0] - main.centre[0]) <= 30 and abs(g.centre[1] - main.centre[1]) <= 40, \
        (g, main)
    shot = display.screenshot(popup.id)
    shot.save(display.logdir / "popup.png")
    assert shot.count(PROVIDER_BLUE) > shot.width * shot.height // 2
    # The user consents in the popup; it closes, and the member is signed in.
    display.click(*g.centre)
    signed = sign_in_site.wait_report(client, "signed-in")[0]
    assert signed["flow"] == "popup", signed
    client.wait_for(lambda: len(windows_of(display, client)) == 1, "the popup to close")
    # Closed by the user: the window goes and the client stays.
    display.click(*strip(display, client, 1))
    display.close(popup_of(display, client).id)
    client.wait_for(lambda: len(windows_of(display, client)) == 1, "the popup to close")
    client.assert_alive()


def test_a_redirect_sign_in_shows_the_origin_bar_off_the_site(profile, sign_in_site, provider,
                                                             display):
    client = start_home(profile, sign_in_site)
    client.wait_for(lambda: bar_height(display.screenshot(client.window), SITE_GREEN) == 0,
                    "the site's page filling the window")

    def on_provider():
        shot = display.screenshot(client.window)
        return shot if shot.count(PROVIDER_BLUE) > shot.width * shot.height // 2 else None
    display.click(*strip(display, client, 2))
    shot = client.wait_for(on_provider, "the provider's consent page")
    shot.save(display.logdir / "origin-bar.png")
    height = bar_height(shot, PROVIDER_BLUE)
    assert 16 <= height <= 60, height
    text = " ".join(shot.crop(0, 0, shot.width, height).text(lang="chi_sim+eng"))
    assert "127.0.0.1:47613" in text and "连接不安全" in text and "返回社区" in text, text

    # Back to the community: the last page of the site, and the bar goes.
    g = display.geometry(client.window)
    display.click(g.x + g.width - 45, g.y + height // 2)
    sign_in_site.wait_report(client, "home", count=2)
    client.wait_for(lambda: bar_height(display.screenshot(client.window), SITE_GREEN) == 0,
                    "the bar to go on the site")

    display.click(*strip(display, client, 2))
    client.wait_for(on_provider, "the provider's consent page again")
    display.click(*g.centre)   # 同意
    signed = sign_in_site.wait_report(client, "signed-in")[0]
    assert signed["flow"] == "redirect" and signed["member"] == MEMBER, signed
    assert signed["href"].startswith(SITE + "/callback?"), signed
    client.wait_for(lambda: bar_height(display.screenshot(client.window), SITE_GREEN) == 0,
                    "the bar to go back on the site")
    assert len(windows_of(display, client)) == 1


@pytest.mark.parametrize("bar_first", [True, False],
                         ids=["the bar shown, then the window shrunk", "the bar on a small window"])
def test_the_page_keeps_its_minimum_size_below_the_origin_bar(profile, sign_in_site, provider,
                                                              display, bar_first):
    """The window's minimum of 980 x 640 is the page's: the origin bar comes on top of it."""
    sign_in_site.pages["/"] = sign_in_site.pages["/to-size"]
    client = start_home(profile, sign_in_site)

    def sizes():
        return [(r["width"], r["height"]) for r in provider.snapshot()[1] if r["step"] == "size"]

    def shrink():
        display.resize(client.window, 600, 400)
        client.wait_for(lambda: display.geometry(client.window).height < 820,
                        "the window to shrink", timeout=15)

    if not bar_first:
        shrink()
    display.click(*strip(display, client, 0, 1))
    provider.wait_report(client, "size")
    client.wait_for(lambda: bar_height(display.screenshot(client.window), PROVIDER_BLUE) >= 16,
                    "the origin bar")
    if bar_first:
        shrink()
    client.wait_for(lambda: sizes()[-1][1] < 820, "the page at the smaller size", timeout=15)
    bar = bar_height(display.screenshot(client.window), PROVIDER_BLUE)
    assert bar >= 16, bar
    client.wait_for(lambda: sizes()[-1] == (980, 640), f"the page at 980 x 640: {sizes()}",
                    timeout=5)
    g = display.geometry(client.window)
    assert (g.width, g.height) == (980, 640 + bar), g


def test_nothing_opens_without_a_click_and_a_blank_link_goes_to_the_browser(
        profile, sign_in_site, provider, display):
    log = register_url_handler(profile)
    sign_in_site.pages["/"] = sign_in_site.pages["/no-click"]
    client = profile.start(LOOPBACK_CLIENT)
    report = sign_in_site.wait_report(client, "no-click")[0]
    assert report["first"] == "false" and report["later"] == "false", report
    assert client.output().count(NO_GESTURE) == 2, client.output()
    assert not [r for r in provider.snapshot()[0] if r.startswith("/authorize")]
    # A user's click on a link aimed at a new window opens it in the default browser, as before.
    display.click(*strip(display, client, 0, 1))
    client.wait_for(lambda: opened_urls(log), "the link in the default browser")
    assert opened_urls(log) == ["https://example.org/elsewhere"]
    assert [w.id for w in windows_of(display, client)] == [client.window]


def test_a_popup_reaches_no_local_page_and_no_command(profile, sign_in_site, provider, display):
    sign_in_site.pages["/"] = sign_in_site.pages["/openers"]
    client = profile.start(LOOPBACK_CLIENT)
    sign_in_site.wait_report(client, "openers")
    display.click(*strip(display, client, 0, 2))
    local = sign_in_site.wait_report(client, "local")[0]
    assert local["opened"] == "false", local
    assert "refused to open a window on yfapp://localhost/index.html: the client's own pages " \
        "open in no popup" in client.output()
    # The refused window left the click its turn: the next window of the same click opens.
    assert local["after"] == "true", local
    provider.wait_report(client, "after")
    client.wait_for(lambda: len(windows_of(display, client)) == 1, "the second window to close")

    display.click(*strip(display, client, 1, 2))
    assert sign_in_site.wait_report(client, "probe")[0]["opened"] == "true"
    probe = provider.wait_report(client, "probe")
    assert probe["call"] == "refused: Command app|version not allowed by ACL", probe
    assert probe["opener"] == "true", probe
    assert probe["popup"] == "false", probe   # its own popups: none without a click
    still = provider.wait_report(client, "still-here")
    assert still["href"] == PROVIDER + "/probe", still
    assert client.output().count(NO_GESTURE) == 1, client.output()
    popup = popup_of(display, client)
    assert popup.title == "127.0.0.1:47613 — probe"
    assert len(windows_of(display, client)) == 2


def test_quitting_with_a_popup_open_ends_with_0_and_keeps_the_session(profile, sign_in_site,
                                                                      provider, display):
    client = start_home(profile, sign_in_site)
    display.click(*strip(display, client, 0))
    sign_in_site.wait_report(client, "signed-in")
    client.wait_for(lambda: len(windows_of(display, client)) == 1, "the popup to close")
    display.click(*strip(display, client, 1))   # a popup that stays, on the consent page
    popup_of(display, client)
    os.kill(client.pid, signal.SIGTERM)   # logout, as 退出
    assert client.wait_exit() == 0, client.output()
    assert not windows_of(display, client)

    again = profile.start(LOOPBACK_CLIENT)
    home = sign_in_site.wait_report(again, "home", count=2)[1]
    assert f"member={MEMBER}" in home["cookie"].split("; "), home
    assert [w.title for w in windows_of(display, again)] == [TITLE]


def test_a_popup_closes_when_the_engine_process_it_shares_with_its_opener_ends(
        profile, sign_in_site, provider, display):
    client = start_home(profile, sign_in_site)
    display.click(*strip(display, client, 1))   # a popup that stays, on the consent page
    popup_of(display, client)
    # One process: the popup's page lives in its opener's.
    assert len(kill_engine(client)) == 1
    client.wait_for(lambda: [w.id for w in windows_of(display, client)] == [client.window],
                    "the popup to close")
    assert client.output().count("the engine process of a popup window's page ended: the popup "
                                 "window closes") == 1, client.output()
    # The main window comes back to the site, as after any end of its engine process.
    sign_in_site.wait_report(client, "home", count=2)
    client.assert_alive()


def test_the_main_window_comes_back_when_a_popup_that_did_not_respond_is_loaded_again(
        profile, sign_in_site, provider, display):
    """The popup's page shares its opener's engine process: ending it for the popup, on the user's
    word, takes the main window's page too, which then comes back as after any end."""
    sign_in_site.pages["/"] = sign_in_site.pages["/to-spin"]
    client = start_home(profile, sign_in_site)
    display.click(*strip(display, client, 0, of=1))
    popup = popup_of(display, client).id
    provider.wait_report(client, "spin")
    time.sleep(0.5)  # the loop starts 100 ms after the report
    # The engine finds out that a page does not respond when it gets no answer to an event.
    display.activate(popup)
    client.wait_for(lambda: display.active_window() == popup, "the popup to be active")
    display.keys("a")

    def popups_question():
        asked = [w.id for w in windows_of(display, client) if w.id not in (client.window, popup)]
        return next((q for q in asked if hex(popup)[2:] in display.prop(q, "WM_TRANSIENT_FOR")),
                    None)
    question = client.wait_for(popups_question, "the popup's question", timeout=60)
    display.activate(question)
    client.wait_for(lambda: display.active_window() == question, "the question to be active")
    display.keys("alt+r")
    # The main window's page, gone with the process, comes back; the popup's page loads again.
    sign_in_site.wait_report(client, "home", count=2)
    assert "with the popup window's page that shared it and did not respond" in client.output()
    client.assert_alive()
