// Serves a built site (scripts/build-web) on 127.0.0.1 and nowhere else: the files at its top,
// each with its type, and nothing beyond them. Run as `node scripts/serve-web.mjs DIR [PORT]`,
// or imported by the page's tests, which take a port the system chooses.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { basename, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Starts the server; resolves to it once it listens. `port` 0 lets the system choose. The site
// needs no header of its own; `headers` are for a benchmark that wants the page isolated (its
// clock is then finer).
export function serveSite(directory, port = 0, headers = {}) {
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const name = path === '/' ? 'index.html' : path.slice(1);
    const type = kTypes[name.slice(name.lastIndexOf('.'))];
    if (request.method !== 'GET' || name !== basename(name) || type === undefined) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(join(directory, name));
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache', ...headers })
        .end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [directory, port = '8080'] = process.argv.slice(2);
  const server = await serveSite(directory, Number(port));
  console.log(`open http://127.0.0.1:${server.address().port}/ (Ctrl-C stops the server)`);
}
