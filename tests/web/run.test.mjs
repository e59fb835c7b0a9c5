// The run's life under node: the page's runs of the program, each a module the page creates,
// against a scripted program in place of vigenere.js, a terminal that records what it is told,
// the real key queue and status line, and buttons of small fakes. What the person sees of an end
// (one status sentence, one line in the browser's console), and which keys a run is given.
import assert from 'node:assert/strict';
import { beforeEach, test } from 'node:test';

import { isAvailable } from '../../web/buttons.js';
import { KeyQueue } from '../../web/key_queue.js';
import { FakeButton, FakeElement } from './fakes.mjs';

// The page's head before the modules: the program's pair chosen and its code compiled
// (program_pair.js's part), and the glue a script the run asks for, which defines
// createVigenere once it has loaded; here it hands each module to the program of the page at
// hand. Each glue asked for is counted.
const kEmptyWasm = new Uint8Array([0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00]);
const glue = { asked: 0, loads: true, program: null };
globalThis.window = new EventTarget();
window.vigenereProgram = { glue: 'vigenere.js', compiled: WebAssembly.compile(kEmptyWasm) };
globalThis.document = {
  createElement: (tag) => ({ tag }),
  body: {
    appendChild: (script) => {
      ++glue.asked;
      setTimeout(() => {
        if (!glue.loads) {
          script.onerror();
          return;
        }
        window.createVigenere = (module) => glue.program(module);
        script.onload();
      }, 0);
    },
  },
};
const { ProgramRuns, StatusLine } = await import('../../web/program_run.js');

// The page around the runs: `program(module)` is what vigenere.js's createVigenere does with the
// module the page gives it (it answers a promise, as createVigenere does).
function pageWith(program) {
  const keys = new KeyQueue();
  const modules = [];
  glue.program = (module) => {
    modules.push(module);
    return program(module, keys);
  };
  const terminal = { resets: 0, focused: 0, written: [], reset() { ++this.resets; },
                     focus() { ++this.focused; }, write(bytes) { this.written.push(bytes); } };
  const status = { text: new FakeElement('status-text'), report: new FakeElement('report'),
                   hint: new FakeElement('run-again-hint') };
  const breakButton = new FakeButton('break-button');
  const runKeys = [new FakeButton('escape-key'), new FakeButton('enter-key'), breakButton];
  const runAgainButton = new FakeButton('run-again');
  const runs = new ProgramRuns({
    terminal, keys, files: {}, status: new StatusLine(status), runKeys,
    runAgainButton,
  });
  const statusLine = () => [status.text.textContent, status.report.textContent,
                            status.hint.textContent].filter((text) => text !== '').join(' ');
  const available = () => runKeys.map(isAvailable);
  return { runs, modules, terminal, keys, breakButton, runAgainButton, statusLine, available };
}

// What the runs wrote to the browser's console.
let logged;
beforeEach((t) => {
  logged = [];
  t.mock.method(console, 'log', (text) => logged.push(text));
});
const endLines = () => logged.filter((text) => text.startsWith('vigenere: '));

const kRunAgainHint = 'Run again starts a new run; the files stay.';
const pending = () => new Promise(() => {});
// The page's next turn: the glue loads, the program's promise answers.
const tick = () => new Promise((resolve) => setTimeout(resolve, 5));

// Ends the program reports, each once or twice over: its own callbacks, then the promise
// createVigenere answers, as emscripten's glue reports an abort during the start both ways.
const kEnds = [
  {
    name: 'an exit',
    program: (module) => {
      module.onRuntimeInitialized();
      module.onExit(0);
      return pending();
    },
    status: `Ended with exit code 0. ${kRunAgainHint}`,
    line: 'vigenere: ended with exit code 0',
  },
  {
    name: 'the run-time error stop',
    program: (module) => {
      module.onRuntimeInitialized();
      module.vigenereReport('Runtime error 106 at 0001:0040.\r\n');
      module.onExit(106);
      return pending();
    },
    status: `Ended with exit code 106. Runtime error 106 at 0001:0040. ${kRunAgainHint}`,
    line: 'vigenere: ended with exit code 106: Runtime error 106 at 0001:0040.',
  },
  {
    name: 'an exit from a resumed wait, which rejects the promise as well',
    program: (module) => {
      module.onRuntimeInitialized();
      // The program looked for the break and found none: 255 is its own code here.
      module.vigenereConsole.takeBreak();
      module.onExit(255);
      return Promise.reject(Object.assign(new Error('exit(255)'), { name: 'ExitStatus' }));
    },
    status: `Ended with exit code 255. ${kRunAgainHint}`,
    line: 'vigenere: ended with exit code 255',
  },
  {
    name: 'the break: the program takes it and exits with 255',
    program: (module, keys) => {
      module.onRuntimeInitialized();
      keys.raiseBreak();
      module.vigenereConsole.takeBreak();
      module.onExit(255);
      return pending();
    },
    status: `Stopped by Ctrl+Break. Ended with exit code 255. ${kRunAgainHint}`,
    line: 'vigenere: stopped by ctrl+break. ended with exit code 255',
  },
  {
    name: 'an abort during the start, reported twice',
    program: (module) => {
      module.onAbort('the memory could not grow');
      return Promise.reject(new Error('Aborted(the memory could not grow)'));
    },
    status: `Stopped: the memory could not grow. ${kRunAgainHint}`,
    line: 'vigenere: stopped: the memory could not grow',
  },
  {
    name: 'an abort whose words end with no full stop, a file\'s name among them',
    program: (module) => {
      module.onRuntimeInitialized();
      module.printErr('Aborted(v_key.txt)');
      module.onAbort('v_key.txt could not be read');
      return pending();
    },
    status: `Stopped: v_key.txt could not be read. ${kRunAgainHint}`,
    line: 'vigenere: stopped: v_key.txt could not be read',
    errors: ['Aborted(v_key.txt)'],
  },
  {
    name: 'a start that fails with no callback',
    program: () => Promise.reject(new TypeError('createVigenere broke!')),
    status: `Stopped: TypeError: createVigenere broke! ${kRunAgainHint}`,
    line: 'vigenere: stopped: typeerror: createvigenere broke!',
  },
];

test('each end leaves one status sentence and one line in the console, however often it is ' +
     'reported', async (t) => {
  for (const { name, program, status, line, errors = [] } of kEnds) {
    logged = [];
    const printed = [];
    t.mock.method(console, 'error', (text) => printed.push(text));
    const page = pageWith(program);
    page.runs.start();
    await tick();
    assert.equal(page.statusLine(), status, name);
    assert.deepEqual(endLines(), [line], name);
    assert.deepEqual(printed, errors, `${name}: the glue's own messages`);
    assert.equal(page.runAgainButton.hidden, false, name);
    assert.deepEqual(page.available(), [false, false, false],
                     `${name}: nothing is left to break or to type to`);
  }
});

test('a run shows Starting, then Running; Run again is hidden and the break there',
     async () => {
  const page = pageWith(pending);
  page.runs.start();
  assert.equal(page.statusLine(), 'Starting');
  assert.equal(page.runAgainButton.hidden, true);
  assert.deepEqual(page.available(), [true, true, true]);
  await tick();
  page.modules[0].onRuntimeInitialized();
  assert.equal(page.statusLine(), 'Running');
  // The program's own output and report go where the page sends them.
  page.modules[0].vigenereConsole.write([0x41]);
  assert.deepEqual(page.terminal.written, [[0x41]]);
});

test('keys typed after the end are not given to the next run; keys after Run again are',
     async () => {
  const page = pageWith(pending);
  page.runs.start();
  await tick();
  const first = page.modules[0];
  first.onRuntimeInitialized();
  page.keys.push([0x31]);
  assert.deepEqual(first.vigenereConsole.take(8).bytes, [0x31]);
  // Typed while the program works on its last command: never taken, then the end.
  page.keys.push([0x32, 0x0d]);
  page.keys.raiseBreak();
  first.onExit(0);
  // Typed at the ended run, and the break pressed at it.
  page.keys.push([0x33, 0x0d]);
  page.keys.raiseBreak();

  assert.deepEqual(page.available(), [false, false, false]);
  page.runAgainButton.press();
  assert.deepEqual(page.available(), [true, true, true], 'the new run takes the keys again');
  assert.equal(page.statusLine(), 'Starting');
  await tick();
  assert.equal(page.modules.length, 2);
  const second = page.modules[1];
  assert.equal(page.terminal.resets, 1, 'the new run starts on a clear screen');
  assert.equal(page.terminal.focused, 1, 'and takes the keys typed next');
  assert.equal(second.vigenereConsole.take(8), null);
  assert.equal(second.vigenereConsole.breakRaised(), false);
  assert.equal(second.vigenereConsole.takeBreak(), false);
  page.keys.push([0x34]);
  assert.deepEqual(second.vigenereConsole.take(8).bytes, [0x34]);
  // The first run's late end, after the new run has begun, changes nothing of the new one.
  first.onExit(0);
  assert.equal(page.statusLine(), 'Starting');
  assert.equal(page.runAgainButton.hidden, true);
});

test('the wait a run gives its program ends at a key, once', async () => {
  const page = pageWith(pending);
  page.runs.start();
  await tick();
  const module = page.modules[0];
  let resumed = 0;
  module.vigenereConsole.wait(-1, () => ++resumed);
  page.keys.push([0x61]);
  page.keys.push([0x62]);
  assert.equal(resumed, 1);
  module.vigenereConsole.discard();
  assert.equal(module.vigenereConsole.take(8), null);
});

test('an exit from a resumed wait is no failure of the page; any other rejection is', () => {
  pageWith(pending);
  const rejection = (reason) => {
    const event = new Event('unhandledrejection', { cancelable: true });
    event.reason = reason;
    window.dispatchEvent(event);
    return event.defaultPrevented;
  };
  assert.equal(rejection({ name: 'ExitStatus', status: 0 }), true);
  assert.equal(rejection(new Error('a fault')), false);
  assert.equal(rejection(null), false);
  assert.equal(rejection('ExitStatus'), false);
});

// The glue is asked for once for every run; where it does not load, the run says so.
test('the glue is loaded once for all runs, or the run says why not', async () => {
  const page = pageWith(pending);
  page.runs.start();
  await tick();
  page.modules[0].onExit(0);
  page.runAgainButton.press();
  await tick();
  assert.equal(page.modules.length, 2);
  assert.equal(glue.asked, 1, 'one script for both runs');

  const instances = [];
  page.modules[1].instantiateWasm({}, (instance, code) => instances.push({ instance, code }));
  await tick();
  assert.ok(instances[0].instance instanceof WebAssembly.Instance);
  assert.equal(instances[0].code, await window.vigenereProgram.compiled, 'the code compiled once');

  Object.assign(glue, { loads: false });
  const { ProgramRuns: FreshRuns } = await import('../../web/program_run.js?unloaded');
  const status = { text: new FakeElement(), report: new FakeElement(), hint: new FakeElement() };
  const runs = new FreshRuns({
    terminal: { reset() {}, focus() {}, write() {} }, keys: new KeyQueue(), files: {},
    status: new StatusLine(status), runKeys: [], runAgainButton: new FakeButton(),
  });
  runs.start();
  await tick();
  assert.equal(status.text.textContent, 'Stopped: Error: vigenere.js did not load.');
  glue.loads = true;
});
