'use strict';
// The page scripts that the Windows adapter injects, run in Chromium (the engine family of the
// Windows web view) against the Windows bridge built for this machine (windows_bridge_host). A
// stand-in for the engine's window.chrome.webview carries the page's messages to the bridge,
// naming the top-level document as their source as the engine does, and the bridge's posts back
// to the current top-level document; frames' messages reach nothing, as on the engine.

const test = require('node:test');
const assert = require('node:assert/strict');
const readline = require('node:readline');
const { spawn } = require('node:child_process');
const { chromium } = require('playwright-core');
const { CHROMIUM, CHROMIUM_FLAGS, until } = require('../lib/harness');

const HOST = process.env.YF_WINDOWS_BRIDGE_HOST;
const skip = HOST ? false : 'YF_WINDOWS_BRIDGE_HOST is not set (CTest sets it to the built host)';
const LOCAL = 'http://yfapp.localhost';
const REMOTE = 'https://remote.example';

const PAGES = {
  [`${LOCAL}/index.html`]: '<!doctype html><title>local</title><iframe src="/frame.html"></iframe>',
  [`${LOCAL}/frame.html`]: '<!doctype html><title>local frame</title>',
  [`${REMOTE}/`]: '<!doctype html><title>remote</title>',
};

// Installed before the adapter's scripts, as the engine provides chrome.webview before any.
const STAND_IN = `(() => {
  const listeners = new Set();
  Object.defineProperty(window, '__engineDeliver', {
    value: (json) => { const data = JSON.parse(json); for (const l of listeners) l({ data }); },
  });
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage: (data) => window.__engineCarry(JSON.stringify(data)),
    addEventListener: (type, listener) => { if (type === 'message') listeners.add(listener); },
    removeEventListener: (type, listener) => listeners.delete(listener),
  };
})();`;

/** The bridge process: one request at a time, each answered by its posts and `ok`. */
class Bridge {
  constructor() {
    this.process = spawn(HOST, [], { stdio: ['pipe', 'pipe', 'inherit'] });
    this.lines = readline.createInterface({ input: this.process.stdout });
    this.waiting = [];
    this.collected = [];
    this.lines.on('line', (line) => {
      if (line !== 'ok') return this.collected.push(line);
      const done = this.waiting.shift();
      done(this.collected.splice(0));
    });
    this.queue = Promise.resolve();
  }
  request(line) {
    const next = this.queue.then(() => new Promise((resolve) => {
      this.waiting.push(resolve);
      this.process.stdin.write(`${line}\n`);
    }));
    this.queue = next.catch(() => {});
    return next;
  }
  close() { this.process.stdin.end(); }
}

let browser;
test.before(async () => {
  browser = await chromium.launch({
    executablePath: CHROMIUM, headless: true,
    args: [...CHROMIUM_FLAGS, '--host-resolver-rules=MAP * ~NOTFOUND'],
  });
});
test.after(() => browser?.close());

/** A tab whose documents get the adapter's scripts and talk to a fresh bridge. */
async function open(t) {
  const bridge = new Bridge();
  t.after(() => bridge.close());
  const [scripts] = (await bridge.request('scripts')).map((line) => JSON.parse(line));
  const context = await browser.newContext();
  t.after(() => context.close());
  await context.route('**/*', (route) => {
    const body = PAGES[route.request().url()];
    return body ? route.fulfill({ contentType: 'text/html', body })
      : route.fulfill({ status: 404, body: '' });
  });
  const page = await context.newPage();
  const posted = [];
  const carried = { count: 0 };  // messages the bridge has taken
  const deliver = async (lines) => {
    for (const line of lines) {
      assert.ok(line.startsWith('post '), line);
      posted.push(JSON.parse(line.slice(5)));
      await page.mainFrame().evaluate((json) => window.__engineDeliver(json), line.slice(5));
    }
  };
  await page.exposeBinding('__engineCarry', async ({ frame }, json) => {
    if (frame !== page.mainFrame()) return;
    const lines = await bridge.request(`message ${frame.url()} ${json}`);
    carried.count += 1;
    await deliver(lines);
  });
  page.on('framenavigated', (frame) => {
    if (frame === page.mainFrame()) bridge.request(`commit ${frame.url()}`);
  });
  await page.addInitScript(STAND_IN);
  for (const script of scripts) await page.addInitScript(script);
  const settle = (call) => `${call}.then((value) => ({ value }), (error) => ({ error }))`;
  return {
    page, bridge, posted, carried,
    call: (frame, command) => frame.evaluate(settle(`window.yfNative.call(${JSON.stringify(command)})`)),
    request: async (line) => deliver(await bridge.request(line)),
  };
}

const overridden = (frame) => frame.evaluate(() => !String(window.alert).includes('[native code]'));

test('a local page is answered by the bridge; its frame is refused by the call script', { skip }, async (t) => {
  const tab = await open(t);
  await tab.page.goto(`${LOCAL}/index.html`);
  assert.deepEqual(await tab.call(tab.page.mainFrame(), 'app|version'), { value: '0.1.1' });
  const frame = tab.page.frames().find((f) => f.url() === `${LOCAL}/frame.html`);
  assert.deepEqual(await tab.call(frame, 'app|version'),
    { error: 'native commands are not available' });
  assert.deepEqual(await tab.call(tab.page.mainFrame(), 'no|such'),
    { error: 'Command no|such not found' });
  // The facility scripts ran on the local page.
  assert.equal(await overridden(tab.page.mainFrame()), true);
});

test('a remote page gets the refusal and no facility script', { skip }, async (t) => {
  const tab = await open(t);
  await tab.page.goto(`${REMOTE}/`);
  assert.deepEqual(await tab.call(tab.page.mainFrame(), 'app|version'),
    { error: 'Command app|version not allowed by ACL' });
  assert.equal(await overridden(tab.page.mainFrame()), false);
});

test("an answer or event carrying another document's token is not taken", { skip }, async (t) => {
  const tab = await open(t);
  const top = tab.page.mainFrame();
  await tab.page.goto(`${LOCAL}/index.html`);
  await top.evaluate(() => {
    window.__heard = [];
    window.yfNative.listen((name, payload) => window.__heard.push([name, payload]));
    window.__later = window.yfNative.call('app|later').then((value) => ({ value }));
  });
  await until(() => tab.carried.count === 1, 'the call to reach the bridge');
  assert.equal(tab.posted.length, 0);
  // Forged: the same call id and event, another document's token.
  await top.evaluate(() => {
    window.__engineDeliver(JSON.stringify({ id: 1, document: 'other', ok: true, value: 'forged' }));
    window.__engineDeliver(JSON.stringify({ event: 'tick', payload: 0, document: 'other' }));
  });
  await tab.request('release "real"');
  assert.deepEqual(await top.evaluate(() => window.__later), { value: 'real' });
  await tab.request('event tick {"n":1}');
  assert.deepEqual(await top.evaluate(() => window.__heard), [['tick', { n: 1 }]]);
});

test("a replaced document's answer reaches neither it nor the next one", { skip }, async (t) => {
  const tab = await open(t);
  const top = tab.page.mainFrame();
  await tab.page.goto(`${LOCAL}/index.html`);
  await top.evaluate(() => { window.yfNative.call('app|later'); });
  await until(() => tab.carried.count === 1, 'the call to reach the bridge');
  await tab.page.goto(`${LOCAL}/index.html`);
  const before = tab.posted.length;
  await tab.request('release "late"');
  assert.equal(tab.posted.length, before, 'the late answer was posted');
  assert.deepEqual(await tab.call(top, 'app|version'), { value: '0.1.1' });
});


test('a call past the bound of the host is refused in the page and the next is answered', { skip, timeout: 60000 }, async (t) => {
  const tab = await open(t);
  const top = tab.page.mainFrame();
  await tab.page.goto(`${LOCAL}/index.html`);
  // The host refuses a longer call without reading its document's token: only the page can
  // settle its promise. One character past the bound, and exactly at it.
  const sized = (extra) => top.evaluate((extra) => {
    const frame = JSON.stringify({ id: 1, document: crypto.randomUUID(), command: 'app|version', args: { text: '' } });
    const text = 'x'.repeat(8 * 1024 * 1024 - frame.length + extra);
    return window.yfNative.call('app|version', { text }).then((value) => ({ value }), (error) => ({ error }));
  }, extra);
  assert.deepEqual(await sized(1), { error: 'malformed call: larger than 8388608 characters' });
  assert.equal(tab.carried.count, 0, 'the oversized call reached the host');
  assert.deepEqual(await sized(0), { value: '0.1.1' });
  assert.equal(tab.carried.count, 1);
});
