// Serves a built site (scripts/build-web) on 127.0.0.1 and nowhere else: the files at its top,
// each with its type, and nothing beyond them. A file is sent gzip-compressed to a client that
// accepts it, except a PNG image, which is compressed already; every answer carries an ETag
// (the digest of the file's bytes, marked for the compressed form), and a request naming the
// current one is answered 304 with no body. scripts/run-web starts it; the page's tests and
// benchmark import it and take a port the system chooses.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { basename, extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';

const kTypes = {
  '.html': { type: 'text/html; charset=utf-8', compress: true },
  '.js': { type: 'text/javascript; charset=utf-8', compress: true },
  '.mjs': { type: 'text/javascript; charset=utf-8', compress: true },
  '.css': { type: 'text/css; charset=utf-8', compress: true },
  '.wasm': { type: 'application/wasm', compress: true },
  '.webmanifest': { type: 'application/manifest+json; charset=utf-8', compress: true },
  '.svg': { type: 'image/svg+xml; charset=utf-8', compress: true },
  '.png': { type: 'image/png', compress: false },
};

// Whether a request's Accept-Encoding takes gzip: named, and not with a weight of 0.
export function acceptsGzip(acceptEncoding) {
  return String(acceptEncoding || '').split(',').some((part) => {
    const [coding, ...parameters] = part.trim().toLowerCase().split(';').map((s) => s.trim());
    if (coding !== 'gzip' && coding !== '*') return false;
    const weight = parameters.find((p) => p.startsWith('q='));
    return weight === undefined || Number(weight.slice(2)) > 0;
  });
}

// Whether an If-None-Match header names `etag` (or is "*").
function matches(ifNoneMatch, etag) {
  if (!ifNoneMatch) return false;
  return ifNoneMatch.split(',').some((tag) => {
    const trimmed = tag.trim().replace(/^W\//, '');
    return trimmed === '*' || trimmed === etag;
  });
}

// The file a request target names: a path that starts with one `/`, then the file's name
// (percent-escapes read, a query ignored); '' for the path `/`. Null for a target of any other
// form (`//x`, `*`, `http://...`, an escape that is not one), which is a bad request.
export function nameOfTarget(target) {
  const path = String(target).split('?')[0];
  if (!path.startsWith('/') || path.startsWith('//') || /[\s#]/.test(path)) return null;
  try {
    return decodeURIComponent(path.slice(1));
  } catch {
    return null;
  }
}

const kAllowed = 'GET, HEAD';
// What a file system reports for a name that is not a file of the site.
const kNoSuchFile = new Set(['ENOENT', 'ENOTDIR', 'EISDIR', 'ENAMETOOLONG', 'ERR_INVALID_ARG_VALUE',
                             'ERR_INVALID_ARG_TYPE']);

// The answer to each request for the site in `directory`, as a request listener of node's HTTP
// server; `serveWith` listens with it. One answerer serves as many servers as are given it, each
// on a port of its own, and they share its files read and compressed once: the page's tests give
// each test an origin of its own that way. The site needs no header of its own; `headers` are for
// a benchmark that wants the page isolated (its clock is then finer). `fileSystem` (stat and
// readFile as node:fs/promises has them) is for a test that makes a read fail.
//
// A target that is not a path is answered 400, a method other than GET and HEAD 405 (with
// Allow), a name that is no file of the site 404, and anything that fails while answering 500;
// no request ever ends the server.
export function answerSite(directory, headers = {}, fileSystem = { stat, readFile }) {
  // Each file's bytes, compressed form and tags, read again when its time or size changes, so a
  // new build in the folder is what the next request gets.
  const files = new Map();
  async function load(name) {
    const path = join(directory, name);
    let status;
    try {
      status = await fileSystem.stat(path);
    } catch (error) {
      if (kNoSuchFile.has(error.code)) return null;
      throw error;
    }
    if (!status.isFile()) return null;
    const stamp = `${status.mtimeMs}:${status.size}`;
    const known = files.get(name);
    if (known && known.stamp === stamp) return known;
    const body = await fileSystem.readFile(path);
    const digest = createHash('sha256').update(body).digest('base64url').slice(0, 22);
    // A tag for each representation, so that no cache takes the one for the other.
    const entry = { stamp, body, gzip: null, etag: `"${digest}"`, gzipEtag: `"${digest}-gzip"` };
    files.set(name, entry);
    return entry;
  }

  async function answer(request, response) {
    const target = nameOfTarget(request.url);
    if (target === null) {
      response.writeHead(400).end();
      return;
    }
    if (request.method !== 'GET' && request.method !== 'HEAD') {
      response.writeHead(405, { Allow: kAllowed }).end();
      return;
    }
    const name = target === '' ? 'index.html' : target;
    const kind = Object.hasOwn(kTypes, extname(name)) ? kTypes[extname(name)] : undefined;
    const entry = name === basename(name) && kind !== undefined ? await load(name) : null;
    if (entry === null) {
      response.writeHead(404).end();
      return;
    }
    const compressed = kind.compress && acceptsGzip(request.headers['accept-encoding']);
    const etag = compressed ? entry.gzipEtag : entry.etag;
    const common = { 'Cache-Control': 'no-cache', ETag: etag, ...headers };
    if (kind.compress) common.Vary = 'Accept-Encoding';
    if (matches(request.headers['if-none-match'], etag)) {
      response.writeHead(304, common).end();
      return;
    }
    let body = entry.body;
    const fields = { 'Content-Type': kind.type, ...common };
    if (compressed) {
      if (entry.gzip === null) entry.gzip = gzipSync(entry.body, { level: 9 });
      body = entry.gzip;
      fields['Content-Encoding'] = 'gzip';
    }
    fields['Content-Length'] = body.length;
    response.writeHead(200, fields);
    response.end(request.method === 'HEAD' ? undefined : body);
  }

  return (request, response) => {
    answer(request, response).catch((error) => {
      // The target quoted, so that no byte of a request reaches the terminal as it came.
      console.error(`site-server: ${request.method} ${JSON.stringify(request.url)}: ` +
                    JSON.stringify(error.message));
      if (response.headersSent) response.destroy();
      else response.writeHead(500).end();
    });
  };
}

// Starts a server that answers with `answer` (answerSite's); resolves to it once it listens, or
// rejects with the listening error (EADDRINUSE for a port that is taken). `port` 0 lets the
// system choose.
export function serveWith(answer, port = 0) {
  const server = createServer(answer);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      server.off('error', reject);
      resolve(server);
    });
  });
}

// A server of its own for the site in `directory` (answerSite's arguments after it), started as
// serveWith starts one.
export function serveSite(directory, port = 0, headers = {}, fileSystem = { stat, readFile }) {
  return serveWith(answerSite(directory, headers, fileSystem), port);
}

// Whether `port` on 127.0.0.1 can be listened on now: answers null when it can, else the reason
// (the system's error code, EADDRINUSE for a port another program holds).
export function checkPort(port) {
  return new Promise((resolve) => {
    const probe = createServer();
    probe.once('error', (error) => resolve(error.code || String(error)));
    probe.listen(port, '127.0.0.1', () => probe.close(() => resolve(null)));
  });
}

// The command line: `node web/tools/site-server.mjs DIR PORT` serves DIR;
// `node web/tools/site-server.mjs --check PORT` only checks the port. A port that cannot be
// listened on is one line on standard error and exit code 1.
function refuse(port, reason) {
  const why = reason === 'EADDRINUSE' ? 'is taken by another program'
            : reason === 'EACCES' ? 'needs more rights than this user has'
            : `cannot be used (${reason})`;
  console.error(`run-web: port ${port} on 127.0.0.1 ${why}; ` +
                `pick another with scripts/run-web PORT, for example scripts/run-web 8081`);
  process.exit(1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const checkOnly = args[0] === '--check';
  const [directory, portText] = checkOnly ? [null, args[1]] : args;
  const port = Number(portText);
  if (!/^[0-9]+$/.test(String(portText)) || port < 1 || port > 65535) {
    console.error(`run-web: "${portText}" is not a port; give a number from 1 to 65535, ` +
                  `for example scripts/run-web 8081`);
    process.exit(1);
  }
  const reason = await checkPort(port);
  if (reason !== null) refuse(port, reason);
  if (!checkOnly) {
    const server = await serveSite(directory, port).catch((error) => refuse(port, error.code));
    console.log(`open http://127.0.0.1:${server.address().port}/ (Ctrl-C stops the server)`);
  }
}
