// Makes a script small for the page: its local names shortened and its dead code dropped by
// terser, pinned in web/package-lock.json. For the program's glue (the vigenere.js emscripten
// links), the service worker and, with --module, the page's script modules. Emscripten's own way
// for the glue is the Closure Compiler, which would also rename the properties the page and the
// glue share; terser renames only what no other script can see: the names inside a function,
// and a module's own top-level names. Global names, a module's exports and every property stay.
//   node web/tools/minify.mjs [--module] IN OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../package.json', import.meta.url));
const { minify } = require('terser');

const args = process.argv.slice(2);
const module = args[0] === '--module';
const [input, output] = module ? args.slice(1) : args;
const result = await minify(readFileSync(input, 'utf8'), {
  ecma: 2020,
  module,
  compress: { passes: 2 },
  mangle: true,
  format: { comments: false },
});
writeFileSync(output, result.code);
