// The command the mutation run (scripts/mutate-web) starts for each mutant, in the copy of the
// project it made (its working directory), with the mutant to turn on in the environment:
//   node run-tests.mjs node TEST...      the node tests named, as they are
//   node run-tests.mjs page TEST...      the Chromium tests named, against a site of their own
//   node run-tests.mjs page-all TEST...  the same for a module the pages' console cannot report
//                                        on (the service worker's)
// It ends at the first test that fails: exit code 1, the mutant caught; 0 when every test passed.
// The first run of a page test, without a mutant, notes each place of the module a page reached;
// a mutant at a place none reached passes at once, as it would after every test.
//
// A page test gets a copy of the built site (VIGENERE_MUTATE_SITE) with this copy's script and
// style in it, placed as the site's build places them (placeModules), its service worker's
// template and, for each glue whose source is not the project's, the program's pairs that link
// it linked again with it (once, at the first run, the run without a mutant). The modules are
// left unminified: a fault planted in one reaches the page whichever way it is built.
// The site's first script, mutant.js, names the mutant for the page, and the worker's own first
// lines for the service worker, which have no environment of their own.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import {
  appendFileSync, cpSync, existsSync, mkdtempSync, readFileSync, renameSync, rmSync,
  symlinkSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const kMutantVariable = '__STRYKER_ACTIVE_MUTANT__';
const copy = process.cwd();
const project = process.env.VIGENERE_MUTATE_ROOT;
const [kind, ...tests] = process.argv.slice(2);
if (!project || !['node', 'page', 'page-all'].includes(kind) || tests.length === 0) {
  console.error('usage: VIGENERE_MUTATE_ROOT=DIR node run-tests.mjs node|page|page-all TEST...');
  process.exit(2);
}

// The tests find their packages where the project has them: the page's own (its driver among
// them) and those of the tests alone.
for (const folder of ['web/node_modules', 'tests/web/node_modules']) {
  if (existsSync(join(copy, folder)) || !existsSync(join(project, folder))) continue;
  try {
    symlinkSync(join(project, folder), join(copy, folder));
  } catch (error) {
    if (error.code !== 'EEXIST') throw error;
  }
}

// The site of this copy, made once: the workers wait for the first to finish it.
const kSiteFolder = join(copy, '.mutate-site');
function prepareSite() {
  if (existsSync(join(kSiteFolder, 'index.html'))) return;
  const building = `${kSiteFolder}.${process.pid}`;
  cpSync(process.env.VIGENERE_MUTATE_SITE, building, { recursive: true });
  placeModules(building);
  for (const [source, pairs] of kGlues) {
    const glue = join(copy, source);
    if (readFileSync(glue, 'utf8') === readFileSync(join(project, source), 'utf8')) continue;
    for (const pair of pairs) linkGlue(glue, pair, building);
  }
  const page = join(building, 'index.html');
  const html = readFileSync(page, 'utf8');
  const first = html.indexOf('<script');
  writeFileSync(page, html.slice(0, first) + '<script src="mutant.js"></script>\n' +
                      html.slice(first));
  try {
    renameSync(building, kSiteFolder);
  } catch (error) {
    rmSync(building, { recursive: true, force: true });
    if (!existsSync(join(kSiteFolder, 'index.html'))) throw error;
  }
}

// The site's modules and style sheet from this copy's web/, in place of the built site's: the
// modules main.js imports joined again into main.js (web/tools/bundle.mjs), each module loaded
// apart copied, program_pair.js followed by the watch for refused modules, and the page's sheet
// after xterm.js's, as the site's build makes them.
function placeModules(site) {
  const web = join(copy, 'web');
  const bundler = join(web, 'tools/bundle.mjs');
  const [joined, ...apart] = execFileSync(process.execPath, [bundler, web, join(site, 'main.js')],
                                          { encoding: 'utf8' }).trim().split('\n');
  if (joined !== 'main.js') throw new Error(`the bundle's first module is ${joined}`);
  for (const name of [...apart, 'no_modules.js']) cpSync(join(web, name), join(site, name));
  writeFileSync(join(site, 'program_pair.js'),
                readFileSync(join(web, 'program_pair.js'), 'utf8') +
                readFileSync(join(web, 'modules_refused.js'), 'utf8'));
  execFileSync(process.execPath, [join(web, 'tools/minify-css.mjs'),
                                  join(web, 'node_modules/@xterm/xterm/css/xterm.css'),
                                  join(web, 'page.css'), join(site, 'page.css')]);
}

// The glues of the program's pairs, and the pairs that link each, both of the page's build in
// VIGENERE_MUTATE_BUILD: the Asyncify pair (vigenere.js, linked as app/vigenere.js) and the pair
// for the browser's promise integration (vigenere-jspi.js, linked as app/jspi/vigenere.js).
const kAsyncify = { build: process.env.VIGENERE_MUTATE_BUILD, output: 'app/vigenere.js',
                    name: 'vigenere' };
const kJspi = { build: process.env.VIGENERE_MUTATE_BUILD, output: 'app/jspi/vigenere.js',
                name: 'vigenere-jspi' };
const kGlues = [['host/browser/page_glue.js', [kAsyncify, kJspi]],
                ['host/browser/page_glue_jspi.js', [kJspi]]];

// The pair of `build` linked again as the page's build links it, with `glue` in place of the
// project's glue of the same name, into `site` as NAME.js and NAME.wasm.
function linkGlue(glue, { build, output, name }, site) {
  if (!build) throw new Error(`no build is named for ${name}.js`);
  const commands = execFileSync('ninja', ['-C', build, '-t', 'commands', output],
                                { encoding: 'utf8' }).trim().split('\n');
  const link = commands[commands.length - 1];
  const out = mkdtempSync(join(tmpdir(), 'vigenere-mutate-link-'));
  const file = basename(glue).replace(/[.]/g, '[.]');
  const command = link.replace(new RegExp(`--pre-js \\S*/${file}(?=\\s|$)`), `--pre-js ${glue}`)
    .replace(`-o ${output}`, `-o ${join(out, 'vigenere.js')}`);
  if (!command.includes(`--pre-js ${glue}`)) {
    throw new Error(`the link of ${name}.js names no ${basename(glue)}`);
  }
  const result = spawnSync('sh', ['-c', command], { cwd: build, stdio: 'inherit' });
  if (result.status !== 0) throw new Error(`${name}.js did not link`);
  cpSync(join(out, 'vigenere.js'), join(site, `${name}.js`));
  cpSync(join(out, 'vigenere.wasm'), join(site, `${name}.wasm`));
  rmSync(out, { recursive: true, force: true });
}

// The processes under `pid`, deepest first.
function descendants(pid) {
  const table = spawnSync('ps', ['-eo', 'pid=,ppid='], { encoding: 'utf8' }).stdout;
  const children = new Map();
  for (const line of table.split('\n')) {
    const [child, parent] = line.trim().split(/\s+/).map(Number);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(child);
  }
  const found = [];
  const walk = (at) => (children.get(at) || []).forEach((child) => {
    walk(child);
    found.push(child);
  });
  walk(pid);
  return found;
}

function end(child) {
  for (const pid of [...descendants(child.pid), child.pid]) {
    try {
      process.kill(pid, 'SIGKILL');
    } catch {
      // Gone already.
    }
  }
}

// Each place the pages reached in the first run; one line a place, and a run writes some twice.
const kReached = join(copy, '.mutate-reached');
// What the pages run first: the mutant to turn on, or, in the first run, the report of each
// place reached.
const kReport = `self.__stryker__ = { mutantCoverage: { perTest: {}, static: new Proxy({}, {
  set(places, id, count) {
    if (!(id in places)) console.debug('vigenere-mutate-reached ' + String(id));
    places[id] = count;
    return true;
  },
}) } };
`;

// The worker names the mutant in its own first lines, written into the worker's template (which
// every sealing of a site, the tests' too, puts in the site) for each run: a script the worker
// imported would be one more file the browser checks at each update of the worker, and the
// tests of updates count what it asks for. A copy runs one mutant at a time.
const kWorkerTemplate = join(copy, 'web/service-worker.js');
const kNamingEnd = '// (the mutant named above)\n';
function nameInWorker(naming) {
  const template = readFileSync(kWorkerTemplate, 'utf8');
  const end = template.indexOf(kNamingEnd);
  const body = end === -1 ? template : template.slice(end + kNamingEnd.length);
  writeFileSync(kWorkerTemplate, naming + kNamingEnd + body);
}

let site = null;
// A node test that reads the built site (the lesson module's wasm) reads the one the run built,
// which the copy does not hold.
const environment = { VIGENERE_SITE: process.env.VIGENERE_MUTATE_SITE, ...process.env };
if (kind === 'page' || kind === 'page-all') {
  const mutant = process.env[kMutantVariable];
  if (mutant !== undefined && kind === 'page' && existsSync(kReached) &&
      !readFileSync(kReached, 'utf8').split('\n').includes(mutant)) {
    if (process.env.VIGENERE_MUTATE_NOTES) {
      appendFileSync(join(process.env.VIGENERE_MUTATE_NOTES, 'unreached.txt'), `${mutant}\n`);
    }
    process.exit(0);
  }
  prepareSite();
  site = mkdtempSync(join(tmpdir(), 'vigenere-mutate-site-'));
  cpSync(kSiteFolder, site, { recursive: true });
  if (mutant === undefined && kind === 'page') {
    writeFileSync(kReached, '');
    environment.VIGENERE_MUTATE_COVERAGE = kReached;
    environment.NODE_OPTIONS = `${process.env.NODE_OPTIONS || ''} --require ` +
                               join(project, 'tests/mutate-web/coverage-hook.cjs');
  }
  const naming = mutant === undefined ? kReport
    : `self.__stryker__ = { activeMutant: ${JSON.stringify(mutant)} };\n`;
  writeFileSync(join(site, 'mutant.js'), naming);
  nameInWorker(naming);
  const { sealSite } = await import(pathToFileURL(join(copy, 'web/tools/seal-site.mjs')).href);
  sealSite(site);
  environment.VIGENERE_SITE = site;
}

const child = spawn(process.execPath, ['--test', '--test-reporter=tap',
                                       ...tests.map((test) => join(copy, 'tests/web', test))],
                    { cwd: copy, env: environment, stdio: ['ignore', 'pipe', 'inherit'] });
let failed = false;
let pending = '';
child.stdout.on('data', (chunk) => {
  process.stdout.write(chunk);
  pending += chunk;
  const lines = pending.split('\n');
  pending = lines.pop();
  if (!failed && lines.some((line) => /^\s*not ok \d+/.test(line))) {
    failed = true;
    end(child);
  }
});
const code = await new Promise((resolve) => child.on('close', (status) => resolve(status)));
if (site !== null) rmSync(site, { recursive: true, force: true });
process.exit(failed || code !== 0 ? 1 : 0);
