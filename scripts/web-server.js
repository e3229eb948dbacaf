// A static server for the web build on 127.0.0.1: the page's files with their
// types, nothing outside the folder. `node scripts/web-server.js DIR [PORT]`
// serves DIR and prints the address; the browser tests require it.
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
};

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
    fs.readFile(file, (err, data) => {
      if (err) {
        res.writeHead(404).end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
      res.end(data);
    });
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
