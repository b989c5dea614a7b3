'use strict';
// Shared fixtures for the landing-page tests: a static server for ui/index.html, a fake
// community site on loopback (HTTPS, reached through Chromium's host resolver rules) and
// helpers to open the page in a fresh browser context.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const http = require('node:http');
const https = require('node:https');
const { execFileSync } = require('node:child_process');
const { chromium } = require('playwright-core');

const ROOT = path.resolve(__dirname, '..', '..', '..');
const PAGE_FILE = path.join(ROOT, 'ui', 'index.html');
const SITE_HOST = 'bbs.yaofan.com';
const SITE = `https://${SITE_HOST}`;
const HOME = `${SITE}/`;
const KEY = 'yfbbs.offline.lastOk';
// A fixed wall-clock start for every page under the fake clock.
const T0 = Date.UTC(2024, 4, 20, 8, 0, 0);
// Upper bound of every wait for the browser or the network (real time); generous for loaded machines.
const WAIT = 15000;

const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
const CHROMIUM_FLAGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

// 1×1 transparent PNG: what the fake site answers for its favicon.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64');

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });
}

function trackSockets(server) {
  const sockets = new Set();
  server.on('connection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  server.on('secureConnection', (s) => { sockets.add(s); s.on('close', () => sockets.delete(s)); });
  return () => { for (const s of sockets) s.destroy(); };
}

/** Serves ui/index.html (read afresh per request) and named variants of it on 127.0.0.1. */
async function startPageServer() {
  const variants = new Map();
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const body = url.pathname === '/index.html' ? fs.readFileSync(PAGE_FILE) : variants.get(url.pathname);
    if (!body) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    res.end(body);
  });
  const closeSockets = trackSockets(server);
  const port = await listen(server);
  const origin = `http://127.0.0.1:${port}`;
  return {
    origin,
    url: (query = '') => `${origin}/index.html${query}`,
    /** Serves `transform(page source)` under /<name>.html and returns its URL. */
    variant(name, transform) {
      variants.set(`/${name}.html`, Buffer.from(transform(fs.readFileSync(PAGE_FILE, 'utf8'))));
      return `${origin}/${name}.html`;
    },
    close() { closeSockets(); return new Promise((r) => server.close(r)); },
  };
}

function makeCertificate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'yfbbs-site-'));
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  try {
    execFileSync('openssl', [
      'req', '-x509', '-nodes', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1',
      '-keyout', key, '-out', cert, '-days', '2', '-subj', `/CN=${SITE_HOST}`,
      '-addext', `subjectAltName=DNS:${SITE_HOST}`,
    ], { stdio: 'pipe' });
    return { key: fs.readFileSync(key), cert: fs.readFileSync(cert) };
  } catch (e) {
    throw new Error(`the fake community site needs openssl to make its certificate: ${e.message}`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

/**
 * The fake community site. Its behaviour is set per kind of request:
 *   probe   ("/?offline_probe=…"):        'ok' | 404 | 500 | 'redirect' | 'hang' | 'reset'
 *   favicon ("/favicon.ico?offline_probe=…"): 'ok' | 'missing' | 'hang' | 'reset'
 *   home    ("/", the hand-over):          'ok' | 'hang' | 'nocontent' (204: the navigation does not commit)
 * Every request is recorded; held ('hang') requests are answered by release().
 */
async function startFakeSite() {
  const held = [];
  const waiters = [];
  const site = {
    port: 0,
    requests: [],
    probe: 'ok', favicon: 'ok', home: 'ok',
    reset() {
      site.probe = 'ok'; site.favicon = 'ok'; site.home = 'ok';
      site.requests.length = 0;
      for (const h of held.splice(0)) h.res.destroy();
    },
    /** Requests of one kind: 'probe', 'favicon', 'home', 'moved' or 'other'. */
    of(kind) { return site.requests.filter((r) => r.kind === kind); },
    /** Resolves with the first recorded request matching `pred`, now or later. */
    waitFor(pred, what = 'a request to the fake site', timeout = WAIT) {
      const hit = site.requests.find(pred);
      if (hit) return Promise.resolve(hit);
      return new Promise((resolve, reject) => {
        const w = { pred, resolve };
        waiters.push(w);
        setTimeout(() => {
          const i = waiters.indexOf(w);
          if (i >= 0) { waiters.splice(i, 1); reject(new Error(`timed out waiting for ${what}`)); }
        }, timeout).unref();
      });
    },
    /** Answers every held request as if its behaviour were 'ok'. */
    release() { for (const h of held.splice(0)) answer(h.kind, 'ok', h.req, h.res); },
  };

  function classify(url) {
    if (url.pathname === '/' && url.searchParams.has('offline_probe')) return 'probe';
    if (url.pathname === '/favicon.ico' && url.searchParams.has('offline_probe')) return 'favicon';
    if (url.pathname === '/' && !url.search) return 'home';
    if (url.pathname === '/moved') return 'moved';
    return 'other';
  }

  function answer(kind, how, req, res) {
    if (how === 'hang') { held.push({ kind, req, res }); return; }
    if (how === 'reset') { req.socket.destroy(); return; }
    const plain = { 'Content-Type': 'text/plain', 'Cache-Control': 'no-store' };
    if (kind === 'favicon') {
      if (how === 'missing') { res.writeHead(404, plain); res.end('no icon'); return; }
      res.writeHead(200, { 'Content-Type': 'image/png', 'Cache-Control': 'no-store' });
      res.end(PNG);
      return;
    }
    if (kind === 'home') {
      if (how === 'nocontent') { res.writeHead(204); res.end(); return; }
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
      res.end('<!doctype html><title>community</title><h1 id="site">community home</h1>');
      return;
    }
    if (how === 'redirect') {
      res.writeHead(302, { Location: `/moved${new URL(req.url, SITE).search}` });
      res.end();
      return;
    }
    const status = typeof how === 'number' ? how : 200;
    res.writeHead(status, plain);
    res.end(`status ${status}`);
  }

  const server = https.createServer(makeCertificate(), (req, res) => {
    const url = new URL(req.url, SITE);
    const kind = classify(url);
    const rec = { kind, method: req.method, path: req.url, query: url.searchParams.get('offline_probe'), headers: req.headers };
    site.requests.push(rec);
    for (const w of waiters.slice()) {
      if (w.pred(rec)) { waiters.splice(waiters.indexOf(w), 1); w.resolve(rec); }
    }
    const how = kind === 'probe' ? site.probe
      : kind === 'favicon' ? site.favicon
        : kind === 'home' ? site.home
          : kind === 'moved' ? 404 : 404;
    answer(kind, how, req, res);
  });
  server.keepAliveTimeout = 1000;
  const closeSockets = trackSockets(server);
  site.port = await listen(server);
  site.close = () => { site.reset(); closeSockets(); return new Promise((r) => server.close(r)); };
  return site;
}

async function launchBrowser(sitePort) {
  return chromium.launch({
    executablePath: CHROMIUM,
    headless: true,
    args: [
      ...CHROMIUM_FLAGS,
      `--host-resolver-rules=MAP ${SITE_HOST} 127.0.0.1:${sitePort}`,
      '--ignore-certificate-errors',
    ],
  });
}

/** Page server, fake site and browser for one test file. */
async function setup() {
  const pages = await startPageServer();
  const site = await startFakeSite();
  const browser = await launchBrowser(site.port);
  return {
    pages, site, browser,
    open: (opts) => openPage(browser, pages, opts),
    async teardown() {
      await browser.close();
      await site.close();
      await pages.close();
    },
  };
}

// Records every text written to the elements that the page's script drives, with the
// (fake) time of the write, in window.__writes, and every image the page creates, with its
// load or error event (seen after the page's own handlers), in window.__images.
// Runs before the page's own script.
function instrument() {
  const ids = ['bar-title', 'bar-text', 'status', 'last', 'retry', 'mode'];
  const writes = [];
  Object.defineProperty(window, '__writes', { value: writes });
  new MutationObserver((records) => {
    for (const r of records) {
      const el = r.target;
      if (!el || !ids.includes(el.id)) continue;
      for (const n of r.addedNodes) {
        if (n.nodeType !== 3) continue;
        const w = { id: el.id, text: n.data, t: Date.now() };
        writes.push(w);
        window.__reportWrite(w);
      }
    }
  }).observe(document, { childList: true, subtree: true });

  const images = [];
  Object.defineProperty(window, '__images', { value: images });
  const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
  Object.defineProperty(HTMLImageElement.prototype, 'src', {
    ...src,
    set(v) {
      const handlersFirst = typeof this.onload === 'function' && typeof this.onerror === 'function';
      const entry = { src: v, handlersFirst, event: null, attached: false };
      images.push(entry);
      const seen = (e) => { entry.event = e.type; entry.attached = this.isConnected; };
      this.addEventListener('load', seen);
      this.addEventListener('error', seen);
      src.set.call(this, v);
    },
  });
}

// Puts navigator.onLine under the test's control (window.__setOnLine).
function controlOnLine(initial) {
  let on = initial;
  Object.defineProperty(Navigator.prototype, 'onLine', { configurable: true, get: () => on });
  Object.defineProperty(window, '__setOnLine', { value: (v) => { on = v; } });
}

/**
 * Opens the landing page in a new context.
 * opts: query, url, viewport, colorScheme, reducedMotion,
 *       clock ('paused' → fake clock installed and paused at T0; 'fixed' → Date fixed at `now`),
 *       now, onLine (true/false → navigator.onLine overridden), storage (value to store first),
 *       init (extra init script function), site: behaviour for the fake site.
 */
async function openPage(browser, pages, opts = {}) {
  const context = await browser.newContext({
    viewport: opts.viewport || { width: 1200, height: 820 },
    colorScheme: opts.colorScheme || 'light',
    reducedMotion: opts.reducedMotion || 'no-preference',
  });
  const requests = [];
  context.on('request', (r) => requests.push(r.url()));
  // The same writes, kept on this side so that they outlive a hand-over.
  const reported = [];
  await context.exposeBinding('__reportWrite', (source, w) => reported.push(w));
  if (opts.clock === 'paused') {
    await context.clock.install({ time: T0 });
    await context.clock.pauseAt(T0);
  } else if (opts.clock === 'fixed') {
    await context.clock.setFixedTime(opts.now ?? T0);
  }
  await context.addInitScript(instrument);
  if (opts.onLine !== undefined) await context.addInitScript(controlOnLine, opts.onLine);
  if (opts.storage !== undefined) {
    await context.addInitScript(([k, v]) => {
      if (localStorage.getItem(k) === null) localStorage.setItem(k, v);
    }, [KEY, opts.storage]);
  }
  if (opts.init) await context.addInitScript(opts.init);
  context.setDefaultTimeout(WAIT);
  const page = await context.newPage();
  const p = {
    context, page, requests,
    url: opts.url || pages.url(opts.query || ''),
    /** Loads the page again in the same tab, with another query (or URL). */
    async goto(target) {
      p.url = /^[a-z]+:/.test(target) ? target : pages.url(target);
      requests.length = 0;
      reported.length = 0;
      await page.goto(p.url);
    },
    clock: context.clock,
    text: (id) => page.evaluate((i) => document.getElementById(i).textContent, id),
    /** Texts written to one element so far, oldest first. */
    writes: (id) => page.evaluate((i) => window.__writes.filter((w) => w.id === i), id),
    /** Images the page has created so far: { src, handlersFirst, event: null | 'load' | 'error', attached }. */
    images: () => page.evaluate(() => window.__images),
    /** Like writes(), from the copy kept outside the page (complete once the page is gone). */
    reported: (id) => reported.filter((w) => w.id === id),
    state: () => page.evaluate(() => {
      const t = (i) => document.getElementById(i).textContent;
      const b = document.getElementById('retry');
      return { title: t('bar-title'), text: t('bar-text'), status: t('status'), last: t('last'),
        button: b.textContent, disabled: b.disabled, mode: t('mode') };
    }),
    setOnLine: (v) => page.evaluate((x) => window.__setOnLine(x), v),
    fire: (type) => page.evaluate((t) => window.dispatchEvent(new Event(t)), type),
    click: () => page.click('#retry', { force: true }),
    close: () => context.close(),
  };
  await p.goto(p.url);
  return p;
}

/** Polls `probe` (async) until it returns a truthy value; fails with `what` after `timeout` ms. */
async function until(probe, what, timeout = WAIT) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try { last = await probe(); } catch (e) { last = e; }
    if (last && !(last instanceof Error)) return last;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 15));
  }
}

const countdown = (n) => `离线中 · ${n} 秒后自动重试`;

const TEXT = {
  offlineTitle: '现在没有网络',
  idle: '下面是界面预览，联网后会自动进入社区。',
  noNetwork: '设备没有连接到网络，检查 Wi-Fi 或移动数据后再试。',
  checking: '正在检查网络…',
  preview: '界面预览模式',
  localFile: '本地预览 · 未连接',
  disconnected: '设备已断开网络',
  handingOver: '网络已恢复，正在进入社区…',
  okTitle: '连接成功',
  okText: '正在打开曜帆社区，请稍候。',
  busy: '连接中…',
  retry: '重新连接',
};

module.exports = {
  ROOT, PAGE_FILE, SITE, HOME, KEY, T0, CHROMIUM, CHROMIUM_FLAGS, TEXT,
  setup, startPageServer, startFakeSite, launchBrowser, until, countdown,
};
