// Writes the site's service worker: web/service-worker.js with, before it, the build's name and
// each file's SHA-256 digest (every file of the site but the worker itself), and the page's own
// choice of the program's pair (web/program_pair.js), so that the worker keeps what the page
// asks for. The name is the
// first 16 hex digits of the digest of that list, so it changes exactly when a file of the site
// does, and with it the worker's own bytes, which is how a browser sees that there is a new build.
//   node web/tools/seal-site.mjs SITE
import { createHash } from 'node:crypto';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kWorker = 'service-worker.js';
const template = fileURLToPath(new URL(`../${kWorker}`, import.meta.url));
const pairChoice = fileURLToPath(new URL('../program_pair.js', import.meta.url));

export function sealSite(site) {
  const files = {};
  for (const name of readdirSync(site).sort()) {
    if (name === kWorker) continue;
    files[name] = createHash('sha256').update(readFileSync(join(site, name))).digest('hex');
  }
  const list = Object.entries(files).map(([name, digest]) => `${name} ${digest}\n`).join('');
  const build = createHash('sha256').update(list).digest('hex').slice(0, 16);
  const header = `const kSite = ${JSON.stringify({ build, files })};\n`;
  writeFileSync(join(site, kWorker),
                header + readFileSync(pairChoice, 'utf8') + readFileSync(template, 'utf8'));
  return build;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  console.log(`build ${sealSite(process.argv[2])}`);
}
