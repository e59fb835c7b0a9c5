// The mutation run of the page's script: StrykerJS plants one fault at a time in each module and
// runs the tests that cover it; a mutant is caught when a test fails (or the tests hang past the
// time the clean run took, with room to spare). Run by scripts/mutate-web, which has built the
// site and installed what this needs:
//   node tests/mutate-web/mutate.mjs [MODULE...]
// A module is run with the tests named for it below: a module with node tests under node, the
// rest against the narrowest Chromium test file that covers it. Each module is a run of Stryker
// of its own, one after another; at the end the tally leaves out only the mutants listed in
// scripts/mutate-web.excluded, each with its reason.
import { spawnSync } from 'node:child_process';
import {
  existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const here = join(root, 'tests/mutate-web');
// MUTATE_WORK names another folder for the runs' reports (build/mutate-web unless told).
const work = process.env.MUTATE_WORK || join(root, 'build/mutate-web');
const kExcluded = join(root, 'scripts/mutate-web.excluded');
const concurrency = Number(process.env.MUTATE_JOBS || 4);

// Which tests cover which module: `node` tests run under node, `page` tests in Chromium
// (`page-all` for the service worker, whose places reached the pages cannot report: each of its
// mutants is run).
export const kCoverage = [
  { module: 'web/utf8.js', kind: 'node', tests: ['utf8_and_key_queue.test.mjs'] },
  { module: 'web/key_queue.js', kind: 'node', tests: ['utf8_and_key_queue.test.mjs', 'run.test.mjs'] },
  { module: 'web/tools/site-server.mjs', kind: 'node', tests: ['server.test.mjs'] },
  { module: 'web/break_key.js', kind: 'node', tests: ['controls.test.mjs'] },
  { module: 'web/buttons.js', kind: 'node', tests: ['controls.test.mjs', 'run.test.mjs'] },
  { module: 'web/no_modules.js', kind: 'node', tests: ['controls.test.mjs'] },
  { module: 'web/modules_refused.js', kind: 'node', tests: ['controls.test.mjs'] },
  { module: 'web/program_run.js', kind: 'node', tests: ['run.test.mjs'] },
  { module: 'web/file_storage.js', kind: 'node', tests: ['file_storage.test.mjs',
                                                       'shared_files.test.mjs'] },
  { module: 'web/shared_files.js', kind: 'node', tests: ['shared_files.test.mjs',
                                                       'files_panel.test.mjs'] },
  { module: 'web/files_panel.js', kind: 'node', tests: ['files_panel.test.mjs'] },
  { module: 'web/main.js', kind: 'page', tests: ['dialogue.test.mjs', 'keys.test.mjs',
                                                'storage.test.mjs', 'files.test.mjs'] },
  { module: 'web/offline.js', kind: 'page', tests: ['offline.test.mjs'] },
  { module: 'web/service-worker.js', kind: 'page-all', tests: ['offline.test.mjs',
                                                          'updates.test.mjs'] },
  { module: 'web/terminal.js', kind: 'page', tests: ['terminal.test.mjs', 'keys.test.mjs',
                                                    'access.test.mjs'] },
  { module: 'web/program_pair.js', kind: 'page', tests: ['program_pair.test.mjs'] },
  // The glue of both pairs: the page runs the pair for the browser's promise integration
  // (JSPI) wherever the browser has it, as Chromium has; the test of the two pairs takes JSPI
  // away for the Asyncify pair. The storage's tests see the program's codes of its refusals.
  { module: 'host/browser/page_glue.js', kind: 'page', tests: ['program_pair.test.mjs',
                                                              'storage.test.mjs'] },
  // The JSPI pair's own glue, linked after page_glue.js into vigenere-jspi.js alone.
  { module: 'host/browser/page_glue_jspi.js', kind: 'page', tests: ['program_pair.test.mjs',
                                                                   'dialogue.test.mjs'] },
  // The teaching view: its steps under node against a clock of the test's own, the lesson
  // module under node (with the built site's lesson.wasm) and, beside its page, the view's
  // sentences of what the module answers.
  { module: 'web/letter_steps.js', kind: 'node', tests: ['letter_steps.test.mjs'] },
  { module: 'web/lesson_module.js', kind: 'node', tests: ['lesson_module.test.mjs'] },
  { module: 'web/teaching_view.js', kind: 'page', tests: ['lesson_module.test.mjs',
                                                         'teaching_view.test.mjs'] },
];

// The mutants left out of the tally: `file: source line :: mutator -> replacement :: reason`,
// the line and the replacement as written, trimmed (a replacement of more lines by its first).
function readExcluded() {
  if (!existsSync(kExcluded)) return [];
  return readFileSync(kExcluded, 'utf8').split('\n').map((line, index) => ({ line, index }))
    .filter(({ line }) => line.trim() !== '' && !line.startsWith('#'))
    .map(({ line, index }) => {
      const parts = line.split(' :: ');
      const colon = parts[0].indexOf(': ');
      const [mutator, replacement] = (parts[1] || '').split(' -> ');
      if (parts.length !== 3 || colon < 0 || replacement === undefined || !parts[2].trim()) {
        throw new Error(`${kExcluded}:${index + 1}: not "file: line :: mutator -> replacement ` +
                        `:: reason"`);
      }
      return { file: parts[0].slice(0, colon), source: parts[0].slice(colon + 2).trim(),
               mutator: mutator.trim(), replacement: replacement.trim(), reason: parts[2].trim(),
               where: index + 1, matched: 0 };
    });
}

function firstLine(text) {
  return String(text).split('\n')[0].trim();
}

// A module's report and the mutants no test reached, from the folder of its run.
function readRun(folder, module, seconds) {
  const result = JSON.parse(readFileSync(join(folder, 'mutation.json'), 'utf8'));
  const notes = join(folder, 'unreached.txt');
  const unreached = new Set(existsSync(notes) ? readFileSync(notes, 'utf8').split('\n') : []);
  return { seconds, file: result.files[module], unreached };
}

const folderOf = (module) => module.replace(/[/.]/g, '_');

function runModule({ module, kind, tests }) {
  // MUTATE_FROM names the folder of an earlier run, to tally again with the list as it is now.
  if (process.env.MUTATE_FROM) {
    return readRun(join(process.env.MUTATE_FROM, folderOf(module)), module, 0);
  }
  const name = folderOf(module);
  const folder = join(work, name);
  rmSync(folder, { recursive: true, force: true });
  mkdirSync(folder, { recursive: true });
  const report = join(folder, 'mutation.json');
  const config = {
    $schema: join(here, 'node_modules/@stryker-mutator/core/schema/stryker-schema.json'),
    packageManager: 'npm',
    testRunner: 'command',
    commandRunner: {
      command: `node ${join(here, 'run-tests.mjs')} ${kind} ${tests.join(' ')}`,
    },
    mutate: [module],
    // The copy holds what the tests and the site's tools need, nothing of the builds.
    ignorePatterns: ['/*', '!/web', '!/host', '/host/*', '!/host/browser', '!/tests', '/tests/*',
                     '!/tests/web', '!/scripts'],
    tempDirName: join(folder, 'sandbox'),
    cleanTempDir: 'always',
    concurrency,
    // Each mutant's run is a new process: no page or browser outlives it.
    coverageAnalysis: 'off',
    // Generous, so that a survivor on a loaded machine is not taken for a hang; the node tests
    // need less room than a browser's.
    timeoutFactor: 3,
    timeoutMS: kind === 'node' ? 5000 : 20000,
    disableTypeChecks: false,
    reporters: ['json', 'clear-text', 'progress-append-only'],
    jsonReporter: { fileName: report },
    clearTextReporter: { allowColor: false, logTests: false, reportScoreTable: false },
    thresholds: { high: 90, low: 80, break: null },
    logLevel: 'warn',
    fileLogLevel: 'off',
  };
  const configPath = join(folder, 'stryker.config.json');
  writeFileSync(configPath, JSON.stringify(config, null, 2));
  console.log(`\n== ${module}: ${kind} tests ${tests.join(', ')}`);
  const started = Date.now();
  const run = spawnSync(join(here, 'node_modules/.bin/stryker'), ['run', configPath], {
    cwd: root, stdio: 'inherit',
    env: { ...process.env, VIGENERE_MUTATE_ROOT: root, VIGENERE_MUTATE_NOTES: folder },
  });
  if (run.status !== 0 || !existsSync(report)) {
    throw new Error(`${module}: Stryker failed (exit code ${run.status})`);
  }
  return readRun(folder, module, Math.round((Date.now() - started) / 1000));
}

// Modules named alone, or with the tests to run them against in place of the usual ones:
// MODULE=KIND:TEST,TEST (web/main.js=page:dialogue.test.mjs).
const wanted = new Map(process.argv.slice(2).map((argument) => {
  const [module, tests] = argument.split('=');
  if (tests === undefined) return [module, null];
  const [kind, files] = tests.split(':');
  return [module, { module, kind, tests: files.split(',') }];
}));
const unknown = [...wanted.keys()].filter((module) => !kCoverage.some((e) => e.module === module));
if (unknown.length > 0) {
  console.error(`mutate-web: no such module: ${unknown.join(', ')}`);
  process.exit(2);
}
// A module of the page that no entry above names is said, so that none goes unmutated unseen.
for (const name of readdirSync(join(root, 'web')).sort()) {
  if (name.endsWith('.js') && !kCoverage.some((entry) => entry.module === `web/${name}`)) {
    console.log(`mutate-web: web/${name} is in no entry of tests/mutate-web/mutate.mjs`);
  }
}
const excluded = readExcluded();
const tally = [];
for (const usual of kCoverage) {
  if (wanted.size > 0 && !wanted.has(usual.module)) continue;
  const entry = wanted.get(usual.module) || usual;
  let run;
  try {
    run = runModule(entry);
  } catch (error) {
    console.error(`mutate-web: ${error.message}`);
    process.exitCode = 1;
    continue;
  }
  const { seconds, file, unreached } = run;
  const lines = file.source.split('\n');
  const counts = { caught: 0, survived: [], excluded: 0, invalid: 0, total: 0 };
  for (const mutant of file.mutants) {
    if (mutant.status === 'CompileError' || mutant.status === 'RuntimeError') {
      ++counts.invalid;
      continue;
    }
    const source = lines[mutant.location.start.line - 1].trim();
    const listed = excluded.find((x) => x.file === entry.module && x.source === source &&
                                        x.mutator === mutant.mutatorName &&
                                        x.replacement === firstLine(mutant.replacement));
    if (listed) {
      ++listed.matched;
      ++counts.excluded;
      continue;
    }
    ++counts.total;
    if (mutant.status === 'Killed' || mutant.status === 'Timeout') {
      ++counts.caught;
    } else {
      counts.survived.push(`${entry.module}: ${source} :: ${mutant.mutatorName} -> ` +
                           `${firstLine(mutant.replacement)}  (line ${mutant.location.start.line}` +
                           `${unreached.has(mutant.id) ? ', reached by no test' : ''})`);
    }
  }
  tally.push({ ...entry, seconds, counts });
}

console.log('\n== the mutants that no test caught');
for (const { counts } of tally) counts.survived.forEach((line) => console.log(line));
console.log('\n== by module (caught of counted; listed as excluded; invalid; seconds)');
let caught = 0;
let total = 0;
for (const { module, counts, seconds } of tally) {
  caught += counts.caught;
  total += counts.total;
  console.log(`${module}: ${counts.caught} of ${counts.total}; ${counts.excluded} excluded; ` +
              `${counts.invalid} invalid; ${seconds} s`);
}
for (const entry of excluded) {
  const ran = tally.some((t) => t.module === entry.file);
  if (ran && entry.matched === 0) {
    console.log(`scripts/mutate-web.excluded:${entry.where}: matches no mutant now`);
  }
}
const percent = total === 0 ? 100 : (100 * caught) / total;
console.log(`\n${caught} of ${total} mutants caught (${percent.toFixed(1)} %)`);
