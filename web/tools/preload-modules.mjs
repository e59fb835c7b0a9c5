// Asks for the page's whole graph of script modules from its head: after the head's
// modulepreload of main.js, the site's index.html gets one for every module main.js imports,
// however deep, so that the browser fetches them all at once instead of finding each import
// only once the module that names it is in. The graph is read off the site's own modules (their
// static imports of './name.js').
//   node web/tools/preload-modules.mjs SITE
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const kEntry = 'main.js';

// The names of the site's modules that `name` imports, directly.
function importsOf(site, name) {
  const text = readFileSync(join(site, name), 'utf8');
  const found = [];
  for (const match of text.matchAll(/(?:\bfrom|\bimport)\s*["']\.\/([\w-]+\.js)["']/g)) {
    found.push(match[1]);
  }
  return found;
}

// Every module `entry` reaches, in the order first reached (breadth first), `entry` aside.
export function moduleGraph(site, entry = kEntry) {
  const seen = new Set([entry]);
  const order = [];
  const queue = [entry];
  while (queue.length > 0) {
    for (const name of importsOf(site, queue.shift())) {
      if (seen.has(name)) continue;
      seen.add(name);
      order.push(name);
      queue.push(name);
    }
  }
  return order;
}

// `html` with a modulepreload of each of `modules` after its modulepreload of main.js.
export function withModulePreloads(html, modules) {
  const entryLink = `<link rel="modulepreload" href="${kEntry}">`;
  if (!html.includes(entryLink)) throw new Error(`index.html has no ${entryLink}`);
  const links = modules.map((name) => `\n<link rel="modulepreload" href="${name}">`);
  return html.replace(entryLink, entryLink + links.join(''));
}

export function preloadModules(site) {
  const page = join(site, 'index.html');
  const modules = moduleGraph(site);
  writeFileSync(page, withModulePreloads(readFileSync(page, 'utf8'), modules));
  return modules.length;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  console.log(`${preloadModules(process.argv[2])} modules asked for from the head`);
}
