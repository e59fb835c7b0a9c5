// The page once visited, with the network gone; a new build taken whole; the page installable
// as an app; the page as a plain site where the browser has no service worker; its policy
// refusing any connection elsewhere.
import assert from 'node:assert/strict';
import { cpSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { sealSite } from '../../web/tools/seal-site.mjs';
import {
  endedStatus, expectScreen, expectView, fetchedText, kSite, openBrowser, openPage, type,
  waitForBuild, waitForStatus, waitUntil,
} from './harness.mjs';
import {
  decryption, encryption, kBanner, kClosing, kPrompt, keyCommand, screenOf,
} from './screens.mjs';

// A copy of the built site, which the tests turn into later builds.
const site = mkdtempSync(join(tmpdir(), 'vigenere-offline-'));
cpSync(kSite, site, { recursive: true });
const kFirstBuild = sealSite(site);

let session;
before(async () => {
  session = await openBrowser({ site });
});
after(async () => {
  await session.close();
  rmSync(site, { recursive: true, force: true });
});

// A later build: `marks` appended to the files it names (a comment of each file's own kind),
// the service worker sealed again; answers the new build's name.
function makeBuild(marks) {
  for (const [name, mark] of Object.entries(marks)) {
    const comment = name.endsWith('.html') ? `<!-- ${mark} -->\n` : `/* ${mark} */\n`;
    writeFileSync(join(site, name), readFileSync(join(site, name), 'utf8') + comment);
  }
  return sealSite(site);
}

const kWholeDialogue = screenOf([
  ...kBanner, ...keyCommand('lemon', 'LEMON'), ...encryption('attack at dawn', 'LXFOPVEFRNHR'),
  ...decryption('ATTACKATDAWN'), kPrompt + '4', kClosing, '',
]);

test('once visited, the page reloads with the network gone and runs the whole dialogue, ' +
     'every file from the service worker', async () => {
  const opened = await openPage(session);
  const { page } = opened;
  await waitForBuild(page, kFirstBuild);
  await page.setOfflineMode(true);
  const responses = [];
  page.on('response', (response) => responses.push(response));
  await page.reload();
  await waitForStatus(page, 'Running');
  await type(page, '1\rlemon\r2\rattack at dawn\r3\r4\r\r');
  await waitForStatus(page, endedStatus(0));
  await expectScreen(page, kWholeDialogue);
  // The teaching view too, its module among the worker's files.
  await expectView(page, {
    rows: { text: 'ATTACKATDAWN', key: 'LEMONLEMONLE', cipher: 'LXFOPVEFRNHR' },
  });
  const site = responses.filter((r) => r.url().startsWith(opened.url));
  const code = await page.evaluate(() => window.vigenereProgram.code);
  assert.ok(site.some((r) => r.url().endsWith(`/${code}`)));
  assert.ok(site.some((r) => r.url().endsWith('/lesson.wasm')));
  assert.deepEqual(site.filter((r) => !r.fromServiceWorker()).map((r) => r.url()), []);
  assert.deepEqual(opened.log.errors, []);
  await opened.close();
});

test('a new build is taken whole at the next visit; a page still open keeps its own build, ' +
     'and a build half replaced on the server is never taken', async () => {
  const first = await openPage(session);
  await waitForBuild(first.page, kFirstBuild);
  // Loaded again, the page is the service worker's.
  await first.page.reload();
  await waitForStatus(first.page, 'Running');
  // The glue of the pair this browser runs.
  const glueName = await first.page.evaluate(() => window.vigenereProgram.glue);
  const firstGlue = await fetchedText(first.page, glueName);

  // The server now has a second build: the next visit finds it, and the visit after loads it
  // whole, while the first page, open all along, is still served its own.
  const secondBuild = makeBuild({ [glueName]: 'second build', 'page.css': 'second build' });
  const page = await first.newPage();
  await page.goto(first.url);
  await waitForStatus(page, 'Running');
  await waitForBuild(page, secondBuild);
  await page.reload();
  await waitForStatus(page, 'Running');
  for (const name of [glueName, 'page.css']) {
    assert.ok((await fetchedText(page, name)).includes('second build'), `${name} of the second`);
  }
  assert.ok((await fetchedText(first.page, glueName)) === firstGlue, 'the first glue');

  // A third build whose worker and style are on the server before its glue is: its worker finds
  // a file that is not the build's and is not installed; the second build stays, whole, offline
  // too, never the third's style with the second's glue.
  const glue = readFileSync(join(site, glueName), 'utf8');
  makeBuild({ [glueName]: 'third build', 'page.css': 'third build' });
  const thirdGlue = readFileSync(join(site, glueName), 'utf8');
  writeFileSync(join(site, glueName), glue);
  await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    await registration.update().catch(() => {});
  });
  await page.waitForFunction(async () => {
    const registration = await navigator.serviceWorker.getRegistration();
    return !registration.installing && !registration.waiting;
  }, { polling: 50 });
  await page.setOfflineMode(true);
  await page.reload();
  await waitForStatus(page, 'Running');
  for (const name of [glueName, 'page.css']) {
    const text = await fetchedText(page, name);
    assert.ok(text.includes('second build') && !text.includes('third build'), name);
  }
  await type(page, '1\rlemon\r2\rattack at dawn\r3\r4\r\r');
  await waitForStatus(page, endedStatus(0));
  await expectScreen(page, kWholeDialogue);
  await first.close();
  // The third build's glue arrives: the site is whole again for the tests after this one.
  writeFileSync(join(site, glueName), thirdGlue);
});

// Before the page loads: the page's registration of its worker noted, so that the test can
// wait for the end of the install it starts (the worker activated, or redundant for an install
// that failed), however quickly it ends.
function noteInstall(page) {
  return page.evaluateOnNewDocument(() => {
    const register = ServiceWorkerContainer.prototype.register;
    ServiceWorkerContainer.prototype.register = function (...args) {
      const registered = register.apply(this, args);
      window.installOver = registered.then(async (registration) => {
        const worker = registration.installing || registration.waiting || registration.active;
        // An install that failed before the registration was given has left no worker.
        if (worker === null) return 'redundant';
        const over = () => worker.state === 'redundant' || worker.state === 'activated';
        if (!over()) {
          await new Promise((resolve) => worker.addEventListener('statechange', () => {
            if (over()) resolve();
          }));
        }
        return worker.state;
      });
      return registered;
    };
  });
}

// The page's first install, once it is over: the worker's state and the caches the origin has.
async function firstInstall(page) {
  await page.waitForFunction(() => window.installOver !== undefined, { polling: 20 });
  return page.evaluate(async () => ({ state: await window.installOver,
                                      caches: await caches.keys() }));
}

test('an install the browser\'s cache refuses half way leaves no build cache, and the next ' +
     'visit takes the build whole', async () => {
  // The cache refuses the program's code, as a full quota would, once it has taken the files
  // before it.
  const worker = join(site, 'service-worker.js');
  const sealed = readFileSync(worker, 'utf8');
  writeFileSync(worker, `{
  const put = Cache.prototype.put;
  Cache.prototype.put = function (request, response) {
    if (String(request.url || request).endsWith('.wasm')) {
      return Promise.reject(new DOMException('The quota has been exceeded.', 'QuotaExceededError'));
    }
    return put.call(this, request, response);
  };
}
` + sealed);
  const opened = await openPage(session, { beforeLoad: noteInstall });
  const { page } = opened;
  try {
    assert.deepEqual(await firstInstall(page), { state: 'redundant', caches: [] });
  } finally {
    writeFileSync(worker, sealed);
  }
  // Meanwhile the page runs as a plain site; the next visit installs the build whole.
  await type(page, '1\rlemon\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  await page.reload();
  await waitForStatus(page, 'Running');
  await waitForBuild(page, sealSite(site));
  await opened.close();
});

test('the page is installable: its manifest parsed without error, no installability error',
     async () => {
  // In the default context, as every test's page is: Chromium answers "in-incognito" in any
  // other.
  const opened = await openPage(session);
  const { page } = opened;
  await page.evaluate(() => navigator.serviceWorker.ready);
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  const parsed = JSON.parse(manifest.data);
  assert.equal(parsed.short_name, 'vigenere');
  assert.equal(parsed.display, 'standalone');
  assert.equal(new URL(parsed.start_url, manifest.url).href, opened.url);
  assert.deepEqual((await cdp.send('Page.getInstallabilityErrors')).installabilityErrors, []);
  await opened.close();
});

test('without service workers the page is a plain site, and works as one', async () => {
  const opened = await openPage(session, {
    beforeLoad: (page) => page.evaluateOnNewDocument(() => {
      Object.defineProperty(Navigator.prototype, 'serviceWorker', { get: () => undefined });
    }),
  });
  const { page } = opened;
  await type(page, '1\rlemon\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  await page.waitForNetworkIdle();
  assert.ok(!opened.log.requests.some((url) => url.endsWith('/service-worker.js')));
  assert.deepEqual(opened.log.errors, []);
  // Nothing keeps it: offline, a reload is the browser's own error page.
  await page.setOfflineMode(true);
  await page.reload().catch(() => {});
  assert.equal(await page.$('#status'), null);
  await opened.close();
});

test('a worker the browser refuses to register leaves a plain site, and says why in the console',
     async () => {
  const opened = await openPage(session, {
    beforeLoad: (page) => page.evaluateOnNewDocument(() => {
      ServiceWorkerContainer.prototype.register = () =>
        Promise.reject(new DOMException('Service workers are off here.', 'SecurityError'));
    }),
  });
  const { page } = opened;
  await type(page, '1\rlemon\r');
  await expectScreen(page, screenOf([...kBanner, ...keyCommand('lemon', 'LEMON'), kPrompt]));
  const warning = 'vigenere: the page is not kept for use offline: Service workers are off here.';
  await waitUntil(async () => opened.log.console.includes(warning),
                  async () => `not in the console: ${opened.log.console.join('\n')}`);
  assert.deepEqual(opened.log.errors, []);
  await opened.close();
});

test('the page may connect nowhere but its own origin, and breaks none of its own rules',
     async () => {
  const opened = await openPage(session);
  const { page } = opened;
  const elsewhere = opened.url.replace('127.0.0.1', 'localhost');
  const refused = await page.evaluate(async (url) => {
    try {
      await fetch(url);
      return false;
    } catch {
      return true;
    }
  }, elsewhere);
  assert.equal(refused, true);
  assert.ok(opened.log.console.some((text) => /Content Security Policy/.test(text)));
  const own = opened.log.console.filter((text) => /Content Security Policy/.test(text) &&
                                                  !text.includes(elsewhere));
  assert.deepEqual(own, []);
  await opened.close();
});
