// Packs the built page for serving: `node scripts/web-pack.js BUILD_DIR`
// (scripts/web runs it after the build and the icons). It writes the page
// with the sizes of the files it downloads (the loading bar counts decoded
// bytes, which the compressed Content-Length does not give), the app
// manifest, the service worker stamped with a hash of every file it caches
// (a new build is a new hash, hence a new cache), and beside each text or
// binary file its .gz and .br (when Debian's brotli is installed) for the
// server to send to browsers that ask.
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const dir = path.resolve(process.argv[2] || 'build/web');
const source = path.resolve(__dirname, '../platform/web');
const downloads = ['bayline.js', 'bayline.wasm', 'bayline.data'];
const icons = [{ file: 'icon-192.png', size: 192 }, { file: 'icon-512.png', size: 512 }, { file: 'icon-180.png', size: 180 }];
const theme = '#30497a';

function fill(template, marker, value) {
  if (!template.includes(marker)) throw new Error(`web-pack: ${marker} is not in the template`);
  return template.split(marker).join(value);
}

const sizes = {};
for (const f of downloads) sizes[f] = fs.statSync(path.join(dir, f)).size;
const html = fill(fs.readFileSync(path.join(source, 'bayline.html'), 'utf8'), '{/* the built files\' sizes */}', JSON.stringify(sizes));
fs.writeFileSync(path.join(dir, 'bayline.html'), html);

const manifest = {
  name: 'Bayline',
  short_name: 'Bayline',
  description: 'Draw each car\'s path to its bay.',
  start_url: 'bayline.html',
  scope: './',
  display: 'standalone',
  orientation: 'portrait',
  theme_color: theme,
  background_color: theme,
  icons: icons.filter((i) => i.size !== 180).map((i) => ({ src: i.file, sizes: `${i.size}x${i.size}`, type: 'image/png', purpose: 'any' })),
};
fs.writeFileSync(path.join(dir, 'manifest.webmanifest'), JSON.stringify(manifest, null, 2) + '\n');

// Everything the page needs offline, in the order the hash reads it.
const cached = ['bayline.html', ...downloads, 'manifest.webmanifest', ...icons.map((i) => i.file)];
const hash = crypto.createHash('sha256');
for (const f of cached) {
  hash.update(f + '\0');
  hash.update(fs.readFileSync(path.join(dir, f)));
}
const version = hash.digest('hex').slice(0, 16);
let worker = fs.readFileSync(path.join(source, 'sw.js'), 'utf8');
worker = fill(worker, '"unpacked"', JSON.stringify(version));
worker = fill(worker, '[/* the cached files */]', JSON.stringify(cached));
fs.writeFileSync(path.join(dir, 'sw.js'), worker);

let brotli = true;
try { execFileSync('brotli', ['--version'], { stdio: 'ignore' }); } catch (e) { brotli = false; }
for (const f of ['bayline.html', ...downloads, 'manifest.webmanifest', 'sw.js']) {
  const file = path.join(dir, f);
  fs.writeFileSync(file + '.gz', execFileSync('gzip', ['-9', '-n', '-c', file], { maxBuffer: 1 << 28 }));
  if (brotli) fs.writeFileSync(file + '.br', execFileSync('brotli', ['-q', '11', '-c', file], { maxBuffer: 1 << 28 }));
  else fs.rmSync(file + '.br', { force: true });
}
console.log(`web-pack: version ${version}, gzip${brotli ? ' and brotli' : ''} beside ${cached.length - icons.length + 1} files`);
