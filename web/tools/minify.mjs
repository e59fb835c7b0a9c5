// Makes a script small for the page: its local names shortened and its dead code dropped by
// terser, pinned in web/package-lock.json. For the program's glue (the vigenere.js emscripten
// links) and the service worker. Emscripten's own way for the glue is the Closure Compiler,
// which would also rename the properties the page and the glue share; terser renames only what
// no other script can see, the names inside a function. Global names and every property stay.
//   node web/tools/minify.mjs IN OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../package.json', import.meta.url));
const { minify } = require('terser');

const [input, output] = process.argv.slice(2);
const result = await minify(readFileSync(input, 'utf8'), {
  ecma: 2020,
  compress: { passes: 2 },
  mangle: true,
  format: { comments: false },
});
writeFileSync(output, result.code);
