// Puts a benchmark's printout into its own block of a figures page: everything between the
// lines `<!-- bench/run-web: begin -->` and `<!-- bench/run-web: end -->` is replaced by the
// printout, the rest of the page kept as it is. A page without both lines is an error.
//   node bench/web/write-figures.mjs PAGE PRINTOUT
import { readFileSync, writeFileSync } from 'node:fs';

const kBegin = '<!-- bench/run-web: begin -->';
const kEnd = '<!-- bench/run-web: end -->';

export function withBlock(page, printout) {
  const begin = page.indexOf(kBegin);
  const end = page.indexOf(kEnd);
  if (begin < 0 || end < begin) throw new Error(`no block between ${kBegin} and ${kEnd}`);
  const body = printout.replace(/\s+$/, '');
  return `${page.slice(0, begin + kBegin.length)}\n${body}\n${page.slice(end)}`;
}

const [pagePath, printoutPath] = process.argv.slice(2);
try {
  writeFileSync(pagePath, withBlock(readFileSync(pagePath, 'utf8'),
                                    readFileSync(printoutPath, 'utf8')));
} catch (error) {
  console.error(`bench/run-web: ${pagePath}: ${error.message}`);
  process.exit(1);
}
