// Measures the built page in headless Chromium (the software renderer, as the browser
// tests run it): frames a second at a pixel ratio, and the main thread's long
// tasks from the start until the game has played a while, with the page's own
// start-up marks when it has them.
//   NODE_PATH=build/web-deps/node/node_modules node scripts/web-measure.js build/web [RATIO ...]
// Prints one block per pixel ratio (1 and 3 when none is given). QUERY sets
// the address's query (default ?level=1), SECONDS the counting time. The figures
// depend on the machine and how busy it is: they are for reports, never for
// a test's verdict.
'use strict';
const path = require('path');
const { chromium } = require('playwright-core');
const { serve } = require('./web-server.js');

const dir = path.resolve(process.argv[2] || 'build/web');
const ratios = process.argv.slice(3).map(Number);
const query = process.env.QUERY || '?level=1';
const seconds = Number(process.env.SECONDS || 8);
// THROTTLE=4 slows the processor four times, as page audits for phones do.
const throttle = Number(process.env.THROTTLE || 1);

async function measure(browser, url, ratio) {
  const context = await browser.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: ratio, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  if (throttle > 1) await (await context.newCDPSession(page)).send('Emulation.setCPUThrottlingRate', { rate: throttle });
  await page.addInitScript(() => {
    window.longTasks = [];
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) longTasks.push({ start: Math.round(e.startTime), ms: Math.round(e.duration) });
    }).observe({ type: 'longtask', buffered: true });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 1, null, { timeout: 300000 });
  const firstAt = await page.evaluate(() => performance.now());
  // Two seconds to settle (and for the scale to find its level), then the count.
  await page.waitForTimeout(2000);
  const a = await page.evaluate(() => [Module.baylineFrames, performance.now()]);
  await page.waitForTimeout(seconds * 1000);
  const b = await page.evaluate(() => [Module.baylineFrames, performance.now()]);
  const out = await page.evaluate(() => ({
    longTasks,
    marks: performance.getEntriesByType('measure').map((m) => ({ name: m.name, start: Math.round(m.startTime), ms: Math.round(m.duration) })),
    canvas: `${Module.canvas.width}x${Module.canvas.height}`,
    scale: Module.baylineScale,
  }));
  await context.close();
  const fps = (b[0] - a[0]) / ((b[1] - a[1]) / 1000);
  const before = out.longTasks.filter((t) => t.start <= firstAt);
  return { ratio, fps: fps.toFixed(1), firstFrameMs: Math.round(firstAt), canvas: out.canvas, scale: out.scale,
           longestBeforeFirstFrame: Math.max(0, ...before.map((t) => t.ms)),
           // Blocking as page audits count it: what each long task takes over 50 ms.
           blockingBeforeFirstFrame: before.reduce((sum, t) => sum + Math.max(0, t.ms - 50), 0), longTasks: out.longTasks.slice(0, 12), marks: out.marks };
}

(async () => {
  const server = await serve(dir);
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-color-profile=srgb', '--disable-background-networking',
           '--disable-component-update', '--no-first-run', '--disable-extensions'],
  });
  try {
    for (const ratio of ratios.length ? ratios : [1, 3]) console.log(JSON.stringify(await measure(browser, `${server.url}bayline.html${query}`, ratio), null, 1));
  } finally {
    await browser.close();
    server.close();
  }
})().catch((e) => { console.error(e); process.exit(1); });
