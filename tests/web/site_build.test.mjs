// What scripts/build-web makes of the page's sources: the modules main.js imports joined into one
// (a module loaded later left apart, with what it imports), the one style sheet minified, and the
// site's index.html without the elements for what other files now hold.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { minifyCss } from '../../web/tools/minify-css.mjs';
import { readPalette } from '../../web/tools/palette.mjs';
import { kJoinedElements, sitePage } from '../../web/tools/site-page.mjs';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
const bundler = join(web, 'tools/bundle.mjs');

test('the bundle joins the static imports and leaves a later module apart, with its imports',
     async () => {
  const dir = mkdtempSync(join(tmpdir(), 'vigenere-bundle-'));
  const outDir = mkdtempSync(join(tmpdir(), 'vigenere-bundled-'));
  try {
    const source = {
      'main.js': "import { a } from './a.js';\nimport './side.js';\n" +
                 "document.title = a;\nexport const later = () => import('./later.js');\n",
      'a.js': "export const a = 'a';\n",
      'side.js': "window.sideRan = true;\n",
      'later.js': "import { a } from './a.js';\nimport { b } from './b.js';\n" +
                  'export const both = a + b;\n',
      'b.js': "export const b = 'b';\n",
      // The classic scripts are the build's to place, never the bundle's.
      'program_pair.js': "self.vigenereProgram = {};\n",
      'service-worker.js': "self.addEventListener('fetch', () => {});\n",
    };
    for (const [name, text] of Object.entries(source)) writeFileSync(join(dir, name), text);
    const out = join(outDir, 'main.js');
    const listed = execFileSync(process.execPath, [bundler, dir, out], { encoding: 'utf8' });
    assert.deepEqual(listed.trim().split('\n'), ['main.js', 'a.js', 'b.js', 'later.js']);
    const joined = readFileSync(out, 'utf8');
    assert.doesNotMatch(joined, /from\s*['"]/, 'no static import is left');
    assert.match(joined, /import\(['"]\.\/later\.js['"]\)/);
    assert.match(joined, /window\.sideRan = true/, 'a module imported for its effect runs');
    assert.ok(joined.indexOf('sideRan') < joined.indexOf('document.title'), 'in import order');
  } finally {
    rmSync(dir, { recursive: true, force: true });
    rmSync(outDir, { recursive: true, force: true });
  }
});

test('the style sheet minified keeps what its rules mean', () => {
  const cases = [
    // [source, minified]
    ['a  {\n  color : red;\n}\n', 'a{color :red;}'],
    ['/* a note */ b { margin: 0 }', 'b{margin:0}'],
    // A space before a colon may be a descendant's combinator.
    ['.x :focus-visible { outline: none; }', '.x :focus-visible{outline:none;}'],
    ['a, b > c { font-family: "Dejavu  Sans,  Mono", monospace; }',
     'a,b > c{font-family:"Dejavu  Sans,  Mono",monospace;}'],
    ["i::after { content: '/* not a comment */'; }", "i::after{content:'/* not a comment */';}"],
    ['d { width: calc(100% - 2px); }', 'd{width:calc(100% - 2px);}'],
    ['@media (max-width: 600px) { e { top: 0; } }', '@media (max-width:600px){e{top:0;}}'],
  ];
  for (const [source, minified] of cases) assert.equal(minifyCss(source), minified, source);
  // A licence stays whole.
  const licence = '/**\n * Copyright (c) 2014 someone\n * @license MIT\n */';
  assert.ok(minifyCss(`${licence}\na { top: 0; }`).startsWith(`${licence}\n`));
});

test('the page\'s palette reads the same from the minified sheet as from the source', () => {
  const css = readFileSync(join(web, 'page.css'), 'utf8');
  assert.deepEqual([...readPalette(minifyCss(css))], [...readPalette(css)]);
});

test('the site\'s page lacks the joined elements and the comments, and nothing else', () => {
  const source = readFileSync(join(web, 'index.html'), 'utf8');
  const page = sitePage(source);
  for (const element of kJoinedElements) assert.ok(!page.includes(element), element);
  assert.ok(!page.includes('<!--'));
  const kept = source.replace(/<!--[\s\S]*?-->\n?/g, '').split('\n')
    .filter((line) => !kJoinedElements.includes(line));
  assert.deepEqual(page.split('\n'), kept);
  assert.throws(() => sitePage(page), /index.html has no line/);
});
