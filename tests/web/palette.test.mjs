// The page's palette: read from page.css, painted into the files that cannot read a style sheet,
// and nothing of it left out, in the sources and in the built site.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { kPcBlack, kPcLightGrey } from '../../web/terminal.js';
import { kPaintedFiles, paint, readPalette } from '../../web/tools/palette.mjs';
import { moduleGraph, withModulePreloads } from '../../web/tools/preload-modules.mjs';
import { sitePage } from '../../web/tools/site-page.mjs';
import { kSite } from './harness.mjs';

const web = fileURLToPath(new URL('../../web/', import.meta.url));
const palette = readPalette(readFileSync(join(web, 'page.css'), 'utf8'));

test('the palette is read from :root alone, and a colour it lacks is an error', () => {
  const sheet = '/* --commented: #111; */ :root {\n  --page-background: #202020;\n' +
                '  --focus-outline:#6cb4ff ;\n}\nbody { --elsewhere: #333; }';
  assert.deepEqual([...readPalette(sheet)],
                   [['page-background', '#202020'], ['focus-outline', '#6cb4ff']]);
  assert.throws(() => readPalette('body { color: red; }'), /no palette/);
  const colours = readPalette(sheet);
  assert.equal(paint('a {{page-background}} b {{focus-outline}}', colours), 'a #202020 b #6cb4ff');
  assert.throws(() => paint('{{page-backgruond}}', colours, 'icon.svg'),
                /icon.svg: the palette has no colour page-backgruond/);
});

test('page.css names no colour but in its palette, and every colour it names is one', () => {
  const css = readFileSync(join(web, 'page.css'), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
  const rules = css.slice(css.indexOf('}') + 1);
  assert.deepEqual(rules.match(/#[0-9a-f]{3,8}\b|rgba?\(|hsla?\(/gi), null);
  for (const [, name] of rules.matchAll(/var\(--([a-z0-9-]+)\)/g)) {
    assert.ok(palette.has(name), `page.css uses --${name}, which its palette lacks`);
  }
});

test('the console\'s colours in the palette are the PC\'s, as the terminal draws them', () => {
  assert.equal(palette.get('console-background'), kPcBlack);
  assert.equal(palette.get('console-text'), kPcLightGrey);
});

test('the built site carries the palette\'s colours, with no name left unpainted',
     { skip: !existsSync(join(kSite, 'index.html')) && 'no built site' }, () => {
  for (const file of kPaintedFiles) {
    const source = readFileSync(join(web, file), 'utf8');
    assert.match(source, /\{\{[a-z-]+\}\}/, `web/${file} takes a colour from the palette`);
    const painted = paint(source, palette, file);
    // The site's page, whose head also asks for every module, as build-web writes it.
    const built = file === 'index.html'
      ? withModulePreloads(sitePage(painted), moduleGraph(kSite)) : painted;
    assert.equal(readFileSync(join(kSite, file), 'utf8'), built, file);
  }
  const manifest = JSON.parse(readFileSync(join(kSite, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.theme_color, palette.get('page-background'));
  assert.match(readFileSync(join(kSite, 'index.html'), 'utf8'),
               new RegExp(`<meta name="theme-color" content="${palette.get('page-background')}">`));
});
