'use strict';
// Automatic retries, the countdown, the retry button and the online/offline events.

const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, until, countdown, HOME, T0, TEXT } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => env.site.reset());

const statusWrites = async (p) => (await p.writes('status')).map((w) => ({ text: w.text, t: w.t - T0 }));
const probes = () => env.site.of('probe');

/** Makes every check fail through the site: fetch refused, favicon missing. */
function siteDown() { Object.assign(env.site, { probe: 'reset', favicon: 'missing' }); }

async function untilStatus(p, text) {
  await until(async () => (await p.text('status')) === text, `status "${text}"`);
}

test('without a network the checks back off 5, 8, 12.8, 20.48, 30, 30 s and the countdown never shows 0', async () => {
  const p = await env.open({ clock: 'paused', onLine: false });
  const waits = [5000, 8000, 12800, 20480, 30000, 30000];
  // Expected status writes: each wait's countdown from round(wait / 1000) down to 1, one per second;
  // the next countdown starts exactly when the wait ends.
  const expected = [{ text: TEXT.checking, t: 0 }];
  let start = 0;
  for (const wait of waits) {
    const n = Math.round(wait / 1000);
    for (let k = 0; k < n; k++) expected.push({ text: countdown(n - k), t: start + k * 1000 });
    start += wait;
  }
  expected.push({ text: countdown(30), t: start });
  await p.clock.runFor(start);
  assert.deepEqual(await statusWrites(p), expected);
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.noNetwork, status: countdown(30), last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  assert.deepEqual(env.site.requests, [], 'no request is sent while the engine reports no network');
  assert.deepEqual(p.requests, [p.url]);

  // The network comes back: the online event checks at once and hands over.
  await p.setOnLine(true);
  await p.fire('online');
  await p.page.waitForURL(HOME);
  await p.close();
});

test('an automatic check shows the busy state and keeps the last countdown text', async () => {
  Object.assign(env.site, { probe: 'hang', favicon: 'missing' });
  const p = await env.open({ clock: 'paused' });
  await p.clock.runFor(3500);
  await untilStatus(p, countdown(5));
  await p.clock.runFor(5000);
  await until(() => probes().length === 2, 'the automatic check');
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.idle, status: countdown(1), last: '',
    button: TEXT.busy, disabled: true, mode: '离线预览',
  });
  // The fetch probe URL is fixed per page load; the image probe's is taken afresh.
  assert.deepEqual(probes().map((r) => r.query), [String(T0), String(T0)]);
  await p.clock.runFor(3500);
  await until(() => env.site.of('favicon').length === 2, 'the second image probe');
  assert.deepEqual(env.site.of('favicon').map((r) => r.query), [String(T0 + 3500), String(T0 + 3500 + 5000 + 3500)]);
  await untilStatus(p, countdown(8));
  assert.equal(await p.text('retry'), TEXT.retry);
  await p.close();
});

test('the last-connected line is repainted by failed checks only, not by the countdown', async () => {
  Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
  // The record turns one hour old 8 s after start, in the middle of the first countdown.
  const p = await env.open({ clock: 'paused', storage: String(T0 - 3600e3 + 8000) });
  assert.equal(await p.text('last'), '上次连接：59 分钟前');
  await p.clock.runFor(3500);
  await until(() => env.site.of('favicon').length === 1, 'the image probe');
  await p.clock.runFor(2500); // 6 s: failed, repainted, still 59 minutes
  assert.equal(await p.text('last'), '上次连接：59 分钟前');
  await p.clock.runFor(4999); // 10.999 s: the countdown has run past the hour
  assert.equal(await p.text('status'), countdown(1));
  assert.equal(await p.text('last'), '上次连接：59 分钟前');
  await p.clock.runFor(1 + 3500); // the automatic check starts, its fetch probe is aborted
  await until(() => env.site.of('favicon').length === 2, 'the second image probe');
  await p.clock.runFor(2500);
  assert.equal(await p.text('last'), '上次连接：1 小时前');
  await p.close();
});

test('the retry button stops the countdown, checks with the button enabled and resets the back-off', async () => {
  const p = await env.open({ clock: 'paused', onLine: false });
  await p.clock.runFor(5000 + 2000); // two failures, the second countdown is at 6 of 8
  assert.equal(await p.text('status'), countdown(6));

  Object.assign(env.site, { probe: 'hang', favicon: 'missing' });
  await p.setOnLine(true);
  await p.click();
  await until(() => probes().length === 1, 'the manual check');
  await p.clock.runFor(3000);
  const during = await p.state();
  assert.equal(during.status, countdown(6), 'the countdown stopped where it stood');
  assert.equal(during.button, TEXT.retry);
  assert.equal(during.disabled, false);
  assert.equal(probes().length, 1, 'the cancelled retry did not fire');

  await p.clock.runFor(500); // the click's fetch probe is aborted, the favicon is missing
  await untilStatus(p, countdown(5));
  await p.close();
});

test('two quick clicks run two checks side by side and leave one countdown', async () => {
  siteDown();
  const p = await env.open({ clock: 'paused' });
  await untilStatus(p, countdown(5));
  env.site.reset();
  Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
  const images = (await p.images()).length;
  await p.click();
  await p.click();
  await until(() => probes().length === 2, 'both manual checks');
  assert.equal(await p.page.isEnabled('#retry'), true);
  await p.clock.runFor(3500);
  // Both image probes start at the same instant with the same URL; the engine may share one request.
  await until(async () => (await p.images()).length === images + 2, 'both image probes');
  await p.clock.runFor(2500); // both checks time out; attempts is 1, so the wait is 5 s
  const before = (await statusWrites(p)).length;
  await p.clock.runFor(4999);
  assert.deepEqual((await statusWrites(p)).slice(before - 1), [
    { text: countdown(5), t: 6000 }, { text: countdown(4), t: 7000 }, { text: countdown(3), t: 8000 },
    { text: countdown(2), t: 9000 }, { text: countdown(1), t: 10000 },
  ]);
  await p.close();
});

test('a burst of offline and online events: each online checks, each offline restarts the one countdown', async () => {
  siteDown();
  const p = await env.open({ clock: 'paused' });
  await untilStatus(p, countdown(5));
  Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
  for (const type of ['offline', 'online', 'offline', 'online', 'offline']) await p.fire(type);
  await until(() => probes().length === 3, 'a check per online event');
  // Three checks have counted: the wait is 12.8 s.
  assert.equal(await p.text('status'), countdown(13));
  assert.equal(await p.text('bar-title'), TEXT.offlineTitle);
  const before = (await statusWrites(p)).length;
  await p.clock.runFor(3000);
  assert.deepEqual((await statusWrites(p)).slice(before).map((w) => w.text), [12, 11, 10].map(countdown));
  await p.close();
});

test('the browser\'s own offline and online events are handled', async () => {
  siteDown();
  const p = await env.open({ clock: 'paused' });
  await untilStatus(p, countdown(5));
  await p.clock.runFor(2000);
  await p.context.setOffline(true);
  await until(async () => (await p.writes('status')).some((w) => w.text === TEXT.disconnected), 'the offline event');
  // Outside preview mode the countdown replaces the disconnect text at once, starting afresh.
  assert.equal(await p.text('status'), countdown(5));
  env.site.probe = 200;
  await p.context.setOffline(false);
  await p.page.waitForURL(HOME);
  await p.close();
});

test('a successful online check during a wait: the countdown keeps writing until the site replaces the page', async () => {
  siteDown();
  const p = await env.open({ clock: 'paused' });
  await untilStatus(p, countdown(5));
  await p.clock.runFor(1000);
  // The site answers the probe, but the first navigation to it does not commit (204).
  Object.assign(env.site, { probe: 200, home: 'nocontent' });
  await p.fire('online');
  await until(() => env.site.of('home').length === 1, 'the hand-over navigation');
  assert.equal(await p.text('bar-title'), TEXT.okTitle);
  assert.equal(await p.text('status'), TEXT.handingOver);
  await p.clock.runFor(1000);
  assert.equal(await p.text('status'), countdown(3), 'the pending retry still counts down');
  assert.equal(await p.text('bar-title'), TEXT.okTitle);
  // The pending retry fires, succeeds and replaces the location once more.
  env.site.home = 'ok';
  await p.clock.runFor(3000);
  await p.page.waitForURL(HOME);
  assert.equal(env.site.of('home').length, 2);
  assert.equal(env.site.of('probe').length, 3);
  await p.close();
});
