'use strict';
// A refused certificate: the client opens the page with "cert=1" when the engine refused the
// site's certificate. To the page's probes that looks like any failed request, so the fake site
// fails both probes at the connection, as a site behind a refused certificate does.

const test = require('node:test');
const assert = require('node:assert/strict');
const { setup, until, countdown, HOME, SITE, TEXT } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => env.site.reset());

const CERT = {
  title: '无法安全连接社区',
  text: '社区的安全证书无效，连接可能被拦截。检查网络（如公共 Wi-Fi 登录页）或稍后再试。',
};
const insecureCountdown = (n) => `无法安全连接 · ${n} 秒后自动重试`;

function certificateRefused() { Object.assign(env.site, { probe: 'reset', favicon: 'reset' }); }


async function untilStatus(p, text) {
  await until(async () => (await p.text('status')) === text, `status "${text}"`);
}

test('the page says the certificate is not valid, promises nothing of the network, retries and hands over', async () => {
  certificateRefused();
  env.site.probe = 'hang';  // the first check stays in flight until its time limit
  const p = await env.open({ clock: 'paused', query: '?cert=1' });
  // From the first paint, while the first check runs.
  assert.deepEqual(await p.state(), {
    title: CERT.title, text: CERT.text, status: TEXT.checking, last: '',
    button: TEXT.busy, disabled: true, mode: '离线预览',
  });
  // After the document's own title, the script's: the certificate's, before the first paint.
  assert.deepEqual((await p.writes('bar-title')).map((w) => w.text), [TEXT.offlineTitle, CERT.title]);

  // The probe has reached the site before its time limit runs out (the clock is the page's).
  await env.site.waitFor((r) => r.kind === 'probe', 'the first probe');
  env.site.probe = 'reset';
  await p.clock.runFor(3500);
  await untilStatus(p, insecureCountdown(5));
  assert.deepEqual(await p.state(), {
    title: CERT.title, text: CERT.text, status: insecureCountdown(5), last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  assert.deepEqual((await p.writes('bar-title')).slice(1).map((w) => w.text), [CERT.title, CERT.title]);
  // Nothing in the banner promises that a network will mend it.
  assert.doesNotMatch(await p.page.evaluate(() => document.getElementById('bar').innerText), /联网|没有网络|离线中/);

  // The retries go on with the same back-off and the same texts.
  await p.clock.runFor(5000);
  await until(() => env.site.of('probe').length === 2, 'the automatic check');
  await untilStatus(p, insecureCountdown(8));
  assert.equal(env.site.of('favicon').length, 2);
  assert.equal(await p.text('bar-title'), CERT.title);
  assert.equal(await p.text('bar-text'), CERT.text);

  // The site answers with a certificate the engine accepts: the next check hands over.
  env.site.reset();
  await p.clock.runFor(8000);
  await p.page.waitForURL(HOME);
  await p.close();
});

test('after a lost site refused on its certificate the page waits its turn and returns', async () => {
  const ret = `${SITE}/t/7`;
  const p = await env.open({
    clock: 'paused', query: `?return=${encodeURIComponent(ret)}&failed=1&cert=1`,
  });
  // One failure: a check at once, which the site now answers.
  await p.page.waitForURL(ret);
  await p.close();

  env.site.reset();
  certificateRefused();
  const q = await env.open({
    clock: 'paused', query: `?return=${encodeURIComponent(ret)}&failed=3&cert=1`,
  });
  assert.deepEqual(await q.state(), {
    title: CERT.title, text: CERT.text, status: insecureCountdown(8), last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  assert.equal(env.site.requests.length, 0, 'nothing sent before the wait is over');
  env.site.reset();
  await q.clock.runFor(8000);
  await q.page.waitForURL(HOME);
  await q.close();
});

test('a device without a network says so in place of the certificate, until it is back', async () => {
  certificateRefused();
  const p = await env.open({ clock: 'paused', query: '?cert=1', onLine: true });
  await untilStatus(p, insecureCountdown(5));

  await p.setOnLine(false);
  await p.fire('offline');
  assert.deepEqual(await p.state(), {
    title: TEXT.offlineTitle, text: TEXT.noNetwork, status: countdown(5), last: '',
    button: TEXT.retry, disabled: false, mode: '离线预览',
  });
  // A check while the engine reports no network: its own reason.
  await p.clock.runFor(5000);
  await untilStatus(p, countdown(8));
  assert.equal(await p.text('bar-text'), TEXT.noNetwork);

  // Back on the network the probes fail again: the certificate, as far as the page can tell.
  await p.setOnLine(true);
  await p.fire('online');
  await until(() => env.site.of('probe').length === 2, 'the check of the online event');
  await until(async () => (await p.text('bar-title')) === CERT.title, 'the certificate texts again');
  assert.equal(await p.text('bar-text'), CERT.text);
  await untilStatus(p, insecureCountdown(13));
  await p.close();
});

test('the flag matches as the other flags do and gives way to the preview and forced-offline modes', async (t) => {
  const cases = [
    { query: '?cert=1', cert: true },
    { query: '?a=b&cert=1#x', cert: true },
    { query: '?cert=10', cert: false },
    { query: '?xcert=1', cert: false },
    { query: '?Cert=1', cert: false },
    { query: '?cert=1&preview=1', cert: false, status: TEXT.preview },
    { query: '?cert=1&offline=1', cert: false, status: countdown(5) },
  ];
  for (const c of cases) {
    await t.test(c.query, async () => {
      certificateRefused();
      const p = await env.open({ clock: 'paused', query: c.query });
      if (c.status) await untilStatus(p, c.status);
      else await untilStatus(p, c.cert ? insecureCountdown(5) : countdown(5));
      const s = await p.state();
      assert.equal(s.title, c.cert ? CERT.title : TEXT.offlineTitle);
      assert.equal(s.text, c.cert ? CERT.text : TEXT.idle);
      await p.close();
    });
  }
});
