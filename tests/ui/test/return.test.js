'use strict';
// The way back after a lost site: the client opens the page with the address the user was trying
// to reach ("return") and the number of site loads that failed in a row ("failed"); after
// repeated ends of the engine's process it adds "crashed=1".

const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, until, countdown, HOME, SITE, TEXT } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => env.site.reset());

const query = (ret, failed = 1) => `?return=${encodeURIComponent(ret)}&failed=${failed}`;

test('the hand-over goes to the return address only when it is on the site', async (t) => {
  const cases = [
    { name: 'a page of the site', ret: `${SITE}/t/7?page=2&sort=new#reply`, to: `${SITE}/t/7?page=2&sort=new#reply` },
    { name: 'the site itself', ret: SITE, to: HOME },
    { name: 'another site', ret: 'https://evil.example/t/7', to: HOME },
    { name: 'the site\'s name as user information', ret: `${SITE}@evil.example/`, to: HOME },
    { name: 'the site\'s host on another scheme', ret: 'http://bbs.yaofan.com/t/7', to: HOME },
    { name: 'the site\'s host on another port', ret: `${SITE}:8443/t/7`, to: HOME },
    { name: 'a script address', ret: 'javascript:alert(1)', to: HOME },
    { name: 'no address at all', raw: '?failed=1', to: HOME },
    { name: 'a malformed address', raw: '?return=https%3A%2F%2F%5B%3A%3A1&failed=1', to: HOME },
    { name: 'a relative address', ret: '/t/7', to: HOME },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      env.site.reset();
      const p = await env.open({ query: c.raw ?? query(c.ret) });
      await p.page.waitForURL(c.to);
      assert.equal(env.site.of('probe').length, 1, 'one probe, sent at once');
      await p.close();
    });
  }
});

test('after repeated failed loads the page waits as after failed checks, then tries the site\'s root', async () => {
  const p = await env.open({ clock: 'paused', query: query(`${SITE}/t/7`, 3) });
  // Two loads failed before this one: the wait is the third of the back-off, and nothing is sent.
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.idle, status: countdown(8), last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  await p.clock.runFor(7999);
  assert.equal(env.site.requests.length, 0, 'no request before the wait is over');
  await p.clock.runFor(1);
  // The address failed again although the site took the probe: it would fail once more.
  await p.page.waitForURL(HOME);
  await p.close();
});

test('the online event the client sends when the network is back checks at once', async () => {
  // The site's answer to the hand-over waits until the page's texts are in: a text reported while
  // the page is being replaced can be lost.
  env.site.home = 'hang';
  const p = await env.open({ clock: 'paused', query: query(`${SITE}/t/7`, 2) });
  assert.equal(await p.text('status'), countdown(5));
  assert.equal(env.site.requests.length, 0);
  // What the client evaluates in the page on the system's network-changed signal.
  await p.page.evaluate(() => dispatchEvent(new Event('online')));
  await env.site.waitFor((r) => r.kind === 'home', 'the hand-over request');
  await until(() => p.reported('status').at(-1)?.text === TEXT.handingOver, 'the hand-over texts');
  env.site.release();
  await p.page.waitForURL(HOME);
  await p.close();
});

test('after repeated ends of the engine\'s process the page stays, says so and waits for the user', async () => {
  const p = await env.open({ clock: 'paused', query: `${query(`${SITE}/t/7`, 0)}&crashed=1` });
  assert.deepEqual(await p.state(), {
    title: '社区页面多次意外关闭',
    text: '一分钟内连续关闭了三次，已停止自动进入。可以稍后点“重新连接”再试。',
    status: '已停止自动重试', last: '', button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  // Neither time, nor the client's online event, nor a lost network takes it anywhere.
  await p.clock.runFor(120000);
  await p.fire('online');
  await p.fire('offline');
  await p.clock.runFor(60000);
  assert.equal(env.site.requests.length, 0, 'nothing sent without the user');
  assert.equal((await p.state()).title, '社区页面多次意外关闭');
  // The user asks: the page checks and goes back to where the user was.
  await p.click();
  await p.page.waitForURL(`${SITE}/t/7`);
  await p.close();
});
