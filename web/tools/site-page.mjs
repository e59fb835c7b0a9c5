// The site's index.html from web/index.html: without the elements that ask for what the site
// holds within other files (xterm.js's style sheet, in page.css; the watch for refused modules,
// in program_pair.js), and without its comments, which are for who reads the source.
//   node web/tools/site-page.mjs IN OUT
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const kJoinedElements = ['<link rel="stylesheet" href="xterm.css">',
                                '<script src="modules_refused.js"></script>'];

export function sitePage(html) {
  let page = html;
  for (const element of kJoinedElements) {
    const line = `${element}\n`;
    if (!page.includes(line)) throw new Error(`index.html has no line ${element}`);
    page = page.replace(line, '');
  }
  return page.replace(/<!--[\s\S]*?-->\n?/g, '');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  try {
    writeFileSync(process.argv[3], sitePage(readFileSync(process.argv[2], 'utf8')));
  } catch (error) {
    console.error(`site-page: ${error.message}`);
    process.exit(1);
  }
}
