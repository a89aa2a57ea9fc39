// A static file server for the browser build on 127.0.0.1: node serve.js DIR [PORT] (0 = any free port).
// Prints "serving http://127.0.0.1:PORT/" once it listens. Files go out gzip-compressed to a
// browser that accepts it, with an ETag and "Cache-Control: no-cache": a second load asks
// again and gets "304 Not Modified" for what it already has, so the 10 MB of data cross once.
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const crypto = require('crypto');

const dir = path.resolve(process.argv[2] || '.');
const port = Number(process.argv[3] || 0);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml', '.webmanifest': 'application/manifest+json', '.data': 'application/octet-stream',
};
// Compressed once per file and version (size and time of change).
const packed = new Map();

function load(file, stat) {
  const key = file + ':' + stat.size + ':' + stat.mtimeMs;
  let entry = packed.get(file);
  if (!entry || entry.key !== key) {
    const data = fs.readFileSync(file);
    entry = { key, data, gzip: zlib.gzipSync(data, { level: 9 }),
      etag: '"' + crypto.createHash('sha1').update(data).digest('hex') + '"' };
    packed.set(file, entry);
  }
  return entry;
}

http.createServer((req, res) => {
  let p = decodeURIComponent(req.url.split('?')[0]);
  if (p === '/') p = '/index.html';
  const file = path.join(dir, path.normalize(p));
  if (!file.startsWith(dir + path.sep)) { res.writeHead(403); res.end(); return; }
  fs.stat(file, (err, stat) => {
    if (err || !stat.isFile()) { res.writeHead(404); res.end(); return; }
    const entry = load(file, stat);
    const headers = { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'ETag': entry.etag,
      'Cache-Control': 'no-cache', 'Vary': 'Accept-Encoding' };
    if (req.headers['if-none-match'] === entry.etag) { res.writeHead(304, headers); res.end(); return; }
    const gzip = /\bgzip\b/.test(req.headers['accept-encoding'] || '') && entry.gzip.length < entry.data.length;
    if (gzip) headers['Content-Encoding'] = 'gzip';
    const body = gzip ? entry.gzip : entry.data;
    headers['Content-Length'] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === 'HEAD' ? undefined : body);
  });
}).listen(port, '127.0.0.1', function () {
  console.log(`serving http://127.0.0.1:${this.address().port}/`);
});
