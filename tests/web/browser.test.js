// The web build in headless Chromium, as a 540 x 960 touch phone: the first
// frame against `bayline shot` of the same moment, a touch drag that wins
// level 1 and what localStorage keeps of it across a reload, a damaged store,
// the loading screen and the compressed files, the second visit offline and
// the update to a new build, a hidden page, sound suspended again, a lost
// screen, a browser without WebGL 2, RATE US, and the phone-shaped picture
// for the README. Any page error fails the test.
// Run by `bash scripts/web --test`, which sets:
//   BAYLINE_WEB_DIR  the built page (build/web)
//   BAYLINE_EXE      the native bayline, for shot and describe
//   CHROMIUM         the browser (Debian's chromium)
//   BAYLINE_PHONE_SHOT  where to write the phone picture (optional)
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const http = require('node:http');
const zlib = require('node:zlib');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('../../scripts/web-server.js');

const webDir = process.env.BAYLINE_WEB_DIR;
const exe = process.env.BAYLINE_EXE;
const repo = path.resolve(__dirname, '../..');
const kSlow = 180000;  // only against a page that hangs: every wait is for frames of the game

let server, browser;
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'bayline-web-'));

test.before(async () => {
  assert.ok(webDir && fs.existsSync(path.join(webDir, 'bayline.html')), 'BAYLINE_WEB_DIR holds bayline.html');
  assert.ok(exe && fs.existsSync(exe), 'BAYLINE_EXE is the native bayline');
  server = await serve(webDir);
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    // WebGL 2 on the processor (no GPU here), colours as written, and nothing
    // that reaches for the network.
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--force-color-profile=srgb',
           '--disable-background-networking', '--disable-component-update', '--disable-sync',
           '--no-first-run', '--disable-quic', '--disable-default-apps', '--disable-extensions'],
  });
});

test.after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A phone of the given size; every page error and console line is kept, and
// a page error fails the test that made the page.
async function phone(t, { width = 540, height = 960, scale = 1 } = {}) {
  const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
  const page = await context.newPage();
  const errors = [], lines = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => lines.push(m.text()));
  t.after(async () => {
    await context.close();
    assert.deepEqual(errors, [], 'no page errors');
  });
  return { context, page, errors, lines };
}

async function open(page, query) {
  await page.goto(`${server.url}bayline.html${query}`);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 1, null, { timeout: kSlow });
}

async function waitFrames(page, n) {
  const now = await page.evaluate(() => Module.baylineFrames);
  await page.waitForFunction((until) => Module.baylineFrames >= until, now + n, { timeout: kSlow });
}

function stored(page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem('bayline.prefs') || 'null'));
}

// PSNR over RGB of two PNG files, decoded by the browser itself, over the
// whole picture or a rectangle of it ({x, y, w, h} in pixels from the top left).
async function psnr(page, fileA, fileB, rect = null) {
  const urls = [fileA, fileB].map((f) => 'data:image/png;base64,' + fs.readFileSync(f).toString('base64'));
  return page.evaluate(async ([a, b, r]) => {
    const pixels = async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, d: g.getImageData(0, 0, img.width, img.height).data };
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    if (p.w !== q.w || p.h !== q.h) return { error: `sizes differ: ${p.w}x${p.h} and ${q.w}x${q.h}` };
    const box = r || { x: 0, y: 0, w: p.w, h: p.h };
    let sum = 0;
    for (let y = box.y; y < box.y + box.h; ++y)
      for (let x = box.x; x < box.x + box.w; ++x)
        for (let k = 0, i = (y * p.w + x) * 4; k < 3; ++k) sum += (p.d[i + k] - q.d[i + k]) ** 2;
    const mse = sum / (box.w * box.h * 3);
    return { db: mse === 0 ? Infinity : 10 * Math.log10(255 * 255 / mse) };
  }, [...urls, rect]);
}

// The mean colour of each rectangle ({x, y, w, h}, CSS pixels from the top
// left) of what the page shows now.
async function meanColours(page, rects) {
  const url = 'data:image/png;base64,' + (await page.screenshot()).toString('base64');
  return page.evaluate(async ([src, list]) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const k = img.width / innerWidth;  // screenshot pixels a CSS pixel
    return list.map((r) => {
      const d = g.getImageData(Math.round(r.x * k), Math.round(r.y * k), Math.max(1, Math.round(r.w * k)), Math.max(1, Math.round(r.h * k))).data;
      const sum = [0, 0, 0];
      for (let i = 0; i < d.length; i += 4) for (let j = 0; j < 3; ++j) sum[j] += d[i + j];
      return sum.map((v) => Math.round(v / (d.length / 4)));
    });
  }, [url, rects]);
}

// Ground point (x, z) to CSS pixels from the top left, through the level's camera.
function projector(level, width, height) {
  const cam = JSON.parse(execFileSync(exe, ['describe', '--level', String(level)], { encoding: 'utf8' })).camera;
  const [cx, cy, cz] = cam.position;
  const pitch = cam.euler[0] * Math.PI / 180, tanHalf = Math.tan(cam.fov / 2 * Math.PI / 180);
  return ([gx, gz]) => {
    const px = gx - cx, py = -cy, pz = gz - cz;
    const ly = py * Math.cos(pitch) + pz * Math.sin(pitch);
    const lz = -py * Math.sin(pitch) + pz * Math.cos(pitch);
    const nx = px / (lz * tanHalf * (width / height)), ny = ly / (lz * tanHalf);
    return { x: (nx + 1) / 2 * width, y: height - (ny + 1) / 2 * height };
  };
}

// Draws each stored winning drag of the level with one finger, at most half a
// ground unit every two frames of the page, so that a slow machine only makes it slower.
async function playSolution(page, level) {
  const solutions = JSON.parse(fs.readFileSync(path.join(repo, 'tests/data/solutions.json'), 'utf8'));
  const toScreen = projector(level, 540, 960);
  const cdp = await page.context().newCDPSession(page);
  const touch = (type, p) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: p ? [{ x: p.x, y: p.y, id: 1 }] : [] });
  for (const action of solutions.levels[String(level)]) {
    const ground = action.drag.ground;
    const points = [ground[0]];
    for (let i = 1; i < ground.length; ++i) {
      const [ax, az] = ground[i - 1], [bx, bz] = ground[i];
      const steps = Math.max(1, Math.ceil(Math.hypot(bx - ax, bz - az) / 0.5));
      for (let s = 1; s <= steps; ++s) points.push([ax + (bx - ax) * s / steps, az + (bz - az) * s / steps]);
    }
    await touch('touchStart', toScreen(points[0]));
    await waitFrames(page, 2);
    for (const p of points.slice(1)) {
      await touch('touchMove', toScreen(p));
      await waitFrames(page, 2);
    }
    await touch('touchEnd');
    await waitFrames(page, 2);
  }
}

test('the first frame on the page is the shot of the same moment', { timeout: kSlow * 2 }, async (t) => {
  const { page } = await phone(t);
  await open(page, '?level=1&fixed=1&frames=1');
  const onPage = path.join(scratch, 'page.png'), shot = path.join(scratch, 'shot.png');
  await page.screenshot({ path: onPage });
  execFileSync(exe, ['shot', '--scene', 'gameplay', '--level', '1', '--seconds', '0', '--ads', 'fill', '--out', shot]);
  const { db, error } = await psnr(page, onPage, shot);
  assert.equal(error, undefined);
  t.diagnostic(`PSNR of the page against the shot: ${db.toFixed(1)} dB`);
  assert.ok(db >= 40, `PSNR of the page against the shot is ${db.toFixed(1)} dB, below 40`);
});

test('a touch drag wins level 1, and the progress outlives a reload', { timeout: kSlow * 4 }, async (t) => {
  const { page, lines } = await phone(t);
  await open(page, '?level=1&fixed=1');
  await waitFrames(page, 30);
  await playSolution(page, 1);
  // The cars drive and park, and the panel unlocks level 2 two seconds later:
  // at most ten seconds of the game's frames (1/60 s each), however slow the page.
  const released = await page.evaluate(() => Module.baylineFrames);
  await page.waitForFunction((until) => {
    const s = JSON.parse(localStorage.getItem('bayline.prefs') || 'null');
    return (s && s.values.UnlockedLevels && s.values.UnlockedLevels.i === 2) || Module.baylineFrames >= until;
  }, released + 600, { timeout: kSlow });
  const won = await stored(page);
  assert.equal(won.app, 'bayline');
  assert.deepEqual(won.values.UnlockedLevels, { i: 2 }, 'level 2 is unlocked (typed int), log:\n' + lines.slice(-20).join('\n'));
  assert.ok(won.values['BestStars - 1'].i >= 1, 'the level keeps its stars');
  assert.ok(won.values.TotalCoins.i > 0, 'the rewards are in the balance');

  // The page again, from the splash as the app starts: the game opens the
  // store it left and plays on with it.
  await page.goto(`${server.url}bayline.html?fixed=1`);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 30, null, { timeout: kSlow });
  const after = await stored(page);
  assert.deepEqual(after.values.UnlockedLevels, { i: 2 });
  assert.deepEqual(after.values.TotalCoins, won.values.TotalCoins);
  assert.deepEqual(after.values['BestStars - 1'], won.values['BestStars - 1']);
  const aside = await page.evaluate(() => Object.keys(localStorage).filter((k) => k !== 'bayline.prefs'));
  assert.deepEqual(aside, [], 'nothing was taken for damage');
});

// What another program (or a damaged write) may leave under the store's name.
const badEntries = [
  { name: 'not JSON', text: '{"app": "bayline", "format": 1, "values": {', why: 'not JSON' },
  { name: 'another program\'s data', text: '{"theme": "dark"}', why: 'not this game\'s store' },
  { name: 'a value of no type', text: '{"app": "bayline", "format": 1, "values": {"UnlockedLevels": 7}}', why: '$.values.UnlockedLevels' },
  { name: 'an int out of range', text: '{"app": "bayline", "format": 1, "values": {"TotalCoins": {"i": 1e12}}}', why: '$.values.TotalCoins.i' },
];
for (const bad of badEntries) {
  test(`a store entry holding ${bad.name} is kept aside and the game starts from defaults`, { timeout: kSlow }, async (t) => {
    const { page, lines } = await phone(t);
    // The origin's storage, from a page of the origin that runs no game.
    await page.route('**/no-game-here', (r) => r.fulfill({ contentType: 'text/html', body: '<!doctype html>' }));
    await page.goto(`${server.url}no-game-here`);
    await page.evaluate((text) => localStorage.setItem('bayline.prefs', text), bad.text);
    await open(page, '?level=1&fixed=1&frames=20');
    await page.waitForFunction(() => Module.baylineFrames >= 20, null, { timeout: kSlow });
    const keys = await page.evaluate(() => Object.keys(localStorage));
    const kept = keys.filter((k) => k.startsWith('bayline.prefs.damaged-'));
    assert.equal(kept.length, 1, `one copy kept aside, in ${keys}`);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), kept[0]), bad.text, 'the copy is the entry as it was');
    const line = lines.find((l) => l.includes('preference store localStorage:bayline.prefs could not be read'));
    assert.ok(line && line.includes(bad.why) && line.includes(kept[0]), `one error line names the entry, why and the copy: ${line}`);
    const fresh = await stored(page);
    assert.equal(fresh.app, 'bayline', 'the game writes a store of its own again');
    assert.equal(fresh.values.UnlockedLevels, undefined, 'from defaults');
  });
}

test('on a 390 x 844 phone at pixel ratio 3 the canvas fills the screen under 1.5 million pixels', { timeout: kSlow }, async (t) => {
  const { page } = await phone(t, { width: 390, height: 844, scale: 3 });
  // Two seconds in: the banner ad has come.
  await open(page, '?level=1&fixed=1&frames=120');
  await page.waitForFunction(() => Module.baylineFrames >= 120, null, { timeout: kSlow });
  const size = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, scrollable: document.scrollingElement.scrollHeight > innerHeight };
  });
  // Fixed frames choose no scale from their times: the canvas is at the
  // largest scale under 1.5 million pixels (the device's 1170 x 2532 are 2.96).
  const scale = await page.evaluate(() => Module.baylineScale);
  assert.ok(scale >= 0.5 && scale < 1, `the canvas at ${scale} of the device's pixels a side`);
  assert.deepEqual(size, { w: Math.round(1170 * scale), h: Math.round(2532 * scale), cssW: 390, cssH: 844, scrollable: false });
  assert.ok(size.w * size.h <= 1.5e6, `${size.w} x ${size.h} pixels`);
  const viewport = await page.evaluate(() => document.querySelector('meta[name=viewport]').content);
  assert.match(viewport, /user-scalable=no/);
  if (process.env.BAYLINE_PHONE_SHOT) await page.screenshot({ path: process.env.BAYLINE_PHONE_SHOT });
});

// A finger's tap at CSS pixels (x, y) from the top left.
async function tap(page, x, y) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 2 }] });
  await waitFrames(page, 2);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await waitFrames(page, 2);
}

// The interface's elements on a 540 x 960 screen, from the headless runner's
// report, in CSS pixels from the top left.
function uiRects(args) {
  const report = JSON.parse(execFileSync(exe, ['run', '--scene', 'gameplay', '--level', '1', '--ads', 'fill', ...args], { encoding: 'utf8' }));
  const out = {};
  for (const e of report.ui) if (!(e.name in out)) out[e.name] = { x: e.rect[0], y: 960 - e.rect[1] - e.rect[3], w: e.rect[2], h: e.rect[3] };
  return out;
}
const centreOf = (r) => ({ x: r.x + r.w / 2, y: r.y + r.h / 2 });
// The settings panel dims the world behind it: the mean of a patch of the
// world (in the 540 x 960 frame, right of the panel and above the help line)
// falls to about half.
const worldPatch = { x: 300, y: 700, w: 200, h: 100 };
const brightness = (rgb) => rgb[0] + rgb[1] + rgb[2];
// The page's backdrop around the portrait frame.
const backdrop = [0x1b, 0x2b, 0x4a];

const wideWindows = [
  { name: 'a phone on its side (touch)', width: 844, height: 390, touch: true, hint: true },
  { name: 'a desktop window (mouse)', width: 1280, height: 720, touch: false, hint: false },
];
for (const win of wideWindows) {
  test(`in ${win.name} the portrait frame is centred on the backdrop, and a tap in it lands`, { timeout: kSlow * 2 }, async (t) => {
    const settings = centreOf(uiRects(['--seconds', '0.4']).SettingsButton);
    const context = await browser.newContext({ viewport: { width: win.width, height: win.height }, hasTouch: win.touch, isMobile: win.touch });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    t.after(async () => {
      await context.close();
      assert.deepEqual(errors, [], 'no page errors');
    });
    await open(page, '?level=1&fixed=1');
    await waitFrames(page, 30);
    const box = await page.evaluate(() => {
      const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
      return { x: r.x, y: r.y, w: r.width, h: r.height, pixels: [c.width, c.height] };
    });
    assert.equal(box.h, win.height, 'the frame is as tall as the window');
    assert.ok(Math.abs(box.w - win.height * 9 / 16) < 0.5, `the frame is 9:16: ${box.w} x ${box.h}`);
    assert.ok(Math.abs(box.x - (win.width - box.w) / 2) < 0.5 && box.y === 0, `the frame is centred: at ${box.x}, ${box.y}`);
    assert.deepEqual(box.pixels, [Math.round(box.w), Math.round(box.h)], 'the canvas has the frame\'s pixels');
    // The four corners of the window are the backdrop, the frame's middle is the game.
    const corners = [{ x: 2, y: 2 }, { x: win.width - 12, y: 2 }, { x: 2, y: win.height - 12 }, { x: win.width - 12, y: win.height - 12 }];
    const seen = await meanColours(page, corners.map((c) => ({ ...c, w: 10, h: 10 })));
    for (const rgb of seen) for (let k = 0; k < 3; ++k) assert.ok(Math.abs(rgb[k] - backdrop[k]) <= 2, `the backdrop at the sides: ${seen.join(' / ')}`);
    assert.equal(await page.isVisible('#rotate'), win.hint, 'the hint to hold the phone upright');

    // A tap on the settings button, in the frame's own pixels: the panel opens.
    const k = box.w / 540;
    const inFrame = (p) => ({ x: box.x + p.x * k, y: box.y + p.y * k });
    const patch = { ...inFrame(worldPatch), w: worldPatch.w * k, h: worldPatch.h * k };
    const [before] = await meanColours(page, [patch]);
    const at = inFrame(settings);
    if (win.touch) {
      await tap(page, at.x, at.y);
    } else {
      await page.mouse.click(at.x, at.y);
    }
    await waitFrames(page, 60);
    const [after] = await meanColours(page, [patch]);
    assert.ok(brightness(after) < 0.75 * brightness(before), `the settings panel dims the world: ${before} then ${after}`);
  });
}

// The device's insets as the page's variable gives them (headless Chromium
// has no notch): 96 CSS pixels at the top of a 540 x 960 phone.
const kTopInset = 96;
const insetTaps = [
  // The settings button sits at the top left: below the inset, laid out in
  // the 540 x 864 left, at 864 / 960 of the scale.
  { name: 'where the inset moves it', opens: true, at: (r) => ({ x: (r.x + r.w / 2) * 0.9, y: kTopInset + (r.y + r.h / 2) * 0.9 }) },
  { name: 'where it is without insets', opens: false, at: (r) => centreOf(r) },
];
for (const c of insetTaps) {
  test(`with a safe-area inset at the top, a tap ${c.name} ${c.opens ? 'opens' : 'does not open'} the settings`, { timeout: kSlow * 2 }, async (t) => {
    const at = c.at(uiRects(['--seconds', '0.4']).SettingsButton);
    const { page } = await phone(t);
    await page.addInitScript((px) => {
      document.addEventListener('DOMContentLoaded', () => document.documentElement.style.setProperty('--bayline-safe-top', px + 'px'));
    }, kTopInset);
    await open(page, '?level=1&fixed=1');
    await waitFrames(page, 30);
    const [before] = await meanColours(page, [worldPatch]);
    await tap(page, at.x, at.y);
    await waitFrames(page, 60);
    const [after] = await meanColours(page, [worldPatch]);
    assert.equal(brightness(after) < 0.75 * brightness(before), c.opens, `the world behind: ${before} then ${after}`);
  });
}

test('a forced scale draws fewer pixels of the same picture, and a tap still lands', { timeout: kSlow * 2 }, async (t) => {
  const settings = centreOf(uiRects(['--seconds', '0.4']).SettingsButton);
  const shots = {};
  for (const scale of ['', '&scale=0.5']) {
    const { page } = await phone(t);
    await open(page, `?level=1&fixed=1&frames=150${scale}`);
    await page.waitForFunction(() => Module.baylineFrames >= 150, null, { timeout: kSlow });
    const seen = await page.evaluate(() => {
      const c = document.getElementById('canvas'), r = c.getBoundingClientRect();
      return { scale: Module.baylineScale, pixels: [c.width, c.height], box: [r.width, r.height] };
    });
    assert.deepEqual(seen, scale ? { scale: 0.5, pixels: [270, 480], box: [540, 960] } : { scale: 1, pixels: [540, 960], box: [540, 960] });
    shots[scale] = path.join(scratch, `scale${scale.replace(/\W/g, '')}.png`);
    await page.screenshot({ path: shots[scale] });
  }
  const { page } = await phone(t);
  const { db } = await psnr(page, shots[''], shots['&scale=0.5']);
  t.diagnostic(`PSNR at half scale against the full size: ${db.toFixed(1)} dB`);
  assert.ok(db > 22 && db < 50, `the same picture, softer: ${db.toFixed(1)} dB`);
  // The finger's CSS pixels go to the smaller canvas's pixels.
  await open(page, '?level=1&fixed=1&scale=0.5');
  await waitFrames(page, 30);
  const [before] = await meanColours(page, [worldPatch]);
  await tap(page, settings.x, settings.y);
  await waitFrames(page, 60);
  const [after] = await meanColours(page, [worldPatch]);
  assert.ok(brightness(after) < 0.75 * brightness(before), `the settings panel dims the world: ${before} then ${after}`);
});

test('the page loads behind its own bar, over every byte, gone at the first frame', { timeout: kSlow }, async (t) => {
  const { page, context } = await phone(t);
  // What the page shows while it loads, seen from inside the page.
  await page.addInitScript(() => {
    window.seen = { values: [], goneAtFrame: null, lastBeforeGone: null, texts: [], streamed: 0 };
    const compile = WebAssembly.compileStreaming;
    WebAssembly.compileStreaming = function(...a) { ++seen.streamed; return compile.apply(this, a); };
    new MutationObserver(() => {
      const loader = document.getElementById('loader');
      if (loader && !loader.hidden) {
        const v = Number(loader.getAttribute('aria-valuenow'));
        if (seen.values[seen.values.length - 1] !== v) seen.values.push(v);
      } else if (seen.goneAtFrame === null && document.getElementById('canvas')) {
        seen.goneAtFrame = window.Module ? Module.baylineFrames || 0 : 0;
        seen.lastBeforeGone = seen.values[seen.values.length - 1];
      }
      if (document.body) seen.texts.push(document.body.innerText);
    }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  const responses = {};
  page.on('response', (r) => { responses[new URL(r.url()).pathname.slice(1)] = r.headers(); });
  // A slow phone line, so that the bar has a download to follow.
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 1 << 20, uploadThroughput: 1 << 18 });
  await open(page, '?level=1&fixed=1&frames=3');
  const seen = await page.evaluate(() => window.seen);
  assert.equal(seen.goneAtFrame, 1, 'the loading screen goes with the first frame');
  assert.equal(seen.lastBeforeGone, 100, 'the bar was full before it went');
  for (let i = 1; i < seen.values.length; ++i) assert.ok(seen.values[i] > seen.values[i - 1], `the bar only moves on: ${seen.values}`);
  assert.ok(seen.values.filter((v) => v > 0 && v < 100).length >= 5, `the bar moves through the download: ${seen.values}`);
  assert.ok(!seen.texts.some((x) => /Downloading/.test(x)), 'no runtime status text on the page');
  assert.equal(seen.streamed, 1, 'the wasm compiles as it streams in');
  assert.equal(responses['bayline.wasm']['content-type'], 'application/wasm');
  for (const f of ['bayline.wasm', 'bayline.data', 'bayline.js', 'bayline.html'])
    assert.equal(responses[f]['content-encoding'], 'br', `${f} comes compressed`);
});

// The server's answers, by what the client accepts.
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}
const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync, none: (b) => b };
test('scripts/web-server.js sends each file in the encoding asked for, with its type', async () => {
  const cases = [
    { accept: 'gzip, deflate, br', coding: 'br' },
    { accept: 'gzip', coding: 'gzip' },
    { accept: 'br;q=0, gzip;q=0.5', coding: 'gzip' },
    { accept: 'identity', coding: 'none' },
    { accept: '', coding: 'none' },
  ];
  const files = { 'bayline.wasm': 'application/wasm', 'bayline.data': 'application/octet-stream',
                  'bayline.js': 'text/javascript; charset=utf-8', '': 'text/html; charset=utf-8',
                  'manifest.webmanifest': 'application/manifest+json', 'sw.js': 'text/javascript; charset=utf-8',
                  'icon-192.png': 'image/png' };
  for (const [file, type] of Object.entries(files)) {
    const raw = fs.readFileSync(path.join(webDir, file || 'bayline.html'));
    for (const c of cases) {
      const coding = file.endsWith('.png') ? 'none' : c.coding;
      const r = await get(server.url + file, { 'Accept-Encoding': c.accept });
      const what = `${file || '/'} for "${c.accept}"`;
      assert.equal(r.status, 200, what);
      assert.equal(r.headers['content-type'], type, what);
      assert.equal(r.headers['content-encoding'] || 'none', coding, what);
      assert.equal(Number(r.headers['content-length']), r.body.length, what);
      if (coding !== 'none') assert.ok(r.body.length < raw.length, `${what} is smaller`);
      assert.ok(decode[coding](r.body).equals(raw), `${what} decodes to the built file`);
      const again = await get(server.url + file, { 'Accept-Encoding': c.accept, 'If-None-Match': r.headers.etag });
      assert.equal(again.status, 304, `${what} revalidates`);
    }
  }
  assert.equal((await get(server.url + '../CMakeLists.txt')).status, 404);
});

// The page's own cache, as its service worker keeps it.
function cacheNames(page) {
  return page.evaluate(() => caches.keys());
}

test('installable: a manifest for a standalone portrait app, with icons of the sizes it names', { timeout: kSlow }, async (t) => {
  const { page } = await phone(t);
  await open(page, '?level=1&fixed=1&frames=1');
  const manifest = await page.evaluate(async () => {
    const link = document.querySelector('link[rel=manifest]');
    const m = await (await fetch(link.href)).json();
    for (const icon of m.icons) {
      const img = new Image();
      img.src = new URL(icon.src, link.href).href;
      await img.decode();
      icon.drawn = `${img.naturalWidth}x${img.naturalHeight}`;
    }
    return m;
  });
  assert.equal(manifest.name, 'Bayline');
  assert.equal(manifest.display, 'standalone');
  assert.equal(manifest.orientation, 'portrait');
  assert.match(manifest.theme_color, /^#[0-9a-f]{6}$/);
  assert.match(manifest.background_color, /^#[0-9a-f]{6}$/);
  assert.deepEqual(manifest.icons.map((i) => i.sizes).sort(), ['192x192', '512x512']);
  for (const icon of manifest.icons) assert.equal(icon.drawn, icon.sizes, `${icon.src} is the size it says`);
});

test('the second visit starts from the cache without a network, and a new build replaces the cache', { timeout: kSlow * 3 }, async (t) => {
  // A copy of the build on a server of its own, which this test stops and changes.
  const dir = path.join(scratch, 'offline');
  fs.cpSync(webDir, dir, { recursive: true });
  const own = await serve(dir);
  const port = own.address().port;
  let again = null;
  t.after(() => { own.close(); if (again) again.close(); });
  const { page, context } = await phone(t);
  await page.goto(`${own.url}bayline.html?level=1&fixed=1&frames=1`);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 1, null, { timeout: kSlow });
  await page.evaluate(() => navigator.serviceWorker.ready);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: kSlow });
  const first = await cacheNames(page);
  assert.equal(first.length, 1, `one cache: ${first}`);

  // No server and no network at all: the page, its files and the game come from the cache.
  own.closeAllConnections();
  await new Promise((resolve) => own.close(resolve));
  await context.setOffline(true);
  await page.goto(`${own.url}bayline.html?level=1&fixed=1&frames=30`);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 30, null, { timeout: kSlow });
  assert.equal(await page.evaluate(() => document.getElementById('notice').hidden), true, 'nothing went wrong on the page');

  // A new build on the same address: the next visit installs it and drops the old cache.
  const html = path.join(dir, 'bayline.html');
  const marked = fs.readFileSync(html, 'utf8').replace('<title>Bayline</title>', '<title>Bayline</title><meta name="build" content="2">');
  for (const f of ['', '.gz', '.br']) fs.rmSync(html + f, { force: true });
  fs.writeFileSync(html, marked);
  const sw = path.join(dir, 'sw.js');
  const stamped = fs.readFileSync(sw, 'utf8').replace(/const version = "([0-9a-f]+)"/, 'const version = "$1-2"');
  for (const f of ['', '.gz', '.br']) fs.rmSync(sw + f, { force: true });
  fs.writeFileSync(sw, stamped);
  again = await serve(dir, port);
  await context.setOffline(false);
  await page.goto(`${again.url}bayline.html?level=1&fixed=1&frames=1`);
  await page.evaluate(async (old) => {
    // Until the new worker has taken over and dropped the old cache (a poll: the page has no event for it).
    for (;;) {
      const names = await caches.keys();
      if (names.length === 1 && names[0] !== old) return;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }, first[0]);
  await page.goto(`${again.url}bayline.html?level=1&fixed=1&frames=1`);
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 1, null, { timeout: kSlow });
  assert.equal(await page.evaluate(() => document.querySelector('meta[name=build]')?.content), '2', 'the page is the new build\'s');
});

// Every audio context the page makes, kept where the test can see it.
async function watchAudio(page) {
  await page.addInitScript(() => {
    window.audioContexts = [];
    const Made = window.AudioContext;
    window.AudioContext = function(...a) { const c = new Made(...a); audioContexts.push(c); return c; };
    window.AudioContext.prototype = Made.prototype;
    window.webkitAudioContext = window.AudioContext;
  });
}
function soundStates(page) {
  return page.evaluate(() => audioContexts.map((c) => c.state));
}
// The page as the browser shows or hides it (another tab, the home screen).
function setShown(page, shown) {
  return page.evaluate((s) => {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (s ? 'visible' : 'hidden') });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => !s });
    document.dispatchEvent(new Event('visibilitychange'));
  }, shown);
}
// The browser's own frames, which go on while the game's are paused.
function browserFrames(page, n) {
  return page.evaluate((count) => new Promise((resolve) => {
    const step = () => (--count <= 0 ? resolve() : requestAnimationFrame(step));
    requestAnimationFrame(step);
  }), n);
}

test('a hidden page stops its frames and its sound, and takes both up when shown', { timeout: kSlow }, async (t) => {
  const { page } = await phone(t);
  await watchAudio(page);
  await open(page, '?level=1&fixed=1');
  await tap(page, 500, 930);
  await page.waitForFunction(() => audioContexts.length > 0 && audioContexts.every((c) => c.state === 'running'), null, { timeout: kSlow });
  await setShown(page, false);
  const stopped = await page.evaluate(() => Module.baylineFrames);
  await browserFrames(page, 30);
  assert.equal(await page.evaluate(() => Module.baylineFrames), stopped, 'no game frame while hidden');
  await page.waitForFunction(() => audioContexts.every((c) => c.state === 'suspended'), null, { timeout: kSlow });
  await setShown(page, true);
  await waitFrames(page, 5);
  await page.waitForFunction(() => audioContexts.every((c) => c.state === 'running'), null, { timeout: kSlow });
});

test('sound that the phone suspends again is resumed by the next touch, every time', { timeout: kSlow }, async (t) => {
  const { page } = await phone(t);
  await watchAudio(page);
  await open(page, '?level=1&fixed=1');
  for (let round = 0; round < 3; ++round) {
    await tap(page, 500, 930);
    await page.waitForFunction(() => audioContexts.length > 0 && audioContexts.every((c) => c.state === 'running'), null, { timeout: kSlow });
    await tap(page, 500, 930);  // touches while the sound plays must not end the watch
    await page.evaluate(() => Promise.all(audioContexts.map((c) => c.suspend())));
    assert.deepEqual([...new Set(await soundStates(page))], ['suspended'], `round ${round}`);
  }
});

test('a lost screen says so, and when the browser gives it back the game draws the same frame again', { timeout: kSlow * 2 }, async (t) => {
  const { page } = await phone(t);
  await open(page, '?level=1&fixed=1&frames=1');
  await page.evaluate(() => {
    window.lose = document.getElementById('canvas').getContext('webgl2').getExtension('WEBGL_lose_context');
    lose.loseContext();
  });
  await page.waitForFunction(() => !document.getElementById('notice').hidden, null, { timeout: kSlow });
  assert.match(await page.textContent('#notice'), /lost/);
  const reloaded = page.waitForEvent('load', { timeout: kSlow });
  await page.evaluate(() => lose.restoreContext());
  await reloaded;
  await page.waitForFunction(() => window.Module && Module.baylineFrames >= 1, null, { timeout: kSlow });
  assert.equal(await page.evaluate(() => document.getElementById('notice').hidden), true);
  const onPage = path.join(scratch, 'restored.png'), shot = path.join(scratch, 'restored-shot.png');
  await page.screenshot({ path: onPage });
  execFileSync(exe, ['shot', '--scene', 'gameplay', '--level', '1', '--seconds', '0', '--ads', 'fill', '--out', shot]);
  const { db, error } = await psnr(page, onPage, shot);
  assert.equal(error, undefined);
  assert.ok(db >= 40, `PSNR of the restored page against the shot is ${db.toFixed(1)} dB, below 40`);
});

test('a browser without WebGL 2 is told so in the page, and downloads nothing more', { timeout: kSlow }, async (t) => {
  const { page } = await phone(t);
  await page.addInitScript(() => {
    const get = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function(kind, ...a) { return kind === 'webgl2' ? null : get.call(this, kind, ...a); };
  });
  const asked = [];
  page.on('request', (r) => asked.push(new URL(r.url()).pathname));
  await page.goto(`${server.url}bayline.html?level=1`);
  await page.waitForFunction(() => !document.getElementById('notice').hidden, null, { timeout: kSlow });
  assert.match(await page.textContent('#notice'), /WebGL 2/);
  assert.equal(await page.isVisible('#loader'), false, 'no loading bar that never ends');
  assert.deepEqual(asked.filter((p) => /bayline\.(wasm|data|js)$/.test(p)), []);
});

test('RATE US on the web opens the game\'s own page in a new tab', { timeout: kSlow }, async (t) => {
  // Where the settings button and then RATE US are, from the headless runner's report.
  const script = path.join(scratch, 'settings.json');
  fs.writeFileSync(script, JSON.stringify({ actions: [{ at: 0.5, tap: 'SettingsButton' }] }));
  const report = (args) => JSON.parse(execFileSync(exe, ['run', '--scene', 'gameplay', '--level', '1', '--ads', 'fill', ...args], { encoding: 'utf8' }));
  const centre = (ui, name) => {
    const e = ui.find((x) => x.name === name);
    assert.ok(e, `${name} is shown`);
    return { x: e.rect[0] + e.rect[2] / 2, y: 960 - (e.rect[1] + e.rect[3] / 2) };
  };
  const settings = centre(report(['--seconds', '0.4']).ui, 'SettingsButton');
  const rate = centre(report(['--input', script, '--seconds', '3']).ui, 'RateButton');
  const { page, context } = await phone(t);
  await open(page, '?level=1&fixed=1');
  await waitFrames(page, 30);
  await tap(page, settings.x, settings.y);
  await waitFrames(page, 150);
  const opened = context.waitForEvent('page', { timeout: kSlow });
  await tap(page, rate.x, rate.y);
  const tab = await opened;
  // A tab opened without an opener starts blank, then goes to the address.
  await tab.waitForURL((u) => u.href !== 'about:blank' && u.href !== '', { timeout: kSlow });
  assert.equal(tab.url(), `${server.url}bayline.html`);
  await tab.close();
});
