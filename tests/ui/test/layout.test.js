'use strict';
// The page document, its layout at the breakpoints, the theme, motion and input.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const zlib = require('node:zlib');
const { setup, until, PAGE_FILE, SITE, TEXT, countdown } = require('../lib/harness');

let env;
test.before(async () => { env = await setup(); });
test.after(() => env.teardown());
test.beforeEach(() => env.site.reset());

test('the page fits the embedded store and keeps the SITE line the build substitutes', () => {
  const raw = fs.readFileSync(PAGE_FILE);
  const packed = zlib.brotliCompressSync(raw, {
    params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11, [zlib.constants.BROTLI_PARAM_LGWIN]: 22 },
  });
  assert.ok(raw.length <= 19878, `raw size ${raw.length} > 19878`);
  assert.ok(packed.length <= 5355, `compressed size ${packed.length} > 5355`);
  const html = raw.toString('utf8');
  assert.equal(html.split('const SITE = "').length, 2, 'exactly one SITE line');
  assert.match(html, /^ {2}const SITE = "https:\/\/[a-z0-9.-]+";$/m);
  assert.ok(html.startsWith('<!doctype html>'));
  // Self-contained: no attribute or style rule points anywhere (the script's `new URL(` parses an
  // address and loads nothing).
  assert.doesNotMatch(html, /\s(src|href|srcset|action)=|(?<!new )url\(|@import/i);
  assert.equal(html.match(/<style>/g).length, 1);
  assert.equal(html.match(/<script>/g).length, 1);
  assert.match(html, /<\/script>\s*<\/body>\s*<\/html>\s*$/, 'the script closes the body');
});

test('the document head and the global scope', async () => {
  const context = await env.browser.newContext();
  // Snapshot of the global object's own names before the page's script runs.
  await context.addInitScript(() => {
    const names = Object.getOwnPropertyNames(window);
    document.addEventListener('DOMContentLoaded', () => {
      document.documentElement.dataset.added = Object.getOwnPropertyNames(window)
        .filter((n) => !names.includes(n)).join(' ');
    });
  });
  const page = await context.newPage();
  await page.goto(env.pages.url('?preview=1'));
  const head = await page.evaluate(() => ({
    lang: document.documentElement.lang,
    charset: document.characterSet,
    viewport: document.querySelector('meta[name=viewport]').content,
    scheme: document.querySelector('meta[name=color-scheme]').content,
    title: document.title,
    added: document.documentElement.dataset.added,
    lexical: ['SITE', 'PROBE', 'TIMEOUT', 'check', 'fail', 'goOnline', 'scheduleRetry', 'humanGap',
      'paintLast', 'setBusy', 'attempts', 'lastOk', 'previewOnly', 'forceOffline']
      // eslint-disable-next-line no-eval
      .filter((n) => { try { (0, eval)(n); return true; } catch (e) { return false; } }),
  }));
  assert.deepEqual(head, {
    lang: 'zh-CN', charset: 'UTF-8',
    viewport: 'width=device-width, initial-scale=1, viewport-fit=cover',
    scheme: 'light dark', title: '曜帆社区 · 离线预览', added: '', lexical: [],
  });
  await context.close();
});

test('layout at the breakpoints and beyond the 1600 px cap', async (t) => {
  const p = await env.open({ query: '?preview=1' });
  t.after(() => p.close());
  const measure = () => p.page.evaluate(() => {
    const box = (sel) => {
      const el = document.querySelector(sel);
      if (getComputedStyle(el).display === 'none') return null;
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.x), w: Math.round(r.width) };
    };
    const app = getComputedStyle(document.querySelector('.app'));
    const cards = [...document.querySelectorAll('.ghost')].map((c) => Math.round(c.getBoundingClientRect().x));
    return {
      side: box('.side'), rail: box('.rail'), search: box('.search'), main: box('.main'),
      app: box('.app'), topbar: box('.topbar'),
      padding: [app.paddingTop, app.paddingRight, app.paddingBottom, app.paddingLeft].join(' '),
      columns: new Set(cards).size,
      footPadding: getComputedStyle(document.querySelector('.foot')).paddingBottom,
    };
  });
  const cases = [
    { width: 1181, side: 208, rail: 292, search: true, columns: 2, padding: '18px 18px 40px 18px', foot: '0px' },
    { width: 1180, side: 190, rail: null, search: true, columns: 2, padding: '18px 18px 40px 18px', foot: '0px' },
    { width: 861, side: 190, rail: null, search: true, columns: 2, padding: '18px 18px 40px 18px', foot: '0px' },
    { width: 860, side: null, rail: null, search: false, columns: 1, padding: '14px 14px 32px 14px', foot: '8px' },
    { width: 1600, side: 208, rail: 292, search: true, columns: 2, padding: '18px 18px 40px 18px', foot: '0px' },
    { width: 2000, side: 208, rail: 292, search: true, columns: 2, padding: '18px 18px 40px 18px', foot: '0px' },
  ];
  for (const c of cases) {
    await t.test(`${c.width} px`, async () => {
      await p.page.setViewportSize({ width: c.width, height: 820 });
      const m = await measure();
      const appWidth = Math.min(c.width, 1600);
      const inner = appWidth - (c.side === null ? 28 : 36);
      const gaps = (c.side !== null) + (c.rail !== null);
      assert.deepEqual({
        side: m.side && m.side.w, rail: m.rail && m.rail.w, search: m.search !== null,
        columns: m.columns, padding: m.padding, foot: m.footPadding,
      }, { side: c.side, rail: c.rail, search: c.search, columns: c.columns, padding: c.padding, foot: c.foot });
      assert.equal(m.main.w, inner - (c.side || 0) - (c.rail || 0) - 22 * gaps, 'the main column takes the rest');
      assert.deepEqual(m.app, { x: Math.round((c.width - appWidth) / 2), w: appWidth }, 'the app grid is capped and centred');
      assert.deepEqual(m.topbar, { x: 0, w: c.width }, 'the top bar spans the window');
    });
  }
});

test('the theme follows the system colour scheme without a reload', async () => {
  const p = await env.open({ query: '?preview=1', colorScheme: 'dark' });
  const colours = () => p.page.evaluate(() => {
    const cs = (sel) => getComputedStyle(document.querySelector(sel));
    return {
      body: cs('body').backgroundColor, glow: cs('body').backgroundImage, text: cs('body').color,
      card: cs('.ghost').backgroundColor, retry: `${cs('.retry').color} on ${cs('.retry').backgroundColor}`,
      banner: cs('.offline').backgroundColor, warn: cs('.offline').borderLeftColor, tab: cs('.tabs .on').color,
      sk: cs('.bar').backgroundImage,
    };
  });
  const glow = 'radial-gradient(820px 420px at 10% -10%, rgba(62, 124, 255, 0.1), rgba(0, 0, 0, 0) 60%)';
  const dark = {
    body: 'rgb(10, 10, 11)', glow, text: 'rgb(244, 244, 245)', card: 'rgb(18, 18, 20)',
    retry: 'rgb(10, 10, 11) on rgb(127, 176, 255)', banner: 'rgba(232, 191, 116, 0.06)',
    warn: 'rgb(232, 191, 116)', tab: 'rgb(127, 176, 255)',
    sk: 'linear-gradient(90deg, rgb(29, 29, 33) 0%, rgb(36, 36, 42) 45%, rgb(29, 29, 33) 90%)',
  };
  const light = {
    body: 'rgb(243, 245, 249)', glow, text: 'rgb(21, 26, 35)', card: 'rgb(255, 255, 255)',
    retry: 'rgb(255, 255, 255) on rgb(62, 124, 255)', banner: 'rgb(255, 245, 230)',
    warn: 'rgb(180, 106, 18)', tab: 'rgb(62, 124, 255)',
    sk: 'linear-gradient(90deg, rgb(238, 242, 248) 0%, rgb(247, 249, 252) 45%, rgb(238, 242, 248) 90%)',
  };
  assert.deepEqual(await colours(), dark);
  await p.page.evaluate(() => { window.__sameDocument = true; });
  await p.page.emulateMedia({ colorScheme: 'light' });
  assert.deepEqual(await colours(), light);
  await p.page.emulateMedia({ colorScheme: 'dark' });
  assert.deepEqual(await colours(), dark);
  assert.equal(await p.page.evaluate(() => window.__sameDocument), true, 'no reload');
  await p.close();
});

test('placeholders shimmer together, and stand still when reduced motion is asked for', async () => {
  const p = await env.open({ query: '?preview=1' });
  // One line per placeholder shape describing its animations, and their start times.
  const shimmer = () => p.page.evaluate(async () => {
    const shapes = [...document.querySelectorAll('.ghost-cover, .ghost-avatar, .bar, .dot')];
    const anims = shapes.flatMap((el) => el.getAnimations());
    // A pending animation has no start time yet; compare them once they all run.
    await Promise.all(anims.map((a) => a.ready));
    return {
      shapes: shapes.length,
      kinds: [...new Set(shapes.map((el) => el.getAnimations().map((a) => {
        const t = a.effect.getTiming();
        const kf = a.effect.getKeyframes().map((k) => `${k.backgroundPositionX} ${k.backgroundPositionY} ${k.easing}`).join(' → ');
        return `${a.animationName} ${a.playState} ${t.duration}ms ×${t.iterations} delay ${t.delay}: ${kf}`;
      }).join(', ')))],
      starts: new Set(anims.map((a) => a.startTime)).size,
      tile: [...new Set(shapes.map((el) => getComputedStyle(el).backgroundSize))],
    };
  });
  const moving = await shimmer();
  assert.deepEqual(moving, {
    shapes: 31,
    kinds: ['shimmer running 1600ms ×Infinity delay 0: -320px 0px linear → 320px 0px linear'],
    starts: 1,
    tile: ['320px 100%'],
  });
  await p.page.emulateMedia({ reducedMotion: 'reduce' });
  assert.deepEqual(await shimmer(), { shapes: 31, kinds: [''], starts: 0, tile: ['320px 100%'] });
  await p.page.emulateMedia({ reducedMotion: 'no-preference' });
  assert.deepEqual((await shimmer()).kinds, moving.kinds);
  await p.close();
});

test('without colour mixing the top bar is opaque and the banner icon keeps the light amber tint', async (t) => {
  // An engine that lacks color-mix() drops those declarations, as it drops this unknown function.
  const nomix = env.pages.variant('nomix', (html) => html.replaceAll('color-mix(', 'no-such-mix('));
  const cases = [
    { name: 'mixing, light', url: env.pages.url('?preview=1'), scheme: 'light',
      bar: /^color\(srgb 0\.95\d* 0\.96\d* 0\.97\d* \/ 0\.86\)$/, icon: /^color\(srgb 0\.70\d* 0\.41\d* 0\.07\d* \/ 0\.16\)$/ },
    { name: 'no mixing, light', url: `${nomix}?preview=1`, scheme: 'light', bar: 'rgb(243, 245, 249)', icon: 'rgba(180, 106, 18, 0.14)' },
    { name: 'no mixing, dark', url: `${nomix}?preview=1`, scheme: 'dark', bar: 'rgb(10, 10, 11)', icon: 'rgba(180, 106, 18, 0.14)' },
  ];
  const p = await env.open({ query: '?preview=1' });
  t.after(() => p.close());
  for (const c of cases) {
    await t.test(c.name, async () => {
      await p.page.emulateMedia({ colorScheme: c.scheme });
      await p.goto(c.url);
      const got = await p.page.evaluate(() => ({
        bar: getComputedStyle(document.querySelector('.topbar')).backgroundColor,
        icon: getComputedStyle(document.querySelector('.offline-icon')).backgroundColor,
      }));
      for (const k of ['bar', 'icon']) {
        if (c[k] instanceof RegExp) assert.match(got[k], c[k]);
        else assert.equal(got[k], c[k]);
      }
    });
  }
});

test('long status texts wrap inside the banner instead of widening it', async () => {
  const p = await env.open({ query: '?preview=1', viewport: { width: 900, height: 820 } });
  const geometry = () => p.page.evaluate(() => {
    const r = (id) => document.getElementById(id).getBoundingClientRect();
    return { bar: r('bar').width, retry: r('retry').right, status: r('status'), last: r('last') };
  });
  const before = await geometry();
  await p.page.evaluate(() => {
    document.getElementById('status').textContent = '离线中 · 30 秒后自动重试 '.repeat(6);
    document.getElementById('last').textContent = '上次连接：12 天前 '.repeat(8);
  });
  const after = await geometry();
  assert.equal(after.bar, before.bar);
  assert.equal(after.retry, before.retry);
  assert.ok(after.last.top >= after.status.bottom, 'the last-connected line moved below the status line');
  assert.ok(after.status.height > before.status.height, 'the status line itself wraps');
  await p.close();
});

test('assistive technology finds the banner title as a heading and hears the status line, which look as plain text did', async (t) => {
  // The same page with the banner's title and status line as plain text, without their roles.
  const plain = env.pages.variant('plain', (html) => html
    .replace('.offline h1 { margin: 0;', '.offline b { display: block;')
    .replace(/<h1 id="bar-title">(.*?)<\/h1>/, '<b id="bar-title">$1</b>')
    .replace('<span id="status" aria-live="polite">', '<span id="status">'));
  const p = await env.open({ query: '?preview=1' });
  t.after(() => p.close());
  for (const scheme of ['light', 'dark']) {
    await t.test(scheme, async () => {
      await p.page.emulateMedia({ colorScheme: scheme, reducedMotion: 'reduce' });
      await p.goto(`${plain}?preview=1`);
      const before = await p.page.screenshot();
      await p.goto(env.pages.url('?preview=1'));
      assert.ok((await p.page.screenshot()).equals(before), 'the banner looks different');
      const heading = p.page.getByRole('heading', { level: 1 });
      assert.equal(await heading.textContent(), TEXT.offlineTitle);
      const live = await p.page.evaluate(() => {
        const region = document.getElementById('status').closest('[aria-live]');
        return region && { id: region.id, live: region.getAttribute('aria-live') };
      });
      assert.deepEqual(live, { id: 'status', live: 'polite' });
    });
  }
});

test('nothing but the retry button reacts to input', async () => {
  const p = await env.open({ query: '?preview=1' });
  await p.page.evaluate(() => {
    window.__mutations = 0;
    new MutationObserver((r) => { window.__mutations += r.length; })
      .observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const props = ['background-color', 'background-image', 'color', 'border-top-color', 'box-shadow', 'opacity',
    'text-decoration-line', 'transform', 'outline-style', 'font-weight'];
  const look = (sel) => p.page.$eval(sel, (el, ps) => {
    const cs = getComputedStyle(el);
    return { cursor: cs.cursor, ...Object.fromEntries(ps.map((k) => [k, cs.getPropertyValue(k)])) };
  }, props);
  const targets = ['.search', '#mode', '.nav span.on', '.nav span:nth-child(2)', '.tabs .on',
    '.tabs span:nth-child(3)', '.ghost'];
  for (const sel of targets) {
    const before = await look(sel);
    assert.notEqual(before.cursor, 'pointer', `${sel} looks clickable`);
    await p.page.hover(sel);
    await p.page.mouse.down();
    assert.deepEqual(await look(sel), before, `${sel} changes on hover or press`);
    await p.page.mouse.up();
  }
  assert.equal(await p.page.evaluate(() => window.__mutations), 0);
  assert.equal(p.page.url(), p.url);
  // Only the retry button takes the keyboard focus.
  await p.page.mouse.click(1, 300);
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement.id), 'retry');
  await p.page.keyboard.press('Tab');
  assert.equal(await p.page.evaluate(() => document.activeElement === document.body), true);
  // And the button does react: enabled it is a pointer, busy it is dimmed with a progress cursor.
  assert.equal((await look('#retry')).cursor, 'pointer');
  await p.page.evaluate(() => { document.getElementById('retry').disabled = true; });
  const busy = await look('#retry');
  assert.deepEqual([busy.cursor, busy.opacity], ['progress', '0.6']);
  await p.close();
});

test('the page loads nothing but itself and its probes', async () => {
  Object.assign(env.site, { probe: 'reset', favicon: 'missing' });
  const p = await env.open({ clock: 'paused' });
  await env.site.waitFor((r) => r.kind === 'favicon', 'the image probe');
  await until(async () => (await p.text('status')) === countdown(5), 'the failed check');
  const others = p.requests.filter((u) => u !== p.url && !u.startsWith(`${SITE}/?offline_probe=`)
    && !u.startsWith(`${SITE}/favicon.ico?offline_probe=`));
  assert.deepEqual(others, []);
  assert.equal(await p.page.evaluate(() => document.fonts.size), 0, 'no web fonts');
  assert.equal(await p.text('mode'), '离线预览');
  assert.equal(await p.text('bar-title'), TEXT.offlineTitle);
  await p.close();
});
