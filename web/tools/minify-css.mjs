// Makes a style sheet small for the page: its comments dropped (but a licence's, kept as it is),
// and the white space no rule needs: runs of it made one space, none around braces, semicolons
// and commas nor after a colon (a space before one may be a selector's combinator, so it stays).
// The semicolon before a closing brace stays, as web/tools/palette.mjs reads each property of
// the palette to its semicolon. Quoted strings are kept exactly.
//   node web/tools/minify-css.mjs IN... OUT   (the inputs joined in order)
import { readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const kLicence = /@license|copyright/i;

export function minifyCss(css) {
  const pieces = css.split(/("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|\/\*[\s\S]*?\*\/)/);
  let out = '';
  for (let i = 0; i < pieces.length; ++i) {
    const piece = pieces[i];
    if (i % 2 === 1) {
      if (!piece.startsWith('/*')) out += piece;
      else if (kLicence.test(piece)) out += `${piece}\n`;
      else out += ' ';
      continue;
    }
    out += piece.replace(/\s+/g, ' ');
  }
  // Split again, so that the spaces are joined outside the strings and the licence alone.
  return joinedOutsideStrings(out).trim();
}

function joinedOutsideStrings(css) {
  const pieces = css.split(/("(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|\/\*[\s\S]*?\*\/\n)/);
  return pieces.map((piece, i) => (i % 2 === 1 ? piece : piece
    .replace(/ {2,}/g, ' ')
    .replace(/ ?([{};,]) ?/g, '$1')
    .replace(/: /g, ':'))).join('');
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const output = args.pop();
  writeFileSync(output, minifyCss(args.map((name) => readFileSync(name, 'utf8')).join('\n')));
}
