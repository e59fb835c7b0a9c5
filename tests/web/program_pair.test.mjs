// The program's two pairs of glue and wasm: a browser with the promise integration (JSPI) runs
// the pair built for it, one without runs the Asyncify pair, and the page and its service
// worker choose alike. A browser without it is made by taking WebAssembly.Suspending and
// WebAssembly.promising away before any script runs, in the page and in the worker. Either way
// exactly one wasm is fetched, once, the dialogue runs, and once the worker keeps the page it
// runs again with the server stopped (the browser's offline mode does not cover a worker's own
// requests; a stopped server does).
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import {
  endedStatus, expectLastRows, expectScreen, kSite, openBrowser, openPage, type, waitForStatus,
} from './harness.mjs';
import {
  decryption, encryption, kBanner, kClosing, kKeyStored, kPrompt, keyCommand, screenOf,
} from './screens.mjs';

const kWholeDialogue = screenOf([
  ...kBanner, ...keyCommand('lemon', 'LEMON'), ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
  ...decryption('ATTACKATDAWN'), kPrompt + '4', kClosing, '',
]);

let session;
before(async () => {
  session = await openBrowser();
});
after(() => session.close());

const kTakeAway = 'delete WebAssembly.Suspending; delete WebAssembly.promising;\n';
const kPairs = {
  jspi: ['vigenere-jspi.js', 'vigenere-jspi.wasm'],
  asyncify: ['vigenere.js', 'vigenere.wasm'],
};

const kCases = [
  { name: 'a browser with the promise integration runs its pair', takenAway: false,
    runs: kPairs.jspi, never: kPairs.asyncify },
  { name: 'a browser without it (taken away in page and worker) runs the Asyncify pair',
    takenAway: true, runs: kPairs.asyncify, never: kPairs.jspi },
];

async function runWholeDialogue(page) {
  await type(page, '1\rlemon\r2\rattack at dawn\r3\r4\r\r');
  await waitForStatus(page, endedStatus(0));
  await expectScreen(page, kWholeDialogue);
}

for (const { name, takenAway, runs, never } of kCases) {
  test(`${name}: one wasm fetched once, the dialogue, and offline with the server stopped`,
       async () => {
    const site = mkdtempSync(join(tmpdir(), 'vigenere-pair-'));
    cpSync(kSite, site, { recursive: true });
    if (takenAway) {
      const worker = join(site, 'service-worker.js');
      writeFileSync(worker, kTakeAway + readFileSync(worker, 'utf8'));
    }
    try {
      const opened = await openPage(session, {
        site, start: false,
        beforeLoad: takenAway ? (page) => page.evaluateOnNewDocument(kTakeAway) : undefined,
      });
      const { page } = opened;
      // What the test's server is asked for, from the page's first request on.
      const asked = [];
      opened.server.on('request', (request) => asked.push(request.url.slice(1)));
      await page.goto(opened.url);
      await waitForStatus(page, 'Running');
      assert.deepEqual(await page.evaluate(() => window.vigenereProgram.unused), never);
      // The worker keeps the page: the pair it runs, not the other.
      const kept = await page.waitForFunction(async () => {
        const registration = await navigator.serviceWorker.getRegistration();
        if (!registration || !registration.active || registration.active.state !== 'activated') {
          return null;
        }
        const name = (await caches.keys()).find((key) => key.startsWith('vigenere-build-'));
        if (!name) return null;
        return (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname);
      }, { timeout: 15000, polling: 50 }).then((handle) => handle.jsonValue());
      for (const file of runs) assert.ok(kept.includes(`/${file}`), `${file} kept`);
      for (const file of never) assert.ok(!kept.includes(`/${file}`), `${file} not kept`);
      await runWholeDialogue(page);
      // The head's preload is the fetch the page compiles, and the worker takes it from the
      // browser's cache: the server is asked for the wasm once, the glue once. (The teaching
      // view's lesson.wasm is no part of the pair: the page asks for it after the first text.)
      const programWasm = (file) => file.startsWith('vigenere') && file.endsWith('.wasm');
      assert.deepEqual(asked.filter(programWasm), [runs[1]]);
      assert.deepEqual(asked.filter((file) => file.startsWith('vigenere')).sort(), [...runs].sort());

      opened.server.close();
      opened.server.closeAllConnections();
      await page.reload();
      await waitForStatus(page, 'Running');
      await runWholeDialogue(page);
      assert.deepEqual(opened.log.errors, []);
      await opened.close();
    } finally {
      rmSync(site, { recursive: true, force: true });
    }
  });
}

// A fault of the page's own script under one of the program's calls (here the files' look-up
// throwing, once a key has resumed the program) is thrown out of the program's main: either pair ends the run with it, said once on
// the status line, and never leaves it Running.
for (const { name, takenAway } of kCases) {
  test(`${name}: a fault of the page's script under the program stops the run with it`,
       async () => {
    const { page, close } = await openPage(session, {
      beforeLoad: takenAway ? (p) => p.evaluateOnNewDocument(kTakeAway) : undefined,
    });
    await type(page, '1\rlemon\r');
    // The program waits for a key, the store done: the next key resumes it.
    await expectLastRows(page, [kKeyStored, kPrompt]);
    await page.evaluate(() => {
      window.vigenerePage.files.file = () => {
        throw new TypeError('the look-up broke');
      };
    });
    await type(page, '3\r');
    await waitForStatus(page, 'Stopped: TypeError: the look-up broke. Run again starts a new ' +
                              'run; the files stay.');
    await close();
  });
}
