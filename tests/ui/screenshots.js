'use strict';
// Renders the landing page as the client shows it while the site cannot be reached and saves
// docs/landing-light.png, docs/landing-dark.png (1200 × 820) and docs/landing-860.png.
// Usage: npm run screenshots   (needs a CJK font such as fonts-noto-cjk for the texts)

const path = require('node:path');
const { setup, ROOT, T0, countdown, until } = require('./lib/harness');

const SHOTS = [
  { file: 'landing-light.png', viewport: { width: 1200, height: 820 }, colorScheme: 'light' },
  { file: 'landing-dark.png', viewport: { width: 1200, height: 820 }, colorScheme: 'dark' },
  { file: 'landing-860.png', viewport: { width: 860, height: 820 }, colorScheme: 'light' },
];

(async () => {
  const env = await setup();
  try {
    // The site refuses the probe and has no favicon: the page shows its waiting state.
    Object.assign(env.site, { probe: 'reset', favicon: 'missing' });
    for (const shot of SHOTS) {
      const p = await env.open({ ...shot, clock: 'paused', storage: String(T0 - 3 * 3600e3) });
      await until(async () => (await p.text('status')) === countdown(5), 'the waiting state');
      const out = path.join(ROOT, 'docs', shot.file);
      await p.page.screenshot({ path: out, animations: 'disabled' });
      console.log(`wrote ${path.relative(ROOT, out)}`);
      await p.close();
    }
  } finally {
    await env.teardown();
  }
})().catch((e) => { console.error(e); process.exitCode = 1; });
