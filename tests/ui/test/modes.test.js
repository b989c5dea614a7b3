'use strict';
// Preview, forced-offline and local-file modes, the query flags and the last-connected line.

const test = require('node:test');
const assert = require('node:assert/strict');
const { pathToFileURL } = require('node:url');
const { setup, until, countdown, HOME, KEY, PAGE_FILE, T0, TEXT } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => {
  env.site.reset();
  // A normal-mode check stays in flight, so that every mode is told apart by its first state.
  Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
});

const MODES = {
  preview: { mode: '预览模式', status: TEXT.preview, button: TEXT.retry, disabled: false, probes: 0 },
  offline: { mode: '离线预览', status: countdown(5), button: TEXT.retry, disabled: false, probes: 0 },
  normal: { mode: '离线预览', status: TEXT.checking, button: TEXT.busy, disabled: true, probes: 1 },
};

test('query flags select the mode only as whole, case-sensitive "name=1" parameters', async (t) => {
  const cases = [
    ['?preview=1', 'preview'],
    ['?a=b&preview=1', 'preview'],
    ['?preview=1&offline=1', 'preview'],
    ['?offline=1&preview=1', 'preview'],
    ['?preview=1-x', 'preview'],
    ['?preview=10', 'normal'],
    ['?xpreview=1', 'normal'],
    ['?Preview=1', 'normal'],
    ['?preview=1_', 'normal'],
    ['?offline=1', 'offline'],
    ['?x=1&offline=1#top', 'offline'],
    ['?preview=0&offline=1', 'offline'],
    ['?offline=1a', 'normal'],
    ['', 'normal'],
  ];
  const p = await env.open({ query: '?preview=1', clock: 'paused' });
  t.after(() => p.close());
  for (const [query, mode] of cases) {
    await t.test(`${query || '(no query)'} → ${mode}`, async () => {
      env.site.requests.length = 0;
      await p.goto(query);
      const want = MODES[mode];
      if (want.probes) await env.site.waitFor((r) => r.kind === 'probe', 'the first probe');
      const s = await p.state();
      assert.deepEqual(
        { mode: s.mode, status: s.status, button: s.button, disabled: s.disabled },
        { mode: want.mode, status: want.status, button: want.button, disabled: want.disabled });
      // Only fetch probes are counted here: leaving a page whose probe is in flight ends that probe,
      // and its image probe may still go out. The tests below check for no request at all.
      assert.equal(env.site.of('probe').length, want.probes);
    });
  }
});

test('preview mode never sends a request and schedules nothing', async () => {
  const p = await env.open({ query: '?preview=1&offline=1', clock: 'paused' });
  await p.fire('offline');
  assert.equal(await p.text('status'), TEXT.disconnected);
  assert.equal(await p.text('bar-title'), TEXT.offlineTitle);
  await p.clock.runFor(60000);
  assert.equal(await p.text('status'), TEXT.disconnected, 'no countdown after the offline event');
  for (const act of [() => p.click(), () => p.fire('online')]) {
    await p.page.evaluate(() => { document.getElementById('status').textContent = 'x'; });
    await act();
    assert.deepEqual(await p.state(), {
      title: TEXT.offlineTitle, text: TEXT.idle, status: TEXT.preview, last: '',
      button: TEXT.retry, disabled: false, mode: '预览模式',
    });
  }
  await p.clock.runFor(60000);
  assert.deepEqual(p.requests, [p.url], 'nothing but the page itself was loaded');
  assert.deepEqual(env.site.requests, []);
  await p.close();
});

test('forced-offline mode fails every check at once and always waits 5 s', async () => {
  const p = await env.open({ query: '?offline=1', clock: 'paused', storage: String(T0 - 90 * 60000) });
  await p.clock.runFor(3 * 5000);
  await p.click();
  await p.fire('online');
  await p.clock.runFor(5000);
  const counts = (await p.writes('status')).filter((w) => w.text.startsWith('离线中'));
  assert.ok(counts.every((w) => [1, 2, 3, 4, 5].map(countdown).includes(w.text)), 'no wait is longer than 5 s');
  // Start-up, three retries, the click, the online event and one more retry each begin at 5.
  assert.deepEqual(counts.filter((w) => w.text === countdown(5)).map((w) => w.t - T0),
    [0, 5000, 10000, 15000, 15000, 15000, 20000]);
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.idle, status: countdown(5), last: '上次连接：1 小时前',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  assert.deepEqual(env.site.requests, []);
  assert.deepEqual(p.requests, [p.url]);
  await p.close();
});

test('local-file mode waits for the user, then probes and hands over', async () => {
  const url = pathToFileURL(PAGE_FILE).href;
  const p = await env.open({ url, clock: 'paused' });
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.idle, status: TEXT.localFile, last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  await p.clock.runFor(60000);
  assert.equal(await p.text('status'), TEXT.localFile);
  assert.deepEqual(env.site.requests, []);
  // An offline event before any check counts no attempt: the wait is 5 s.
  await p.fire('offline');
  assert.equal(await p.text('status'), countdown(5));
  env.site.probe = 404;
  await p.click();
  await p.page.waitForURL(HOME);
  await p.close();
});

test('the last-connected line at start-up: no usable record, or one from the future', async (t) => {
  const cases = [
    ['no record', null, ''],
    ['empty record', '', ''],
    ['zero', '0', ''],
    ['not a number', 'yesterday', ''],
    ['in the future', String(T0 + 5 * 3600e3), '上次连接：刚刚'],
  ];
  const p = await env.open({ query: '?preview=1', clock: 'fixed', now: T0 });
  t.after(() => p.close());
  for (const [name, stored, want] of cases) {
    await t.test(name, async () => {
      await p.page.evaluate(([k, v]) => (v === null ? localStorage.removeItem(k) : localStorage.setItem(k, v)), [KEY, stored]);
      await p.page.reload();
      assert.equal(await p.text('last'), want);
    });
  }
});

test('the age of the record at the unit boundaries, repainted by each forced-offline check', async (t) => {
  const s = 1000, min = 60 * s, h = 60 * min;
  const cases = [
    ['0 s', 0, '刚刚'],
    ['59 s', 59 * s, '刚刚'],
    ['60 s', 60 * s, '1 分钟前'],
    ['59 min 59 s', h - s, '59 分钟前'],
    ['60 min', h, '1 小时前'],
    ['23 h 59 min', 24 * h - min, '23 小时前'],
    ['24 h', 24 * h, '1 天前'],
    ['47 h 59 min', 48 * h - min, '1 天前'],
    ['48 h', 48 * h, '2 天前'],
  ];
  // The record is the start time; the clock jumps ahead and a click repaints the line.
  const p = await env.open({ query: '?offline=1', clock: 'paused', storage: String(T0) });
  t.after(() => p.close());
  for (const [name, age, want] of cases) {
    await t.test(name, async () => {
      await p.clock.pauseAt(T0 + age);
      await p.click();
      assert.equal(await p.text('last'), `上次连接：${want}`);
    });
  }
});

test('the hand-over records the time of success, and the next start reads it', async () => {
  env.site.probe = 200;
  const p = await env.open({ clock: 'paused' });
  await p.page.waitForURL(HOME);
  const page = await p.context.newPage();
  await page.clock.pauseAt(T0 + 2 * 60 * 60 * 1000);
  await page.goto(env.pages.url('?preview=1'));
  assert.equal(await page.evaluate((k) => localStorage.getItem(k), KEY), String(T0));
  assert.equal(await page.textContent('#last'), '上次连接：2 小时前');
  await p.close();
});
