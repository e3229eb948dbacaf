// A static server for the web build on 127.0.0.1: the page's files with their
// types, nothing outside the folder. `node scripts/web-server.js DIR [PORT]`
// serves DIR and prints the address; the browser tests require it.
// A file packed with a .br or .gz beside it (scripts/web-pack.js) goes out
// in the encoding the browser accepts, brotli first; every answer has an
// ETag, so that a revalidation (the service worker's, or a reload) costs a 304.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const encodings = [{ name: 'br', ext: '.br' }, { name: 'gzip', ext: '.gz' }];

// The codings a browser takes, from its Accept-Encoding (q=0 refuses one).
function accepted(header) {
  const ok = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    const q = params.map((p) => p.trim()).find((p) => p.startsWith('q='));
    if (name && !(q && Number(q.slice(2)) === 0)) ok.add(name);
  }
  return ok;
}

// Resolves with the listening server; its address is server.url.
function serve(dir, port = 0) {
  const root = path.resolve(dir);
  const server = http.createServer((req, res) => {
    let file;
    try {
      const name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
      file = path.join(root, name === '/' ? 'bayline.html' : name);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (file !== root && !file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET, HEAD' }).end();
      return;
    }
    const ok = accepted(req.headers['accept-encoding']);
    const choices = encodings.filter((e) => ok.has(e.name) || ok.has('*')).map((e) => ({ name: e.name, file: file + e.ext }));
    choices.push({ name: null, file });
    const send = (i) => {
      const choice = choices[i];
      fs.stat(choice.file, (err, st) => {
        if (err || !st.isFile()) {
          if (i + 1 < choices.length) send(i + 1);
          else res.writeHead(404).end();
          return;
        }
        const tag = `"${st.size.toString(36)}-${Math.floor(st.mtimeMs).toString(36)}${choice.name ? '-' + choice.name : ''}"`;
        const headers = {
          'Content-Type': types[path.extname(file)] || 'application/octet-stream',
          'Cache-Control': 'no-cache',
          'ETag': tag,
          'Vary': 'Accept-Encoding',
        };
        if (choice.name) headers['Content-Encoding'] = choice.name;
        if (req.headers['if-none-match'] === tag) {
          res.writeHead(304, headers).end();
          return;
        }
        headers['Content-Length'] = st.size;
        res.writeHead(200, headers);
        if (req.method === 'HEAD') res.end();
        else fs.createReadStream(choice.file).pipe(res);
      });
    };
    send(0);
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.url = `http://127.0.0.1:${server.address().port}/`;
      resolve(server);
    });
  });
}

module.exports = { serve };

if (require.main === module) {
  const dir = process.argv[2];
  const port = Number(process.argv[3] || 8080);
  serve(dir, port).then(
    (server) => console.log(`Bayline is served at ${server.url}bayline.html (?level=N for a level; Ctrl-C stops)`),
    (err) => {
      console.error(`web-server: cannot serve on 127.0.0.1:${port}: ${err.message}`);
      process.exit(1);
    });
}
