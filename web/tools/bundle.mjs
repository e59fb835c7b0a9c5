// Joins the page's script modules that main.js reaches through its static imports into one
// module for the site, so that a first visit asks for one script instead of one per module, each
// with its own answer's headers; the sources stay modules of one concept each. Rollup, pinned in
// web/package-lock.json, joins them; web/tools/minify.mjs then makes the result small. A module
// loaded by a dynamic import (after the first text) is left out, its import kept as it is, and
// is served as a file of its own, as is every module it imports. Prints the names of the site's
// own modules, the joined one first, one a line: the files the site is to hold.
//   node web/tools/bundle.mjs WEB OUT
import { readdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import { basename, resolve } from 'node:path';

import { moduleGraph } from './preload-modules.mjs';

const require = createRequire(new URL('../package.json', import.meta.url));
const { rollup } = require('rollup');

const kEntry = 'main.js';
const [web, output] = process.argv.slice(2);

const keptApart = {
  name: 'dynamic-imports-kept-apart',
  resolveDynamicImport(specifier) {
    return typeof specifier === 'string' ? { id: specifier, external: true } : false;
  },
};
const joined = await rollup({
  input: resolve(web, kEntry),
  plugins: [keptApart],
  onwarn(warning) {
    throw new Error(`bundle: ${warning.message}`);
  },
});
const { output: [chunk] } = await joined.write({ file: output, format: 'es' });
await joined.close();

// The modules not joined: the page's own beyond the static graph (the worker and the classic
// scripts are the build's to place), and what those import.
const inBundle = new Set(chunk.moduleIds.map((id) => basename(id)));
const classic = new Set(['service-worker.js', 'no_modules.js', 'program_pair.js',
                         'modules_refused.js']);
const apart = readdirSync(web).filter((name) => name.endsWith('.js') && !inBundle.has(name) &&
                                      !classic.has(name));
const separate = new Set(apart.flatMap((name) => [name, ...moduleGraph(web, name)]));
separate.delete(kEntry);
console.log([kEntry, ...[...separate].sort()].join('\n'));
