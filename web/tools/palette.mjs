// The page's palette: the custom properties of page.css's first `:root` rule, the one place the
// page's colours are named. The files that cannot read a style sheet (index.html's theme colour,
// the manifest, the icon) name a colour as `{{name}}`, the property's name without its dashes,
// and are written with the palette's values when the site is built.
//   node web/tools/palette.mjs SITE    paints SITE's index.html, manifest and icon in place
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

// The files of a site that carry a colour of the palette by name.
export const kPaintedFiles = ['index.html', 'manifest.webmanifest', 'icon.svg'];

// The palette of a style sheet's text: a Map from each name (`page-background`) to its value.
// A sheet without a `:root` rule, or one whose rule names no colour, is an error.
export function readPalette(css) {
  const rule = /:root\s*\{([^}]*)\}/.exec(css.replace(/\/\*[\s\S]*?\*\//g, ''));
  const palette = new Map();
  for (const [, name, value] of (rule ? rule[1] : '').matchAll(/--([a-z0-9-]+)\s*:\s*([^;]+);/g)) {
    palette.set(name, value.trim());
  }
  if (palette.size === 0) throw new Error('page.css: no palette (custom properties of :root)');
  return palette;
}

// `text` with each `{{name}}` replaced by the palette's colour; a name the palette lacks is an
// error, so that no file is ever built with a colour left out.
export function paint(text, palette, file = 'text') {
  return text.replace(/\{\{([^{}]*)\}\}/g, (_, name) => {
    if (!palette.has(name)) throw new Error(`${file}: the palette has no colour ${name}`);
    return palette.get(name);
  });
}

export function paintSite(site) {
  const palette = readPalette(readFileSync(join(site, 'page.css'), 'utf8'));
  for (const file of kPaintedFiles) {
    const path = join(site, file);
    writeFileSync(path, paint(readFileSync(path, 'utf8'), palette, file));
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    paintSite(process.argv[2]);
  } catch (error) {
    console.error(`build-web: ${error.message}`);
    process.exit(1);
  }
}
