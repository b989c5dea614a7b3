'use strict';
// The connectivity probe and the hand-over to the community site.

const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, until, countdown, HOME, SITE, T0, TEXT } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => env.site.reset());

// Callers hold the site's answer to the hand-over (home: 'hang'): the landing page stays until its
// reported texts are in, since a report that the page sends just before it is replaced can be lost.
async function assertHandedOver(p) {
  await env.site.waitFor((r) => r.kind === 'home', 'the hand-over request');
  const last = (id) => p.reported(id).at(-1)?.text;
  await until(() => last('bar-text') === TEXT.okText, 'the reported hand-over texts');
  assert.equal(last('bar-title'), TEXT.okTitle);
  assert.equal(last('status'), TEXT.handingOver);
  env.site.release();
  await p.page.waitForURL(HOME);
  assert.equal(await p.page.textContent('#site'), 'community home');
  assert.equal(env.site.of('home').length, 1);
}

test('any answer of the site hands over, whatever its status', async (t) => {
  const cases = [
    { name: '200', probe: 200, history: true },
    { name: '404', probe: 404 },
    { name: '500', probe: 500 },
    { name: 'redirect to a 404', probe: 'redirect', redirected: true },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      env.site.reset();
      Object.assign(env.site, { probe: c.probe, home: 'hang' });
      const p = await env.open({ clock: 'paused' });
      await assertHandedOver(p);
      const [probe] = env.site.of('probe');
      assert.equal(probe.path, `/?offline_probe=${T0}`, 'probe URL carries the start time');
      assert.equal(probe.method, 'GET');
      assert.equal(probe.headers['sec-fetch-mode'], 'no-cors');
      assert.equal(probe.headers['cache-control'], 'no-cache', 'the probe bypasses the HTTP cache');
      assert.equal(env.site.of('moved').length, c.redirected ? 1 : 0);
      assert.equal(env.site.of('favicon').length, 0, 'no image probe after a fetch that resolved');
      if (c.history) {
        // The landing page was replaced in history, not pushed behind the site.
        await p.page.goBack().catch(() => {});
        assert.notEqual(p.page.url(), p.url);
      }
      await p.close();
    });
  }
});

test('the image probe decides when the fetch probe is refused', async (t) => {
  const cases = [
    { name: 'favicon loads: hand-over', probe: 'reset', favicon: 'ok', handover: true },
    { name: 'favicon missing: failure although the site is there', probe: 'reset', favicon: 'missing' },
    { name: 'favicon connection reset: failure', probe: 'reset', favicon: 'reset' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      env.site.reset();
      Object.assign(env.site, { probe: c.probe, favicon: c.favicon, home: c.handover ? 'hang' : 'ok' });
      const p = await env.open({ clock: 'paused' });
      const icon = await env.site.waitFor((r) => r.kind === 'favicon', 'the image probe');
      assert.equal(icon.headers['sec-fetch-dest'], 'image');
      assert.match(icon.query, /^\d+$/);
      if (c.handover) {
        await assertHandedOver(p);
      } else {
        await until(async () => (await p.text('status')) === countdown(5), 'the failure texts');
        assert.deepEqual(await p.state(), {
          title: TEXT.offlineTitle, text: TEXT.idle, status: countdown(5), last: '',
          button: TEXT.retry, disabled: false, mode: '离线预览',
        });
        assert.equal(env.site.of('home').length, 0);
      }
      await p.close();
    });
  }
});

test('a site that does not answer fails the check after 3.5 s + 2.5 s; a late image changes nothing', async () => {
  Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
  const p = await env.open({ clock: 'paused' });
  const checking = { title: TEXT.offlineTitle, text: TEXT.idle, status: TEXT.checking, last: '',
    button: TEXT.busy, disabled: true, mode: '离线预览' };
  await env.site.waitFor((r) => r.kind === 'probe', 'the fetch probe');
  await p.clock.runFor(3499);
  assert.deepEqual(await p.state(), checking);
  assert.equal(env.site.of('favicon').length, 0, 'the fetch probe is still running');

  await p.clock.runFor(1); // 3500 ms: the fetch probe is aborted and the image probe starts
  const icon = await env.site.waitFor((r) => r.kind === 'favicon', 'the image probe after the abort');
  assert.equal(icon.query, String(T0 + 3500), 'the image probe URL carries the time it started');
  await p.clock.runFor(2499);
  assert.deepEqual(await p.state(), checking);

  await p.clock.runFor(1); // 6000 ms
  assert.deepEqual(await p.state(), { ...checking, status: countdown(5), button: TEXT.retry, disabled: false });

  // The favicon arrives after its time limit: the check has ended and stays failed.
  env.site.release();
  await until(async () => (await p.images())[0].event === 'load', 'the late image load');
  assert.deepEqual(await p.images(), [{
    src: `${SITE}/favicon.ico?offline_probe=${T0 + 3500}`, handlersFirst: true, event: 'load', attached: false,
  }]);
  assert.equal(await p.text('status'), countdown(5));
  assert.ok(!(await p.writes('bar-title')).some((w) => w.text === TEXT.okTitle));
  assert.equal(p.page.url(), p.url);
  await p.close();
});

test('storage that is missing or refuses access is ignored', async (t) => {
  // Every case starts with a three-hour-old record in the page's storage.
  const old = String(T0 - 3 * 3600e3);
  const cases = [
    {
      name: 'no localStorage at all',
      init: () => Object.defineProperty(window, 'localStorage', { value: undefined }),
    },
    {
      name: 'localStorage access throws',
      init: () => Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('denied', 'SecurityError'); } }),
    },
    {
      name: 'reading throws',
      init: () => { Storage.prototype.getItem = () => { throw new Error('denied'); }; },
    },
    {
      name: 'writing throws, the old record is still shown',
      init: () => { Storage.prototype.setItem = () => { throw new Error('quota'); }; },
      last: '上次连接：3 小时前',
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      env.site.reset();
      Object.assign(env.site, { probe: 'reset', favicon: 'missing' });
      const p = await env.open({ clock: 'paused', storage: old, init: c.init });
      await until(async () => (await p.text('status')) === countdown(5), 'the failed first check');
      assert.equal(await p.text('last'), c.last || '');
      // The site comes back: the hand-over still works.
      env.site.probe = 200;
      await p.click();
      await p.page.waitForURL(HOME);
      await p.close();
    });
  }
});

test('the retry button that had the focus when a timed check disabled it has it back afterwards', async (t) => {
  // A disabled button loses the focus; without its return, Tab from outside the page (the find
  // bar) would find nothing after a check.
  for (const focused of [true, false]) {
    await t.test(focused ? 'focused before the check' : 'not focused before the check', async () => {
      env.site.reset();
      Object.assign(env.site, { probe: 'reset', favicon: 'reset' });
      const p = await env.open({ clock: 'paused' });
      await until(async () => (await p.text('status')) === countdown(5), 'the first failure');
      if (focused) await p.page.focus('#retry');
      const active = () => p.page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
      // The next check hangs until its time limits, so the busy button's loss of the focus,
      // which the browser applies at its next update, comes while the check runs.
      Object.assign(env.site, { probe: 'hang', favicon: 'hang' });
      const probes = env.site.of('probe').length;
      await p.clock.runFor(5000);
      await env.site.waitFor((r) => r.kind === 'probe' && env.site.of('probe').length > probes, 'the timed check');
      assert.equal((await p.state()).disabled, true);
      await until(async () => (await active()) === 'BODY', 'the busy button to lose the focus');
      await p.clock.runFor(3500);
      await env.site.waitFor((r) => r.kind === 'favicon', 'the image probe');
      await p.clock.runFor(2500);
      await until(async () => (await p.text('status')) === countdown(8), 'the second failure');
      assert.equal(await active(), focused ? 'retry' : 'BODY');
      env.site.release();
      await p.close();
    });
  }
});
